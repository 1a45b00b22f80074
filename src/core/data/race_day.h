#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lunavel {

// Per-race fields: copied from the header line as stored (first four) and derived by
// DeriveRaceFields. All UTF-8.
struct RaceHeader {
    std::string RaceRunnerCount;  // RunnerCount as stored, two characters
    std::string RaceNumber;       // RaceNo as stored ("01")
    std::string RaceDistance;     // Distance as stored, four characters
    std::string RaceJpnFlag;      // JpnFlag as stored, one character

    std::string RaceCourse;       // 東京
    std::string RaceDate;         // 2009/06/07(日)
    std::string RaceMeeting;      // 3回東京4日目
    std::string RaceSurface;      // 芝, ダ, 障 or empty
    std::string RaceCourseSide;   // 内, 外 … or empty
    std::string RaceCondition;    // 新馬, 500万, オープン …
    std::string RaceGrade;        // G1, Jpn(G1) or the condition text
    std::string RaceTitle1;       // first title line above the grid
    std::string RaceTitle2;       // second title line
    std::string RaceSummary;      // class, condition, weight rule, short name, grade
    std::string RaceLabel;        // course, race number, then as the summary
    std::string RaceMenuCaption;  // caption of the race's entry in the race list
};

// Where LoadRaceDay finds the four record files; an import points some of them at its new files.
struct RaceDayFiles {
    std::filesystem::path den1, den2, uma, ods;
    // "mol_den1.md2", "mol_den2.md2", "mol_uma.md2", "mol_ods.md2" of one folder.
    static RaceDayFiles In(const std::filesystem::path& folder);
};

// The lines of an odds file that belong to the races of `den1Lines`: line i when its race key (its
// first 22 bytes) is that of header line i, an empty line in its place otherwise; empty lines at the
// end are dropped. An odds file of the day itself comes back unchanged.
std::vector<std::string> OddsOfRaces(const std::vector<std::string>& den1Lines,
                                     const std::vector<std::string>& odsLines);

// The race data set of one race day: raw CP932 lines of the record files and the per-race fields.
// Slots beyond the lines of the last load keep what an earlier load left (an odds file of an
// earlier day stays, and the race-key check keeps it from being used).
class RaceDay {
public:
    static constexpr int MaxRaces = 39;
    static constexpr int MaxRunners = 1000;
    // Runners of one race: the per-runner tables of the shown race have this many slots.
    static constexpr int MaxRaceRunners = 50;
    // No record line of the service comes near this; it bounds the size of a file a table can hold.
    static constexpr std::uintmax_t MaxLineBytes = 8192;

    RaceDay();

    // Reads "mol_den1.md2", "mol_den2.md2", "mol_uma.md2" (and "mol_ods.md2" independently) from
    // `folder`. True when the three were present and read. Throws InputError when a file is beyond
    // the capacities (39 header or odds lines, 1000 entry or horse lines, MaxLineBytes a line) or a
    // race's runner count is negative, above MaxRaceRunners or runs past the entry and horse lines;
    // IoError when a file cannot be read. In both cases the loaded day stays exactly as it was.
    bool LoadRaceDay(const std::filesystem::path& folder);
    // The same with each file named on its own.
    bool LoadRaceDay(const RaceDayFiles& files);

    int RaceCount = 0;
    int EntryLineCount = 0;  // lines read from the entry file and the horse file (the smaller)
    int CurrentRace = -1;
    int FirstRunner = 0;
    int LastRunner = -1;

    std::vector<std::string> Den1Line;  // MaxRaces slots
    std::vector<std::string> Den2Line;  // MaxRunners slots
    std::vector<std::string> UmaLine;   // MaxRunners slots
    std::vector<std::string> OdsLine;   // MaxRaces slots
    std::array<RaceHeader, MaxRaces> Races;

    // Runner count of race r as a number (0 when not a number).
    int RunnerCountOf(int r) const;
    // Global runner index of the first runner of race r: the sum of the runner counts before it.
    int FirstRunnerOf(int r) const;
    // Runner count of race r, strictly: throws ConversionError naming the file, line, race and field
    // when it is not a number.
    int RunnerCountStrict(int r) const;
    // The runners of race r: the global index of its first runner and their count. Throws
    // ConversionError when a runner count up to r is not a number, InputError when the race's lines
    // are beyond the tables.
    struct RaceRunners {
        int first = 0;
        int count = 0;
    };
    RaceRunners RunnersOf(int r) const;
    // Sets CurrentRace, FirstRunner and LastRunner for race r; throws as RunnersOf.
    void SelectRace(int r);
    // Where runner k of race r stands in a runner file, for messages:
    // "mol_den2.md2 の 3 行目（東京01R 3番）".
    std::string RunnerPlace(std::string_view file, int r, int k) const;
    // True when the odds line of race r carries the race's key (its first 22 bytes equal the
    // header line's), so its odds belong to race r.
    bool OddsMatch(int r) const;
};

}  // namespace lunavel
