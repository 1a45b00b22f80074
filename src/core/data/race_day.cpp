#include "core/data/race_day.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "core/data/fields.h"
#include "core/data/header_texts.h"
#include "core/data/layout.h"
#include "core/error.h"
#include "core/fileio.h"
#include "core/text/strings.h"

namespace lunavel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDen1Name = "mol_den1.md2";

// The lines of one record file. A first load reads them piece by piece into strings of their own,
// which the day then takes over; a day that already holds lines is given the new ones by copying
// them into its strings, whose memory stays in use, from the whole file read into one buffer (which
// then takes no more memory than the new strings of a first load would).
class RecordLines {
public:
    // Reads the file, refusing it when it is larger or holds more lines than the table can take; the
    // size is checked before anything is read.
    RecordLines(const fs::path& path, std::size_t capacity, bool whole) : whole_(whole) {
        const std::uintmax_t maxBytes = capacity * RaceDay::MaxLineBytes;
        if (whole_)
            file_ = ReadFileLineViews(path, maxBytes);
        else
            owned_ = ReadFileLines(path, maxBytes);
        if (size() > capacity) {
            throw InputError(path.filename().string() + " の行数(" + std::to_string(size()) + ")が上限(" +
                             std::to_string(capacity) + ")を超えているため、読み込みを中止しました。");
        }
    }

    std::size_t size() const { return whole_ ? file_.lines.size() : owned_.size(); }
    std::string_view operator[](std::size_t i) const { return whole_ ? file_.lines[i] : owned_[i]; }

    // Makes room in the table's strings for the lines; their contents stay, so a failure here
    // (std::bad_alloc) leaves the day as it was.
    template <typename Table>
    void Reserve(Table& table) const {
        if (!whole_) return;
        for (std::size_t i = 0; i < file_.lines.size(); ++i)
            table[i].reserve(file_.lines[i].size());
    }

    // Puts the lines into the table's first slots; after Reserve nothing here allocates or throws.
    template <typename Table>
    void StoreInto(Table& table) {
        for (std::size_t i = 0; i < size(); ++i) {
            if (whole_)
                table[i].assign(file_.lines[i]);
            else
                table[i] = std::move(owned_[i]);
        }
    }

private:
    bool whole_;
    std::vector<std::string> owned_;
    FileLineViews file_;
};

// "mol_den1.md2 の 3 行目（東京03R）": where a race's header stands, for messages.
std::string RacePlace(std::size_t r, const RaceHeader& race) {
    return std::string(kDen1Name) + " の " + std::to_string(r + 1) + " 行目（" + race.RaceCourse +
           race.RaceNumber + "R）";
}

std::optional<int> CountValue(std::string_view text) {
    try {
        return StrToIntStrict(text);
    } catch (const ConversionError&) {
        return std::nullopt;
    }
}

// Every race's runners must lie inside the table of one race and, all races together, inside the
// entry and horse lines present: a count that is negative or too large would address lines of
// other races or none at all. A count that is not a number is left to the display of its race.
void CheckRunnerCounts(const std::array<RaceHeader, RaceDay::MaxRaces>& races, std::size_t raceCount,
                       std::size_t entryLines) {
    std::size_t total = 0;
    for (std::size_t r = 0; r < raceCount; ++r) {
        const std::optional<int> count = CountValue(races[r].RaceRunnerCount);
        if (!count) continue;
        if (*count < 0 || *count > RaceDay::MaxRaceRunners) {
            throw InputError(RacePlace(r, races[r]) + "の出走頭数「" + races[r].RaceRunnerCount +
                             "」は扱えない値のため、読み込みを中止しました。");
        }
        total += static_cast<std::size_t>(*count);
        if (total > entryLines) {
            throw InputError(RacePlace(r, races[r]) + "までの出走頭数の合計(" + std::to_string(total) +
                             ")が mol_den2.md2 と mol_uma.md2 の行数(" + std::to_string(entryLines) +
                             ")を超えているため、読み込みを中止しました。");
        }
    }
}

}  // namespace

std::vector<std::string> OddsOfRaces(const std::vector<std::string>& den1Lines,
                                     const std::vector<std::string>& odsLines) {
    std::vector<std::string> kept(std::min(den1Lines.size(), odsLines.size()));
    for (std::size_t r = 0; r < kept.size(); ++r) {
        const std::string_view key = CutField(den1Lines[r], layout::Den1::RaceKey);
        if (!key.empty() && CutField(odsLines[r], layout::Ods::RaceKey) == key) kept[r] = odsLines[r];
    }
    while (!kept.empty() && kept.back().empty())
        kept.pop_back();
    return kept;
}

RaceDayFiles RaceDayFiles::In(const fs::path& folder) {
    return {folder / "mol_den1.md2", folder / "mol_den2.md2", folder / "mol_uma.md2", folder / "mol_ods.md2"};
}

RaceDay::RaceDay() : Den1Line(MaxRaces), Den2Line(MaxRunners), UmaLine(MaxRunners), OdsLine(MaxRaces) {}

bool RaceDay::LoadRaceDay(const fs::path& folder) {
    return LoadRaceDay(RaceDayFiles::In(folder));
}

