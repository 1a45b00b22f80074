#include "core/data/race_day.h"

#include <algorithm>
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

// Reads a record file into lines, refusing it when it holds more lines than the table has slots.
std::vector<std::string> ReadRecordFile(const fs::path& path, std::size_t capacity) {
    std::vector<std::string> lines = SplitLines(ReadFileBytes(path));
    if (lines.size() > capacity) {
        throw InputError(path.filename().string() + " の行数(" + std::to_string(lines.size()) + ")が上限(" +
                         std::to_string(capacity) + ")を超えているため、読み込みを中止しました。");
    }
    return lines;
}

template <typename Table>
void CopyIntoSlots(std::vector<std::string>& lines, Table& table) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        table[i] = std::move(lines[i]);
}

}  // namespace

RaceDay::RaceDay() : Den1Line(MaxRaces), Den2Line(MaxRunners), UmaLine(MaxRunners), OdsLine(MaxRaces) {}

bool RaceDay::LoadRaceDay(const fs::path& folder) {
    const fs::path den1 = folder / "mol_den1.md2";
    const fs::path den2 = folder / "mol_den2.md2";
    const fs::path uma = folder / "mol_uma.md2";
    const fs::path ods = folder / "mol_ods.md2";

    // Everything is read and checked before any slot changes, so a refused day leaves the loaded
    // one as it was.
    const bool haveDay = fs::exists(den1) && fs::exists(den2) && fs::exists(uma);
    std::vector<std::string> den1Lines, den2Lines, umaLines, odsLines;
    if (haveDay) {
        den1Lines = ReadRecordFile(den1, MaxRaces);
        den2Lines = ReadRecordFile(den2, MaxRunners);
        umaLines = ReadRecordFile(uma, MaxRunners);
    }
    const bool haveOdds = fs::exists(ods);
    if (haveOdds) odsLines = ReadRecordFile(ods, MaxRaces);

    if (haveDay) {
        for (std::size_t r = 0; r < den1Lines.size(); ++r) {
            RaceHeader& race = Races[r];
            const std::string_view line = den1Lines[r];
            race = RaceHeader{};
            race.RaceRunnerCount = FieldText(line, layout::Den1::RunnerCount);
            race.RaceDistance = FieldText(line, layout::Den1::Distance);
            race.RaceJpnFlag = FieldText(line, layout::Den1::JpnFlag);
            race.RaceNumber = FieldText(line, layout::Den1::RaceNo);
            DeriveRaceFields(line, race);
        }
        RaceCount = static_cast<int>(den1Lines.size());
        EntryLineCount = static_cast<int>(std::min(den2Lines.size(), umaLines.size()));
        CopyIntoSlots(den1Lines, Den1Line);
        CopyIntoSlots(den2Lines, Den2Line);
        CopyIntoSlots(umaLines, UmaLine);
    }
    if (haveOdds) CopyIntoSlots(odsLines, OdsLine);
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

void RaceDay::SelectRace(int r) {
    if (r < 0 || r >= RaceCount) throw InputError("レース番号 " + std::to_string(r) + " はありません。");
    int first = 0;
    for (int i = 0; i < r; ++i)
        first += StrToIntStrict(Races[static_cast<std::size_t>(i)].RaceRunnerCount);
    const int count = StrToIntStrict(Races[static_cast<std::size_t>(r)].RaceRunnerCount);
    // Older lines left in the tables by an earlier day must never stand in for missing runners.
    if (count < 0 || first + count > EntryLineCount) {
        throw InputError("レース " + std::to_string(r) + " の出走頭数がデータの範囲を超えています。");
    }
    CurrentRace = r;
    FirstRunner = first;
    LastRunner = first + count - 1;
}

bool RaceDay::OddsMatch(int r) const {
    if (r < 0 || r >= MaxRaces) return false;
    const auto idx = static_cast<std::size_t>(r);
    return CutField(OdsLine[idx], layout::Ods::RaceKey) == CutField(Den1Line[idx], layout::Den1::RaceKey);
}

}  // namespace lunavel
