/*
 * Builds the lines of the partner's buy file and index file from analysed races, and writes them.
 * Each per-race maker first checks the race index against the day. It then takes the course, the
 * yyyymmdd date and the race number from that race's header line and appends its lines. The
 * whole-day variants run the makers as the step of WalkRaces, so a cancel keeps the lines of the
 * races already done. The Write functions refuse an existing file before any walk and save through
 * SaveExportLines.
 */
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

// Callers use this only for its throw. It must come before KeyOf, which indexes Den1Line without a
// check.
const RaceHeader& CheckedRace(const RaceDay& day, int raceIndex) {
    if (raceIndex < 0 || raceIndex >= day.RaceCount) {
        throw InputError("レース " + std::to_string(raceIndex) + " はありません。");
    }
    return day.Races[static_cast<std::size_t>(raceIndex)];
}

// Course, date and race number as the partner's files key a race.
struct RaceKey {
    std::string course, date, number;
};

// The caller has already checked raceIndex with CheckedRace. The fields are kept as FieldText
// returns them.
RaceKey KeyOf(const RaceDay& day, int raceIndex) {
    const std::string& header = day.Den1Line[static_cast<std::size_t>(raceIndex)];
    return {FieldText(header, layout::Den1::CourseCode), FieldText(header, kRaceDateField),
            FieldText(header, layout::Den1::RaceNo)};
}

// Each line is the race prefix, the bet-kind digit and the ticket text, in that order. The tickets
// of the list are written in the order the list holds them.
void AppendTickets(std::vector<std::string>& list, const std::string& prefix, char kind,
                   const std::vector<std::string>& tickets) {
    for (const std::string& ticket : tickets)
        list.push_back(prefix + kind + ticket);
}

std::string FirstRaceDate(const RaceDay& day) {
    return day.Races[0].RaceDate;
}

}  // namespace

void MakeBuyLines(std::vector<std::string>& list, const RaceDay& day, const RaceAnalysis& race,
                  bool withRank) {
    CheckedRace(day, race.raceIndex);
    // A zero in the first marked slot means nothing is marked. In that case the race adds no lines
    // at all, not even the rank line.
    if (race.MarkedHorses[0] == 0) return;
    const RaceKey key = KeyOf(day, race.raceIndex);
    const std::string prefix = key.course + key.date + key.number;
    if (withRank) list.push_back("'" + RankString(race.MarkedHorses));
    const TicketLists& tickets = race.tickets;
    AppendTickets(list, prefix, '3', tickets.QuinellaTickets);
    AppendTickets(list, prefix, '5', tickets.ExactaTickets);
    // The race number decides which list is written: trifecta tickets with kind '7', otherwise
    // trio tickets with kind '6'. The other list is never written.
    if (IsTrifectaRace(race.raceNumber))
        AppendTickets(list, prefix, '7', tickets.TrifectaTickets);
    else
        AppendTickets(list, prefix, '6', tickets.TrioTickets);
}

void MakeIndexLines(std::vector<std::string>& list, const RaceDay& day, const RaceAnalysis& race) {
    CheckedRace(day, race.raceIndex);
    const RaceKey key = KeyOf(day, race.raceIndex);
    // The horse number is the runner's position in RunnerForms plus one, so the third runner gets
    // 3.
    const std::string prefix = key.course + "," + key.date + "," + key.number + ",";
    for (std::size_t k = 0; k < race.RunnerForms.size(); ++k) {
        const TBachu& runner = race.RunnerForms[k];
        // A zero total leaves the field empty, so the line ends in ",".
        const std::string total = runner.TotalPoint == 0 ? std::string() : FormatPoint(runner.TotalPoint);
        list.push_back(prefix + std::to_string(k + 1) + "," + runner.HorseName + "," + total);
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

std::vector<std::string> BuyFileLines(const RaceDay& day, const RaceAnalysis& race) {
    std::vector<std::string> lines;
    MakeBuyLines(lines, day, race, false);
    return lines;
}

std::vector<std::string> IndexFileLines(const RaceDay& day, const RaceAnalyser& analyse,
                                        const WalkControl& control, bool* completed) {
    // The title line comes first, so a walk cancelled before its first race still yields this one
    // line.
    std::vector<std::string> lines{"展開Ｐ"};
    // Both counts are the day's race count, so the progress reaches 100 as the walk takes its last
    // race.
    const bool done = WalkRaces(
        day.RaceCount, day.RaceCount, analyse,
        [&](const RaceAnalysis& race) { MakeIndexLines(lines, day, race); }, control);
    if (completed != nullptr) *completed = done;
    return lines;
}

std::vector<std::string> BatchBuyFileLines(const RaceDay& day, const RaceAnalyser& analyse,
                                           const WalkControl& control, bool* completed) {
    std::vector<std::string> lines;
    const bool done = WalkRaces(
        day.RaceCount, day.RaceCount, analyse,
        [&](const RaceAnalysis& race) { MakeBuyLines(lines, day, race, true); }, control);
    if (completed != nullptr) *completed = done;
    return lines;
}

void WriteBuyFile(const RaceDay& day, const RaceAnalysis& race, const std::filesystem::path& path,
                  bool replace) {
    // No walk comes first here, so the existing-file check in SaveExportLines is the only one.
    SaveExportLines(path, BuyFileLines(day, race), replace);
}

void WriteIndexFile(const RaceDay& day, const RaceAnalyser& analyse, const std::filesystem::path& path,
                    bool replace, const WalkControl& control) {
    // The check runs before the walk, so an existing file is refused without analysing any race.
    // SaveExportLines checks again before it writes, which also catches a file that appeared
    // during the walk.
    RefuseExisting(path, replace);
    SaveExportLines(path, IndexFileLines(day, analyse, control), replace);
}

void WriteBatchBuyFile(const RaceDay& day, const RaceAnalyser& analyse, const std::filesystem::path& path,
                       bool replace, const WalkControl& control) {
    RefuseExisting(path, replace);
    SaveExportLines(path, BatchBuyFileLines(day, analyse, control), replace);
}

}  // namespace lunavel
