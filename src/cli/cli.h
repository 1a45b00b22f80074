#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/card/race_card.h"
#include "core/results/backtest.h"
#include "core/results/results_db.h"
#include "core/session/race_session.h"

// lunavel-cli's verbs: one table (name, usage, what applies to it, handler) that gives the usage
// text, the checks of the global options and the dispatch.
namespace lunavel::cli {

using Json = nlohmann::ordered_json;

inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;

// Every document starts with the version of its shape.
inline constexpr int kJsonVersion = 2;

// The command line after the global options.
struct Options {
    std::filesystem::path home;
    std::string day;    // --day: a stored day instead of the current one
    std::string stats;  // --stats: the built statistics set the points come from
    bool json = false;
    std::string command;
    std::vector<std::string> args;
};

struct Command {
    std::string_view name;
    std::string_view usage;  // its lines of the usage text, each ending in a line feed
    bool json = false;       // --json applies
    bool library = false;    // works on the library itself: --day does not apply
    int (*run)(const Options& options) = nullptr;
};

// Every verb, in the order the usage text lists them.
const std::vector<Command>& Commands();

// The whole usage text.
std::string UsageText();

// Text output: every text that comes from the data (a record, a day.txt, a message naming them)
// goes through Printable or PrintableLines, so its control characters cannot drive the terminal;
// the JSON documents carry the texts as they are.

// A message on stderr (CR LF as LF, other control characters as "\xNN"); returns kFailed.
int Fail(std::string_view message);
// "lunavel-cli: problem" and the usage on stderr; returns kUsage.
int Usage(std::string_view problem);

// A JSON document on stdout, its version first.
void PrintJson(Json document);

// Loads the day of --day or the current day into the session; false (with a message printed) when
// there is none or it has no races.
bool LoadDay(const Options& options, RaceSession& session);

// Imports `archive` into the data folder and says what was loaded (the verb import, and a download's
// newest archive); kOk, or kFailed with the message printed.
int ImportAndReport(const Options& options, const std::filesystem::path& archive);

// The handlers of the verbs.
int RunImport(const Options& options);
int RunRaces(const Options& options);
int RunShow(const Options& options);
int RunCard(const Options& options);
int RunBets(const Options& options);
int RunMap(const Options& options);
int RunDetails(const Options& options);
int RunPopularity(const Options& options);
int RunExport(const Options& options);
int RunDays(const Options& options);
int RunOpen(const Options& options);
int RunForget(const Options& options);
int RunDownload(const Options& options);
int RunResults(const Options& options);
int RunBacktest(const Options& options);
int RunStats(const Options& options);

// The backtest of `query`, with the statistics set of --stats when one is named (saying on stderr
// when its period overlaps the set's own); empty when Ctrl-C stopped it.
std::optional<BacktestResult> BacktestWithOptions(const Options& options, const BacktestQuery& query);

// Progress of long work on a terminal, "<what>: done / total 日", and Ctrl-C to stop it, until
// EndTerminalProgress.
ResultsProgress TerminalProgress(std::string what);
void EndTerminalProgress();

}  // namespace lunavel::cli
