// lunavel-cli: the core without a window — import a race day, list, analyse and print its races.
#include <atomic>
#include <chrono>
#include <csignal>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "cli/cli.h"
#include "core/library/day_library.h"
#include "core/paths.h"
#include "core/staging/staging.h"
#include "core/statsets/stats_sets.h"
#include "core/text/cp932.h"
#include "core/text/strings.h"

namespace lunavel::cli {

namespace {

// The general part of the help text. UsageText appends each command's own usage lines after the
// closing "commands:" line, so the commands appear in the order of the table below.
constexpr std::string_view kUsageHead =
    "usage: lunavel-cli [--home DIR] [--day DAY] [--stats NAME] [--json] [--no-wait] COMMAND [ARGS]\n"
    "  --day DAY                    run a race command on a stored day (yyyymmdd or its key)\n"
    "                               without changing the current day\n"
    "  --stats NAME                 the points of a race command or the backtest come from the\n"
    "                               built statistics set NAME (see stats)\n"
    "  --json                       one JSON document instead of the text (races, show, card,\n"
    "                               bets, map, details, days)\n"
    "  --no-wait                    fail at once when another program holds the data folder\n"
    "                               (without it the command waits, and Ctrl+C gives up)\n"
    "commands:\n";

}  // namespace

// The command table is built once, on the first call, as a function-local static. Each entry holds
// the name, its usage lines, the flag Run reads as command.json (whether --json is accepted), the
// flag Run reads as command.library, and the function that runs it. For a library command, Run
// refuses --day, and it refuses --stats too unless the command is backtest.
const std::vector<Command>& Commands() {
    static const std::vector<Command> commands{
        {"import", "  import ARCHIVE               import a race-day archive (.lzh) into the data folder\n",
         false, true, RunImport},
        {"races", "  races [--titles]             list the loaded races: index, TAB, race-list caption\n",
         true, false, RunRaces},
        {"show",
         "  show R [--sort KEY] [--manual]\n"
         "                               race index R: titles, runners in the grid's order, marks\n",
         true, false, RunShow},
        {"card",
         "  card R [--sort KEY] [--manual]\n"
         "                               the race card as the grid holds it, then the sort table\n",
         true, false, RunCard},
        {"bets",
         "  bets R [--manual]            the bet detail text of race R (--manual: with the manual\n"
         "                               popularity ranks, as show --manual)\n",
         true, false, RunBets},
        {"map", "  map R [--pattern]            the development map: horse, colour, x, y, label, legend\n",
         true, false, RunMap},
        {"details",
         "  details R H                  the horse details window of horse number H of race R:\n"
         "                               label TAB text, then table rows 1-5 (row, kind, cells)\n",
         true, false, RunDetails},
        {"popularity",
         "  popularity R RANKS           enter manual popularity ranks (comma-separated, one per\n"
         "                               runner in horse-number order) and print the new marks\n",
         false, false, RunPopularity},
        {"export",
         "  export buy R FILE [--force]  the buy file of race index R\n"
         "  export index FILE [--force]  the external index file of the whole day\n"
         "  export batch FILE [--force]  the batch buy file of the whole day\n"
         "  export html DIR [--force]    the newsletter pages into the folder DIR\n"
         "                               (an existing file is replaced only with --force)\n",
         false, false, RunExport},
        {"days",
         "  days                         the stored days, newest first: yyyymmdd, TAB, courses, TAB,\n"
         "                               races, TAB, state (ok or damaged)\n",
         true, true, RunDays},
        {"open", "  open DAY                     make the stored day DAY the current day\n", false, true,
         RunOpen},
        {"forget", "  forget DAY                   remove the stored day DAY from the library\n", false, true,
         RunForget},
        {"results",
         "  results R                    the runners of race R with their marks and results from later\n"
         "                               stored days: number, TAB, horse, TAB, mark, TAB, finish or ?\n"
         "  results rebuild [--force]    build the results database again from the library\n"
         "                               (--force replaces a file that is not one)\n",
         false, false, RunResults},
        {"backtest",
         "  backtest [--from D] [--to D] [--course C] [--surface 芝|ダ|障] [--distance MIN-MAX]\n"
         "           [--class C] [--going 良|稍|重|不] [--runners MIN-MAX] [--frame N] [--type T]\n"
         "           [--mark M] [--style S] [--change C] [--jockey NAME] [--trainer NAME]\n"
         "           [--popularity MIN-MAX] [--by mark|type|course|month|popularity|going|runners|\n"
         "           frame|style|change|jockey|trainer|year]\n"
         "                               how the marks did: runs, wins, rates with intervals that\n"
         "                               hold for all groups at once, the win return and its risk,\n"
         "                               one row per group and one for all\n",
         true, true, RunBacktest},
        {"download",
         "  download --list [SIGN-IN]    the files the data service offers: name, TAB, kind, TAB,\n"
         "                               price (yen), TAB, new or present (already in the save folder)\n"
         "  download FILE... [--yes] [SIGN-IN]\n"
         "                               buy the files, from the bottom of the list to the top (asks\n"
         "                               for the total unless --yes), log the billing, import the newest\n"
         "    SIGN-IN: the desktop program's stored sign-in, or --provider biglobe|nifty --user ID\n"
         "             --password-stdin; --timeout SECONDS (no byte for that long ends a transfer),\n"
         "             --settings-host HOST:PORT, --ca-file FILE\n",
         false, true, RunDownload},
        {"stats",
         "  stats build NAME [--from D] [--to D] [--force]\n"
         "                               build the statistics set NAME from the results of the stored\n"
         "                               days (an existing set is replaced only with --force)\n"
         "  stats list                   the built sets: name, period, days, runs, files, cells\n"
         "  stats show NAME              the summary of the set (with a warning when it is thin)\n"
         "  stats show NAME FILE         the 8 lines of a statistic file of the set, un-swapped\n"
         "  stats remove NAME            remove the set (not the one the desktop program's points\n"
         "                               come from)\n",
         false, true, RunStats},
    };
    // The same vector is returned on every call, so callers may keep the reference for the rest of
    // the program.
    return commands;
}

std::string UsageText() {
    // The help text starts with the global options, and each command's usage text is appended
    // exactly as written in its table entry.
    std::string text(kUsageHead);
    for (const Command& command : Commands())
        text += command.usage;
    return text;
}

// Prints the message through PrintableLines on stderr and returns kFailed, so a command can end
// with return Fail(...).
int Fail(std::string_view message) {
    std::cerr << PrintableLines(message) << '\n';
    return kFailed;
}

int Usage(std::string_view problem) {
    // An empty problem prints only the usage text, with no "lunavel-cli:" line.
    if (!problem.empty()) std::cerr << "lunavel-cli: " << PrintableLines(problem) << '\n';
    std::cerr << UsageText();
    // kUsage is a separate code from kFailed, so a script can tell a bad command line from a
    // command that failed.
    return kUsage;
}

void PrintJson(Json document) {
    // Every JSON document starts from the version member, and the command's own members are merged
    // into it with update.
    Json versioned{{"version", kJsonVersion}};
    versioned.update(document);
    std::cout << versioned.dump(2) << '\n';
}

// Loads the day a race command works on. It uses the stored day named by --day if one was given,
// and otherwise the current day in the data folder. On failure it prints the reason and returns
// false, and the caller then returns kFailed.
bool LoadDay(const Options& options, RaceSession& session) {
    // The built statistics set chosen with --stats is handed to the session before any day is
    // loaded.
    if (!options.stats.empty())
        session.SetStatisticsFolders(
            StatisticsFoldersFor(options.home, {StatsSource::Kind::Built, options.stats}));
    if (!options.day.empty()) {
        LoadStoredDay(options.home, options.day, session.Day);
    } else if (!session.LoadRaceDay()) {
        Fail("データフォルダにレースデータがありません: " + options.home.string());
        return false;
    }
    // A day that loads but has no races is treated as a failure, the same as having no day at all.
    if (session.Day.RaceCount == 0) {
        Fail("開催日のデータにレースがありません: " + options.home.string());
        return false;
    }
    return true;
}

namespace {

// This flag is shared between the SIGINT handler and the wait's cancelled callback. It is atomic
// because the handler may set it while the wait loop is reading it.
std::atomic<bool> waitInterrupted{false};
// Holds the SIGINT disposition that was in place before a wait began, so that ended can restore
// it. It starts as SIG_DFL.
void (*signalBeforeWait)(int) = SIG_DFL;

extern "C" void OnInterruptWhileWaiting(int) {
    // The handler only records the interrupt. The data-folder wait polls the flag through its
    // cancelled callback.
    waitInterrupted = true;
}

// The command line waits for a busy data folder as long as its holder works, saying once whom it
// waits for; Ctrl+C during the wait gives it up, with nothing changed.
lunavel::DataFolderWait FolderWait() {
    lunavel::DataFolderWait wait;
    // With no limit, the wait lasts until the holder releases the folder or the user presses
    // Ctrl+C.
    wait.limit = std::nullopt;
    wait.started = [](const std::string& notice) {
        std::cerr << notice << "（Ctrl+C でやめます）" << std::endl;
        // The flag is cleared on every new wait, so a Ctrl+C from an earlier wait cannot cancel
        // this one.
        waitInterrupted = false;
        signalBeforeWait = std::signal(SIGINT, OnInterruptWhileWaiting);
    };
    wait.cancelled = [] { return waitInterrupted.load(); };
    // Puts back whatever SIGINT handling the program had before the wait began.
    wait.ended = [] { std::signal(SIGINT, signalBeforeWait); };
    return wait;
}

// Reads the command line in two passes. Global options come before the command, and the first
// argument that does not start with "-" is taken as the command. After the command, only --json
// and --stats are picked out, and every other argument is passed to the command unchanged in
// options.args.
int Run(int argc, char** argv) {
    Options options;
    // The default data folder is set first, so a --home that follows replaces it.
    options.home = DefaultDataFolder();
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--home") {
            if (++i >= argc) return Usage("--home needs a folder");
            options.home = argv[i];
        } else if (arg == "--day") {
            // An empty day would silently mean the current one.
            if (++i >= argc || *argv[i] == '\0') return Usage("--day needs a day (yyyymmdd)");
            options.day = argv[i];
        } else if (arg == "--stats") {
            if (++i >= argc || *argv[i] == '\0') return Usage("--stats needs the name of a statistics set");
            options.stats = argv[i];
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--no-wait") {
            // Scripts that would rather fail than wait.
            lunavel::DataFolderWait wait = FolderWait();
            wait.limit = std::chrono::milliseconds(0);
            lunavel::SetDataFolderWait(std::move(wait));
        } else if (arg == "-h" || arg == "--help") {
            // Help that was asked for goes to stdout and returns kOk, while Usage writes to stderr
            // and returns kUsage.
            std::cout << UsageText();
            return kOk;
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage("unknown option " + std::string(arg));
        } else {
            break;
        }
    }
    if (i >= argc) return Usage("no command");
    // The command word is consumed here, so the next loop starts at its first argument.
    options.command = argv[i++];
    for (; i < argc; ++i) {
        // --json may also follow the command.
        if (std::string_view(argv[i]) == "--json") {
            options.json = true;
        } else if (std::string_view(argv[i]) == "--stats" && options.command != "stats") {
            // --stats may follow the command too (backtest --by mark --stats S1).
            if (++i >= argc || *argv[i] == '\0') return Usage("--stats needs the name of a statistics set");
            options.stats = argv[i];
        } else {
            options.args.emplace_back(argv[i]);
        }
    }
    // The commands are searched in table order. The checks run in a fixed order: --json first,
    // then --day, then --stats. The first check that fails is the one reported. For example,
    // "lunavel-cli --json import x" stops with "--json does not apply to import".
    for (const Command& command : Commands()) {
        if (command.name != options.command) continue;
        if (options.json && !command.json) return Usage("--json does not apply to " + options.command);
        if (!options.day.empty() && command.library)
            return Usage("--day does not apply to " + options.command);
        // backtest is the only library command that accepts --stats.
        if (!options.stats.empty() && command.library && command.name != "backtest")
            return Usage("--stats does not apply to " + options.command);
        return command.run(options);
    }
    return Usage("unknown command " + options.command);
}

}  // namespace

}  // namespace lunavel::cli

int main(int argc, char** argv) {
    // The UTF-8 locale is set up before anything is printed or parsed.
    lunavel::EnsureUtf8Locale();
    // The waiting behaviour is installed before Run, so a --no-wait found during parsing can
    // replace it with the zero-limit wait.
    lunavel::SetDataFolderWait(lunavel::cli::FolderWait());
    lunavel::SetDataFolderRepairNotice([](const std::string& notice) { std::cerr << notice << '\n'; });
    // An exception that escapes any command is printed with Fail and ends the program with
    // kFailed.
    try {
        return lunavel::cli::Run(argc, argv);
    } catch (const std::exception& e) {
        return lunavel::cli::Fail(e.what());
    }
}
