#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lunavel {

// Rows 逃げ, 先行, 差し, 追込; columns 同距離, 短縮, 延長, 別ﾄﾗｯｸ; cells are figures at one decimal
// (RoundedPoint), as the statistics are shown and compared.
using CourseTable = std::array<std::array<double, 4>, 4>;

// Exchanges the two 4-bit halves of every byte; its own inverse. SwapNibbles("1") == "\x13".
std::string SwapNibbles(std::string_view text);

// x × 2 / 3 at one decimal (RoundedPoint), never below 1.0: 6.0 → 4.0, 2.0 → 1.3, 1.2 → 1.0.
double ScaledStat(double x);

// The folders searched for statistic files, in order, existing ones only: $LUNAVEL_STATS_DIR when
// set, dataFolder/"Data", then the installed statistics and the source tree's copy.
std::vector<std::filesystem::path> StatisticsFolders(const std::filesystem::path& dataFolder);

// The folders of the statistics installed with the program (the installed ones, then the source
// tree's copy), existing ones only: the bundled set without the data folder's own files.
std::vector<std::filesystem::path> BundledStatisticsFolders();

// The summary a statistics set built by the program keeps beside its files (src/core/statsets).
// Such a set is written whole, so a short file in its folder is damaged rather than empty.
inline constexpr const char* kStatsSetSummaryName = "summary.txt";

// Outcome of LoadCourseStats. `message` is non-empty when the caller must show it to the user;
// `fileName` is the statistic file name looked for or read (empty when the race has none); `folder`
// the folder it was found in (empty when it was not found).
struct CourseStatsResult {
    bool StatsLoaded = false;
    std::string message;
    std::string fileName;
    std::filesystem::path folder;
};

// Fills both tables from the race's statistic file, found in the first folder that holds it.
// Returns StatsLoaded false (tables "0.0" or partly filled) when there is no usable file, with the
// message for a damaged one (a line without 18 fields; a file of fewer than 8 lines in a built set's
// folder, one beside kStatsSetSummaryName, while elsewhere such a file is taken as none); throws
// ConversionError (naming the file, line and field) for a sample count or a scaled fallback figure
// that is not a number, IoError for a file that is present but cannot be read (a dangling or looping
// link included) and InputError for a file far larger than a statistic file.
CourseStatsResult LoadCourseStats(const std::vector<std::filesystem::path>& folders,
                                  std::string_view courseName, std::string_view surface,
                                  std::string_view distance, std::string_view courseSide, int nigeCount,
                                  CourseTable& CourseWinTable, CourseTable& CourseReturnTable);

}  // namespace lunavel
