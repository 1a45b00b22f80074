// The verbs on the statistics sets built from the results database, and the backtest with a set.
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "core/error.h"
#include "core/results/results_db.h"
#include "core/settings/ini_file.h"
#include "core/settings/settings.h"
#include "core/statsets/stats_sets.h"
#include "core/text/divide.h"
#include "core/text/strings.h"

namespace lunavel::cli {

namespace {

// Takes NAME, then --force, --from DATE and --to DATE in any order. A repeated date keeps its last
// value.
int RunBuild(const Options& options) {
    if (options.args.size() < 2) return Usage("stats build needs NAME");
    const std::string& name = options.args[1];
    StatsPeriod period;
    bool force = false;
    for (std::size_t i = 2; i < options.args.size(); ++i) {
        const std::string& arg = options.args[i];
        if (arg == "--force") {
            force = true;
        } else if (arg == "--from" || arg == "--to") {
            if (i + 1 >= options.args.size()) return Usage(arg + " needs a date (yyyymmdd)");
            const std::string& v = options.args[++i];
            // A date must be eight characters that parse as a number; the calendar is not checked
            // here.
            if (v.size() != 8 || !ParseDecimalInt(v)) return Usage(arg + " needs a date (yyyymmdd)");
            (arg == "--from" ? period.from : period.to) = v;
        } else {
            return Usage("unknown option " + arg);
        }
    }
    // The name is refused before the database is brought up to date.
    if (const std::string problem = StatsSetNameProblem(name); !problem.empty()) return Fail(problem);
    // This update gets no progress, so its cancel is never looked at. Only the build below uses
    // TerminalProgress.
    const ResultsUpdate update = UpdateResults(options.home);
    if (!update.notice.empty()) std::cerr << Printable(update.notice) << '\n';
    for (const SkippedDay& day : update.skipped)
        std::cerr << Printable("保存された開催日 " + day.key + " を読めないため飛ばしました: ")
                  << PrintableLines(day.problem) << '\n';
    // TerminalProgress is made as the argument, so its handler is in place for the whole build.
    // EndTerminalProgress runs before the result is checked, and nullopt is reported as an
    // interruption.
    const std::optional<StatsSetSummary> summary =
        BuildStatsSet(options.home, name, period, force, TerminalProgress("開催日を読んでいます"));
    EndTerminalProgress();
    if (!summary) return Fail("中断しました。統計セットは変更していません。");
    std::cout << PrintableLines(StatsSummaryText(*summary));
    return kOk;
}

int RunList(const Options& options) {
    if (options.args.size() != 1) return Usage("stats list takes no arguments");
    std::cout << "name\tfrom\tto\tdays\truns\tfiles\tcells30\tcells\n";
    for (const StatsSetSummary& s : ListStatsSets(options.home)) {
        // A set whose summary has no start day prints dashes in every column after its name.
        if (s.from.empty()) {
            std::cout << Printable(s.name) << "\t-\t-\t-\t-\t-\t-\t-\n";
            continue;
        }
        std::cout << Printable(s.name) << '\t' << s.from << '\t' << s.to << '\t' << s.days << '\t' << s.runs
                  << '\t' << s.files << '\t' << s.cells30 << '\t' << s.cells << '\n';
    }
    return kOk;
}

int RunShowFile(const Options& options) {
    // Two words show the set's summary; three words show one of its files.
    if (options.args.size() == 2) {
        std::cout << PrintableLines(StatsSummaryText(ReadStatsSetSummary(options.home, options.args[1])));
        return kOk;
    }
    if (options.args.size() != 3) return Usage("stats show needs NAME [FILE]");
    const std::vector<std::string> lines = ReadStatsFileLines(options.home, options.args[1], options.args[2]);
    static const char* const styles[] = {"逃げ", "先行", "差し", "追込"};
    std::cout << "逃げ頭数\t脚質\t同距離勝利\t同距離回収\t同距離数\t短縮勝利\t短縮回収\t短縮数\t"
                 "延長勝利\t延長回収\t延長数\t別ﾄﾗｯｸ勝利\t別ﾄﾗｯｸ回収\t別ﾄﾗｯｸ数\t"
                 "距離計勝利\t距離計回収\t距離計数\t別ﾄﾗｯｸ計勝利\t別ﾄﾗｯｸ計回収\t別ﾄﾗｯｸ計数\n";
    for (std::size_t l = 0; l < lines.size(); ++l) {
        std::cout << (l < 4 ? "3頭未満" : "3頭以上") << '\t' << styles[l % 4];
        // Fields are split at commas and each is passed through Printable. Their count is not
        // checked, so a short line gives fewer columns than the header.
        const TDivide fields(lines[l], ',');
        for (const std::string& field : fields.GetItems())
            std::cout << '\t' << Printable(field);
        std::cout << '\n';
    }
    return kOk;
}

int RunRemove(const Options& options) {
    if (options.args.size() != 2) return Usage("stats remove needs NAME");
    // The set the desktop program's points come from is kept; a settings file that cannot be read
    // cannot say which that is, so nothing is removed.
    MemorySettingsStore settings;
    // Only a std::runtime_error from reading is caught; the message adds that nothing was removed.
    try {
        settings = ReadIniFile(DesktopSettingsFile());
    } catch (const std::runtime_error& error) {
        return Fail(std::string(error.what()) +
                    "\n設定ファイルを読めないため、統計セットは削除しませんでした。");
    }
    // RemoveStatsSet is given the desktop settings so it can tell which set to keep.
    RemoveStatsSet(options.home, options.args[1], settings);
    std::cout << PrintableLines("統計セット " + options.args[1] + " を削除しました。") << '\n';
    return kOk;
}

}  // namespace

int RunStats(const Options& options) {
    // The verb is args[0]; each Run function checks the words after it itself.
    const std::string verb = options.args.empty() ? std::string() : options.args[0];
    if (verb == "build") return RunBuild(options);
    if (verb == "list") return RunList(options);
    if (verb == "show") return RunShowFile(options);
    if (verb == "remove") return RunRemove(options);
    return Usage("stats needs build, list, show or remove");
}

StatsSource StatsSourceOf(const Options& options) {
    // An empty options.stats gives a default-made StatsSource; otherwise the result is a Built
    // source naming the set.
    if (options.stats.empty()) return {};
    return {StatsSource::Kind::Built, options.stats};
}

std::optional<BacktestResult> BacktestWithOptions(const Options& options, const BacktestQuery& query) {
    // Without a set this is the plain backtest, and no progress is installed.
    if (options.stats.empty()) return lunavel::RunBacktest(options.home, query);
    const StatsSetSummary set = ReadStatsSetSummary(options.home, options.stats);
    // A set judged on the days it was built from flatters itself.
    if (const std::string notice = StatsOverlapNotice(query, set); !notice.empty())
        std::cerr << Printable(notice) << '\n';
    std::vector<std::string> skipped;
    // Days the set cannot re-analyse are collected in skipped and keep their stored analysis, as
    // the message below says. They are printed only after EndTerminalProgress.
    std::optional<BacktestResult> result =
        RunBacktestWithStats(options.home, query, StatsSourceOf(options), skipped,
                             TerminalProgress("統計セットで分析し直しています"));
    EndTerminalProgress();
    for (const std::string& problem : skipped)
        std::cerr << Printable("保存された開催日を統計セットで分析し直せないため元の分析を使いました: ")
                  << PrintableLines(problem) << '\n';
    return result;
}

}  // namespace lunavel::cli