bool RaceDay::LoadRaceDay(const RaceDayFiles& files) {
    // Everything is read and checked before any slot changes, so a refused day leaves the loaded
    // one as it was.
    const bool haveDay = FileExists(files.den1) && FileExists(files.den2) && FileExists(files.uma);
    const bool reload = RaceCount > 0;
    std::optional<RecordLines> den1Lines, den2Lines, umaLines, odsLines;
    if (haveDay) {
        den1Lines.emplace(files.den1, MaxRaces, reload);
        den2Lines.emplace(files.den2, MaxRunners, reload);
        umaLines.emplace(files.uma, MaxRunners, reload);
    }
    const bool haveOdds = FileExists(files.ods);
    if (haveOdds) odsLines.emplace(files.ods, MaxRaces, reload);

    std::array<RaceHeader, MaxRaces> races;
    std::size_t entryLines = 0;
    if (haveDay) {
        for (std::size_t r = 0; r < den1Lines->size(); ++r) {
            RaceHeader& race = races[r];
            const std::string_view line = (*den1Lines)[r];
            race.RaceRunnerCount = FieldText(line, layout::Den1::RunnerCount);
            race.RaceDistance = FieldText(line, layout::Den1::Distance);
            race.RaceJpnFlag = FieldText(line, layout::Den1::JpnFlag);
            race.RaceNumber = FieldText(line, layout::Den1::RaceNo);
            DeriveRaceFields(line, race);
        }
        entryLines = std::min(den2Lines->size(), umaLines->size());
        CheckRunnerCounts(races, den1Lines->size(), entryLines);
        den1Lines->Reserve(Den1Line);
        den2Lines->Reserve(Den2Line);
        umaLines->Reserve(UmaLine);
    }
    if (haveOdds) odsLines->Reserve(OdsLine);

    if (haveDay) {
        for (std::size_t r = 0; r < den1Lines->size(); ++r)
            Races[r] = std::move(races[r]);
        RaceCount = static_cast<int>(den1Lines->size());
        EntryLineCount = static_cast<int>(entryLines);
        den1Lines->StoreInto(Den1Line);
        den2Lines->StoreInto(Den2Line);
        umaLines->StoreInto(UmaLine);
    }
    if (haveOdds) odsLines->StoreInto(OdsLine);
    return haveDay;
}

int RaceDay::RunnerCountOf(int r) const {
    if (r < 0 || r >= MaxRaces) return 0;
    return StrToIntDef0(Races[static_cast<std::size_t>(r)].RaceRunnerCount);
}

int RaceDay::FirstRunnerOf(int r) const {
    int first = 0;
    for (int i = 0; i < r && i < MaxRaces; ++i)
        first += RunnerCountOf(i);
    return first;
}

int RaceDay::RunnerCountStrict(int r) const {
    const auto idx = static_cast<std::size_t>(r);
    try {
        return StrToIntStrict(Races.at(idx).RaceRunnerCount);
    } catch (const ConversionError& e) {
        throw InContext(RacePlace(idx, Races[idx]) + "の出走頭数", e);
    }
}

RaceDay::RaceRunners RaceDay::RunnersOf(int r) const {
    if (r < 0 || r >= RaceCount) throw InputError("レース番号 " + std::to_string(r) + " はありません。");
    int first = 0;
    for (int i = 0; i < r; ++i) {
        const int count = RunnerCountStrict(i);
        // The load refuses such counts; a negative one here would move the race before line 0.
        if (count < 0 || count > MaxRaceRunners) {
            throw InputError("レース " + std::to_string(r) + " の出走頭数がデータの範囲を超えています。");
        }
        first += count;
    }
    const int count = RunnerCountStrict(r);
    // Older lines left in the tables by an earlier day must never stand in for missing runners.
    if (count < 0 || count > MaxRaceRunners || first + count > EntryLineCount) {
        throw InputError("レース " + std::to_string(r) + " の出走頭数がデータの範囲を超えています。");
    }
    return {first, count};
}

void RaceDay::SelectRace(int r) {
    const RaceRunners runners = RunnersOf(r);
    CurrentRace = r;
    FirstRunner = runners.first;
    LastRunner = runners.first + runners.count - 1;
}

std::string RaceDay::RunnerPlace(std::string_view file, int r, int k) const {
    const int first = r >= 0 && r < RaceCount ? FirstRunnerOf(r) : 0;
    std::string place = std::string(file) + " の " + std::to_string(first + k + 1) + " 行目（";
    if (r >= 0 && r < MaxRaces) {
        const RaceHeader& race = Races[static_cast<std::size_t>(r)];
        place += race.RaceCourse + race.RaceNumber + "R ";
    }
    return place + std::to_string(k + 1) + "番）";
}

bool RaceDay::OddsMatch(int r) const {
    if (r < 0 || r >= MaxRaces) return false;
    const auto idx = static_cast<std::size_t>(r);
    return CutField(OdsLine[idx], layout::Ods::RaceKey) == CutField(Den1Line[idx], layout::Den1::RaceKey);
}

}  // namespace lunavel
