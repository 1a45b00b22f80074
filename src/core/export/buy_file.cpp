#include "core/export/buy_file.h"

#include "core/analysis/ranking.h"
#include "core/betting/bets.h"
#include "core/data/fields.h"
#include "core/data/layout.h"
#include "core/error.h"
#include "core/export/export_file.h"
#include "core/text/strings.h"

namespace lunavel {

namespace {

// Year, month and day of the header line as one yyyymmdd field.
constexpr Field kRaceDateField{layout::Den1::Year.pos, 8};

const RaceHeader& CheckedRace(const RaceSession& session, int raceIndex) {
    if (raceIndex < 0 || raceIndex >= session.Day.RaceCount) {
        throw InputError("レース " + std::to_string(raceIndex) + " はありません。");
    }
    return session.Day.Races[static_cast<std::size_t>(raceIndex)];
}

// Course, date and race number as the partner's files key a race.
struct RaceKey {
    std::string course, date, number;
};

RaceKey KeyOf(const RaceSession& session, int raceIndex) {
    const std::string& header = session.Day.Den1Line[static_cast<std::size_t>(raceIndex)];
    return {FieldText(header, layout::Den1::CourseCode), FieldText(header, kRaceDateField),
            FieldText(header, layout::Den1::RaceNo)};
}

void AppendTickets(std::vector<std::string>& list, const std::string& prefix, char kind,
                   const std::vector<std::string>& tickets) {
    for (const std::string& ticket : tickets)
        list.push_back(prefix + kind + ticket);
}

std::string FirstRaceDate(const RaceDay& day) {
    return day.Races[0].RaceDate;
}

}  // namespace

void MakeBuyLines(std::vector<std::string>& list, const RaceSession& session, int raceIndex, bool withRank) {
    const RaceHeader& race = CheckedRace(session, raceIndex);
    if (session.MarkedHorses[0] == 0) return;
    const RaceKey key = KeyOf(session, raceIndex);
    const std::string prefix = key.course + key.date + key.number;
    if (withRank) list.push_back("'" + RankString(session.MarkedHorses));
    const TicketLists& tickets = session.Tickets;
    AppendTickets(list, prefix, '3', tickets.QuinellaTickets);
    AppendTickets(list, prefix, '5', tickets.ExactaTickets);
    if (IsTrifectaRace(StrToIntDef0(race.RaceNumber)))
        AppendTickets(list, prefix, '7', tickets.TrifectaTickets);
    else
        AppendTickets(list, prefix, '6', tickets.TrioTickets);
}

void MakeIndexLines(std::vector<std::string>& list, const RaceSession& session, int raceIndex) {
    CheckedRace(session, raceIndex);
    const RaceKey key = KeyOf(session, raceIndex);
    const std::string prefix = key.course + "," + key.date + "," + key.number + ",";
    const std::size_t rows = session.Grid1.rows.size();
    for (std::size_t k = 1; k < rows && k <= session.RunnerForms.size(); ++k) {
        const TBachu& runner = session.RunnerForms[k - 1];
        const std::string total = runner.TotalPoint == 0 ? std::string() : FormatPoint(runner.TotalPoint);
        list.push_back(prefix + std::to_string(k) + "," + runner.HorseName + "," + total);
    }
}

std::string BuyFileName() {
    return "kaime.kmi";
}

std::string IndexFileName(const RaceDay& day) {
    return "lv" + ExportDateText(FirstRaceDate(day)) + ".idx";
}

std::string BatchBuyFileName(const RaceDay& day) {
    return "lv" + ExportDateText(FirstRaceDate(day)) + ".kmi";
}

std::vector<std::string> BuyFileLines(const RaceSession& session) {
    std::vector<std::string> lines;
    if (session.Day.CurrentRace >= 0) MakeBuyLines(lines, session, session.Day.CurrentRace, false);
    return lines;
}

std::vector<std::string> IndexFileLines(RaceSession& session, BatchObserver& observer, bool* completed) {
    std::vector<std::string> lines{"展開Ｐ"};
    const bool done = BatchWalk(
        session, session.Day.RaceCount, [&](int r) { MakeIndexLines(lines, session, r); }, observer);
    if (completed != nullptr) *completed = done;
    return lines;
}

std::vector<std::string> BatchBuyFileLines(RaceSession& session, BatchObserver& observer, bool* completed) {
    std::vector<std::string> lines;
    const bool done = BatchWalk(
        session, session.Day.RaceCount, [&](int r) { MakeBuyLines(lines, session, r, true); }, observer);
    if (completed != nullptr) *completed = done;
    return lines;
}

void WriteBuyFile(const RaceSession& session, const std::filesystem::path& path, bool replace) {
    SaveExportLines(path, BuyFileLines(session), replace);
}

void WriteIndexFile(RaceSession& session, const std::filesystem::path& path, bool replace,
                    BatchObserver& observer) {
    RefuseExisting(path, replace);
    SaveExportLines(path, IndexFileLines(session, observer), replace);
}

void WriteBatchBuyFile(RaceSession& session, const std::filesystem::path& path, bool replace,
                       BatchObserver& observer) {
    RefuseExisting(path, replace);
    SaveExportLines(path, BatchBuyFileLines(session, observer), replace);
}

}  // namespace lunavel
