#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/results/backtest.h"
#include "core/results/results_db.h"

// Course statistics of the user's own: the statistic files built from the results database of the
// stored days, in the format the program reads, kept as named sets under "Stats/" in the data
// folder; and the choice of the set the points come from.
namespace lunavel {

class SettingsStore;

// The folder of the built sets: dataFolder/"Stats".
std::filesystem::path StatsSetsFolder(const std::filesystem::path& dataFolder);

// Empty when `name` may name a set; otherwise why not (Japanese, for the user). A set's name is a
// folder name: well-formed UTF-8, no path separator, no "." or "..", no control characters, no
// invisible format characters (U+200B-U+200F, U+202A-U+202E, U+2066-U+2069, U+FEFF), not empty, at
// most 64 bytes.
std::string StatsSetNameProblem(std::string_view name);

// StatsSetsFolder/name. Throws InputError when the name is refused (see StatsSetNameProblem).
std::filesystem::path StatsSetFolder(const std::filesystem::path& dataFolder, std::string_view name);

// Which statistics the points come from.
struct StatsSource {
    enum class Kind {
        Default,  // the data folder's Data/ first, then the bundled set (as without a choice)
        Bundled,  // the set installed with the program only
        Built,    // the built set `name` only
    };
    Kind kind = Kind::Default;
    std::string name;  // with Built
};

// The source as a settings text: "" Default, "bundled" Bundled, "set:NAME" Built; and back. A text
// that names no source (an unknown word, a refused set name) gives nullopt.
std::string StatsSourceText(const StatsSource& source);
std::optional<StatsSource> ParseStatsSource(std::string_view text);

// The folders LoadCourseStats searches for `source`. Default is StatisticsFolders(dataFolder); a
// built set is its folder alone, so a race its days never saw has no points rather than points of
// another set. Throws InputError for a refused name or a set that does not exist.
std::vector<std::filesystem::path> StatisticsFoldersFor(const std::filesystem::path& dataFolder,
                                                        const StatsSource& source);

// The source stored as `storedText` (StatsSourceText) made ready for RaceSession::SetStatisticsFolders.
// A text that names no source, or a built set that is gone or refused, falls back to Default: then
// `source` is Default and `problem` says why (Japanese, for the user); otherwise `problem` is empty.
struct ChosenStatistics {
    StatsSource source;
    std::vector<std::filesystem::path> folders;
    std::string problem;
};
ChosenStatistics ResolveStatsSource(const std::filesystem::path& dataFolder, std::string_view storedText);

// What the status bar says of the points of a race: where its statistic file was found (`foundIn`,
// RaceAnalysis::statsFolder), "統計: データフォルダ", "統計: 同梱", "統計: セット NAME", or the
// folder itself for one set by LUNAVEL_STATS_DIR; "統計: なし" when the race has no points
// (`loaded` false: no file, a hurdle race, a damaged file).
std::string StatsOriginText(const std::filesystem::path& dataFolder, const std::filesystem::path& foundIn,
                            bool loaded);

// The figures of a statistic file are points, not percentages: the types read W >= 5 and R >= 8
// and the map runs from 0 to 10, so a file holds the win rate in percent ÷ 2 and the win return
// in percent ÷ 10, as the bundled set does (data/Data/README.md).
inline constexpr double kWinPercentPerPoint = 2.0;
inline constexpr double kReturnPercentPerPoint = 10.0;

// One cell of a statistic line: its runs, wins and the win return at the listed odds. A cell
// without a run is written 0.0, 0.0, 0.
struct StatsCell {
    int runs = 0;  // runners whose win or loss is known
    int wins = 0;
    int returnRuns = 0;            // runs with listed odds
    long long paid = 0;            // yen back on 100 yen a return run
    double WinPercent() const;     // wins / runs × 100; 0 without runs
    double ReturnPercent() const;  // paid / staked × 100 over the return runs; 0 without them
    double WinPoints() const { return WinPercent() / kWinPercentPerPoint; }
    double ReturnPoints() const { return ReturnPercent() / kReturnPercentPerPoint; }
};

// A statistic file's figures: lines 0-3 fewer than three 逃げ, 4-7 three or more; within each group
// 逃げ, 先行, 差し, 追込; cells 同距離, 短縮, 延長, 別ﾄﾗｯｸ, then the pools of the first three (fields
// 13-15) and of 別ﾄﾗｯｸ over every distance of the course and kind (fields 16-18).
struct StatsFile {
    std::string name;  // "04S1600.dat"
    std::array<std::array<StatsCell, 6>, 8> lines{};
};

// The 8 lines of a statistic file as text, 18 comma-separated fields each, CR LF after every line,
// before the nibble swap. Points "#0.0", counts as integers.
std::string StatsFileText(const StatsFile& file);

// The period of a build, yyyymmdd, inclusive; empty ends are open.
struct StatsPeriod {
    std::string from;
    std::string to;
};

// What a build took and wrote: the set's summary.
struct StatsSetSummary {
    std::string name;
    std::string from;  // the first race date taken (yyyymmdd)
    std::string to;    // the last
    int days = 0;      // stored days with a race taken
    int runs = 0;      // runs counted
    int files = 0;     // statistic files written
    int cells = 0;     // own cells (fields 1-12) with a run
    int cells30 = 0;   // own cells of 30 runs or more: the ones the points take as they stand
};

// The figures of every course, kind and distance with a run, from the results database as it stands
// (call UpdateResults first), over the races of `period`; files sorted by name. Races at courses
// without a code (00-09), hurdle races and runners without a development pattern are left out; a
// race's front-runner group counts its runners whose style was 逃げ on its day. Fills `summary`
// (but its name). Throws as RunBacktest reads; IoError when a stored day's race file cannot be read.
// `progress` as BuildStatsSet's; a stop gives no files and an empty summary.
std::vector<StatsFile> ComputeStatsFiles(const std::filesystem::path& dataFolder, const StatsPeriod& period,
                                         StatsSetSummary& summary, const ResultsProgress& progress = {});

// Builds the set `name` from the results database (see ComputeStatsFiles): its files and
// "summary.txt" written in a folder beside the set and renamed into place, so a set is never half
// written. An existing set is replaced only with `force`. `progress` counts the stored days read;
// when it asks to stop, nothing is written and the result is empty. Throws InputError for a refused
// name, an existing set without `force`, or a period without runs; IoError when it cannot be written.
std::optional<StatsSetSummary> BuildStatsSet(const std::filesystem::path& dataFolder, std::string_view name,
                                             const StatsPeriod& period, bool force,
                                             const ResultsProgress& progress = {});

// The summary of the set `name`. Throws InputError for a refused name, a missing set or a summary
// that cannot be read as one.
StatsSetSummary ReadStatsSetSummary(const std::filesystem::path& dataFolder, std::string_view name);

// True when the set `name` exists (a folder of that name under StatsSetsFolder). Throws InputError
// for a refused name.
bool StatsSetExists(const std::filesystem::path& dataFolder, std::string_view name);

// Every built set, by name; a set whose summary cannot be read is listed with its name only.
std::vector<StatsSetSummary> ListStatsSets(const std::filesystem::path& dataFolder);

// The 8 lines of the statistic file `file` of the set `name`, un-swapped. Throws InputError for a
// refused name or file name, a missing file; IoError when it cannot be read.
std::vector<std::string> ReadStatsFileLines(const std::filesystem::path& dataFolder, std::string_view name,
                                            std::string_view file);

// The set's period as the windows write dates: "2010/01/09〜2010/06/30"; "" without one.
std::string StatsSetPeriodText(const StatsSetSummary& set);

// The summary as the CLI and the window print it, one line a figure; a thin set (IsThinStatsSet)
// ends with its warning.
std::string StatsSummaryText(const StatsSetSummary& summary);

// True when the set has cells with a run and under a tenth of them have the 30 runs at which the
// points take a cell's own figures: most of its points then rest on few runs. A summary without
// cells (one that could not be read) is not thin.
bool IsThinStatsSet(const StatsSetSummary& set);

// The warning of a thin set with its figures (Japanese, for the user); empty when it is not thin.
std::string ThinStatsSetWarning(const StatsSetSummary& set);

// The thin-set warning of the built set a race's statistic file was found in (`foundIn` and
// `loaded` as StatsOriginText takes them); empty for any other origin, a race without points, or a
// set whose summary cannot be read. Never throws.
std::string StatsOriginWarning(const std::filesystem::path& dataFolder, const std::filesystem::path& foundIn,
                               bool loaded);

// Empty when the set `name` may be removed; otherwise why not (Japanese, for the user): it is the
// set the points come from (Statistics/Source of `settings`).
std::string StatsSetInUseProblem(std::string_view name, const SettingsStore& settings);

// Removes the built set `name` under the folder's ChangeHold: the set's folder renamed aside to a
// dot-name first (a killed removal leaves only what the next hold removes), then removed; a set
// that is a link loses the link only. Throws InputError for a refused name, a name that is no set,
// the set in use (StatsSetInUseProblem), and a sets folder that is a link;
// IoError when it cannot be renamed (the set then stays as it was).
void RemoveStatsSet(const std::filesystem::path& dataFolder, std::string_view name,
                    const SettingsStore& settings);

// True when the backtest's period (open ends included) has a day in the set's own period.
bool PeriodsOverlap(const BacktestQuery& query, const StatsSetSummary& set);

// The first day a backtest of the set can take without judging the set on its own days: the day
// after the set's period (yyyymmdd); empty when the summary has no period.
std::string DayAfterStatsSet(const StatsSetSummary& set);

// The start of a backtest of the set: the day after the set when the periods overlap (see
// PeriodsOverlap and DayAfterStatsSet), so the set is not judged on its own days; the query's own
// start otherwise, or when the set has no period.
std::string StartAfterStatsSet(const BacktestQuery& query, const StatsSetSummary& set);

// The warning of a backtest whose period overlaps the set's own (see PeriodsOverlap); empty when
// it does not.
std::string StatsOverlapNotice(const BacktestQuery& query, const StatsSetSummary& set);

// The backtest of `query` with the points, types, marks and tickets of every race analysed again
// with the statistics of `source` from the stored days in the library; the stored analysis is not
// changed (the results database is copied aside for the run and removed). `progress` counts the days
// analysed; a stop gives an empty result. Throws as RunBacktest and StatisticsFoldersFor; a stored
// day that cannot be loaded any more keeps its stored analysis and is named in `skipped`.
std::optional<BacktestResult> RunBacktestWithStats(const std::filesystem::path& dataFolder,
                                                   const BacktestQuery& query, const StatsSource& source,
                                                   std::vector<std::string>& skipped,
                                                   const ResultsProgress& progress = {});

}  // namespace lunavel
