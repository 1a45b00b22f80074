// The verbs on the results database: results of a race, its rebuild, and the backtest.
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "cli/cli.h"
#include "core/data/fields.h"
#include "core/data/layout.h"
#include "core/results/backtest.h"
#include "core/results/results_db.h"
#include "core/text/codes.h"
#include "core/text/strings.h"

namespace lunavel::cli {

namespace {

// Set by the SIGINT handler and read by the work through ResultsProgress::cancelled. It is atomic
// because the handler writes it while the work polls it.
std::atomic<bool> interrupted{false};

extern "C" void OnInterrupt(int) {
    interrupted = true;
}

// Updates the database; false (with the message printed) when interrupted.
bool Update(const std::function<ResultsUpdate(const ResultsProgress&)>& run) {
    // TerminalProgress is built, and its handler installed, before run starts. EndTerminalProgress
    // then restores the default handler whether or not the work was cancelled.
    const ResultsUpdate update = run(TerminalProgress("成績データベースを更新しています"));
    EndTerminalProgress();
    // The notice and the skipped days are printed even when the update was cancelled, ahead of the
    // cancel message.
    if (!update.notice.empty()) std::cerr << Printable(update.notice) << '\n';
    // A day that cannot be read is only reported; it does not by itself make this return false.
    for (const SkippedDay& day : update.skipped)
        std::cerr << Printable("保存された開催日 " + day.key + " を読めないため飛ばしました: ")
                  << PrintableLines(day.problem) << '\n';
    if (update.cancelled) {
        std::cerr << "中断しました。成績データベースは変更していません。\n";
        return false;
    }
    return true;
}

// The column stays in the output for every runner: order 1 gives ◎, 2 gives ○, 3 to 6 give △, and
// 0, 7 or any other value gives an empty text.
std::string MarkSymbol(int markOrder) {
    if (markOrder == 1) return "◎";
    if (markOrder == 2) return "○";
    if (markOrder >= 3 && markOrder <= 6) return "△";
    return "";
}

// Gives one digit after the point, e.g. 80 gives "80.0". snprintf cuts a longer text at the buffer
// instead of writing past it.
std::string Fixed1(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Accepts only "rebuild" followed by any number of --force. args[0] is the verb itself, hence the
// loop starting at 1.
int RunRebuild(const Options& options) {
    bool force = false;
    for (std::size_t i = 1; i < options.args.size(); ++i) {
        if (options.args[i] != "--force") return Usage("unknown option " + options.args[i]);
        force = true;
    }
    // A day set in options by the caller is refused here rather than silently ignored.
    if (!options.day.empty()) return Usage("--day does not apply to results rebuild");
    // The lambda keeps the whole update in done, since Update only says whether it was cancelled.
    // done.added is the day count printed below.
    ResultsUpdate done;
    if (!Update([&](const ResultsProgress& p) { return done = RebuildResults(options.home, force, p); }))
        return kFailed;
    std::cout << "成績データベースを作り直しました: " << done.added << " 日\n";
    return kOk;
}

// Splits "A-B" into two numbers; false when it is not that.
bool ParseBand(const std::string& text, int& lo, int& hi) {
    // Examples: "5" gives 5 and 5, "1200-1800" gives 1200 and 1800, "-1800" gives 0 and 1800,
    // "1200-" gives 1200 and 0, and "-" gives 0 and 0. lo and hi are written only on success, and
    // their order is not compared here.
    const std::size_t dash = text.find('-');
    if (dash == std::string::npos) {
        const auto n = ParseDecimalInt(text);
        // A lone number must be above zero, so "0" is refused although "0-0" passes.
        if (!n || *n <= 0) return false;
        lo = hi = *n;
        return true;
    }
    const auto a = dash == 0 ? std::optional<int>(0) : ParseDecimalInt(text.substr(0, dash));
    const auto b = dash + 1 == text.size() ? std::optional<int>(0) : ParseDecimalInt(text.substr(dash + 1));
    if (!a || !b || *a < 0 || *b < 0) return false;
    lo = *a;
    hi = *b;
    return true;
}

// An interval built from zero runs is written as null rather than as numbers.
Json IntervalJson(const Interval& ci, int base) {
    if (base == 0) return nullptr;
    return Json::array({ci.lo, ci.hi});
}

Json RateJson(double value, int base) {
    return base == 0 ? Json(nullptr) : Json(value);
}

}  // namespace

// Progress on a terminal only (a pipe or a file gets no carriage returns), and Ctrl-C stops the
// work, which then rolls back.
ResultsProgress TerminalProgress(std::string what) {
    // Cleared first so that a Ctrl-C from an earlier run does not cancel this one at once.
    interrupted = false;
    std::signal(SIGINT, OnInterrupt);
    ResultsProgress progress;
    progress.cancelled = [] { return interrupted.load(); };
    // step is set only when stderr is a terminal, so a redirected stderr gets no carriage-return
    // counter.
    if (::isatty(STDERR_FILENO)) {
        progress.step = [what = std::move(what)](int done, int total) {
            if (total < 2) return;
            // \r redraws the same line. The newline at done == total leaves the finished counter
            // in place ahead of the next output.
            std::cerr << "\r" << what << ": " << done << " / " << total << " 日"
                      << (done == total ? "\n" : "") << std::flush;
        };
    }
    return progress;
}

void EndTerminalProgress() {
    // Must follow every TerminalProgress, or Ctrl-C would keep only raising the flag and never end
    // the program.
    std::signal(SIGINT, SIG_DFL);
}

// Takes one race index and an optional --day DAY in either order. "rebuild" as the first word goes
// to RunRebuild instead.
int RunResults(const Options& options) {
    if (!options.args.empty() && options.args[0] == "rebuild") return RunRebuild(options);
    // This is a copy so that --day only changes which day LoadDay reads; everything else comes
    // from options unchanged.
    Options dayOptions = options;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < options.args.size(); ++i) {
        if (options.args[i] == "--day") {
            // --day as the last word, or followed by an empty word, is refused. A repeated --day
            // keeps the last value.
            if (i + 1 >= options.args.size() || options.args[i + 1].empty())
                return Usage("--day needs a day (yyyymmdd)");
            dayOptions.day = options.args[++i];
        } else {
            positional.push_back(options.args[i]);
        }
    }
    // Exactly one word must remain besides --day and its value, e.g. "7 --day yyyymmdd" leaves
    // positional as {"7"}.
    if (positional.size() != 1) return Usage("results needs R (or rebuild)");
    const auto race = ParseDecimalInt(positional[0]);
    if (!race) return Usage("race index must be a number: " + positional[0]);
    RaceSession session(options.home);
    if (!LoadDay(dayOptions, session)) return kFailed;
    // The index is zero-based: with 12 races, 0 to 11 are valid and the message names 11.
    if (*race < 0 || *race >= session.Day.RaceCount)
        return Fail("レース " + positional[0] + " はありません(0 から " +
                    std::to_string(session.Day.RaceCount - 1) + ")");
    const std::string& line = session.Day.Den1Line[static_cast<std::size_t>(*race)];
    // The race is looked up by its date (the year, month and day fields joined), its course code
    // and its race number, all read from the loaded day's Den1 record.
    const std::string date = FieldText(line, layout::Den1::Year) + FieldText(line, layout::Den1::Month) +
                             FieldText(line, layout::Den1::Day);
    const std::string course = FieldText(line, layout::Den1::CourseCode);
    const int number = StrToIntDef0(CutField(line, layout::Den1::RaceNo));
    // The database is brought up to date only after the day has loaded and the index has been
    // checked, and before the lookup, so days stored since the last update can be found.
    if (!Update([&](const ResultsProgress& p) { return UpdateResults(options.home, p); })) return kFailed;
    const std::optional<RaceResults> results = FindRaceResults(options.home, date, course, number);
    if (!results)
        return Fail("このレースは保存された開催日にありません: " + date + " " + CourseName(course) +
                    std::to_string(number) + "R");
    for (const RunnerResult& r : results->runners)
        std::cout << r.horse << '\t' << Printable(r.name) << '\t' << MarkSymbol(r.markOrder) << '\t'
                  << FinishText(r) << '\n';
    // Problems with the stored results go to stderr and do not change the exit code.
    for (const std::string& problem : results->problems)
        std::cerr << PrintableLines(problem) << '\n';
    return kOk;
}

namespace {

// Rates and intervals are null when their run count is zero. returnWithoutBest also needs more
// than one return run, since with one run nothing is left once the best payout is taken out.
Json GroupJson(const BacktestGroup& g) {
    return {{"key", g.key},
            {"winRuns", g.winRuns},
            {"wins", g.wins},
            {"finishRuns", g.finishRuns},
            {"top1", g.top1},
            {"top2", g.top2},
            {"top3", g.top3},
            {"winRate", RateJson(g.winRate, g.winRuns)},
            {"winRateCI", IntervalJson(g.winRateCI, g.winRuns)},
            {"top3Rate", RateJson(g.top3Rate, g.finishRuns)},
            {"top3RateCI", IntervalJson(g.top3RateCI, g.finishRuns)},
            {"returnRuns", g.returnRuns},
            {"noOdds", g.noOdds},
            {"returnPct", RateJson(g.returnPct, g.returnRuns)},
            {"returnCI", IntervalJson(g.returnCI, g.returnRuns)},
            {"longestLosingStreak", g.longestLosingStreak},
            {"maxDrawdown", g.maxDrawdown},
            {"maxDrawdownPct", RateJson(g.maxDrawdownPct, g.returnRuns)},
            {"bestPayout", g.bestPayout},
            {"returnWithoutBest", RateJson(g.returnWithoutBest, g.returnRuns > 1 ? g.returnRuns : 0)}};
}

// Gives the text form of GroupJson: the same fields in the order of RunBacktest's header, with "-"
// where the JSON has null.
std::string GroupLine(const BacktestGroup& g) {
    const auto rate = [](double v, int base) { return base == 0 ? std::string("-") : Fixed1(v); };
    const auto ci = [](const Interval& i, int base) {
        return base == 0 ? std::string("-") : Fixed1(i.lo) + "-" + Fixed1(i.hi);
    };
    return Printable(g.key) + '\t' + std::to_string(g.winRuns) + '\t' + std::to_string(g.wins) + '\t' +
           rate(g.winRate, g.winRuns) + '\t' + ci(g.winRateCI, g.winRuns) + '\t' +
           std::to_string(g.finishRuns) + '\t' + std::to_string(g.top1) + '\t' + std::to_string(g.top2) +
           '\t' + std::to_string(g.top3) + '\t' + rate(g.top3Rate, g.finishRuns) + '\t' +
           ci(g.top3RateCI, g.finishRuns) + '\t' + std::to_string(g.returnRuns) + '\t' +
           std::to_string(g.noOdds) + '\t' + rate(g.returnPct, g.returnRuns) + '\t' +
           ci(g.returnCI, g.returnRuns) + '\t' + std::to_string(g.longestLosingStreak) + '\t' +
           std::to_string(g.maxDrawdown) + '\t' + rate(g.maxDrawdownPct, g.returnRuns) + '\t' +
           rate(g.returnWithoutBest, g.returnRuns > 1 ? 1 : 0) + '\n';
}

// The command line's names of the groupings, for the usage message.
std::string GroupingNames() {
    // Names are joined with "|" in the order AllGroupings gives, e.g. groupings a, b and c give
    // "a|b|c".
    std::string names;
    for (const BacktestGrouping by : AllGroupings())
        names += (names.empty() ? "" : "|") + std::string(GroupingName(by));
    return names;
}

}  // namespace

int RunBacktest(const Options& options) {
    BacktestQuery query;
    // Moves i onto the word after the option and returns it, or null when the option is the last
    // word.
    const auto value = [&](std::size_t& i) -> const std::string* {
        return i + 1 < options.args.size() ? &options.args[++i] : nullptr;
    };
    // The options that take a text as it stands; the core checks the values.
    const std::pair<const char*, std::string*> texts[] = {
        {"--course", &query.course}, {"--class", &query.raceClass}, {"--going", &query.going},
        {"--type", &query.type},     {"--mark", &query.mark},       {"--style", &query.style},
        {"--change", &query.change}, {"--jockey", &query.jockey},   {"--trainer", &query.trainer}};
    for (std::size_t i = 0; i < options.args.size(); ++i) {
        const std::string& arg = options.args[i];
        // Every option takes a value, and the value is taken before the option is looked up. An
        // unknown last word is therefore reported as needing a value.
        const std::string* v = value(i);
        if (v == nullptr) return Usage(arg + " needs a value");
        const auto text =
            std::find_if(std::begin(texts), std::end(texts), [&](const auto& t) { return arg == t.first; });
        if (text != std::end(texts)) {
            // An empty text is refused. A repeated option keeps its last value.
            if (v->empty()) return Usage(arg + " needs a value");
            *text->second = *v;
        } else if (arg == "--from" || arg == "--to") {
            // Only the form is checked: eight characters that parse as a number.
            if (v->size() != 8 || !ParseDecimalInt(*v)) return Usage(arg + " needs a date (yyyymmdd)");
            (arg == "--from" ? query.from : query.to) = *v;
        } else if (arg == "--surface") {
            query.surface = SurfaceKind(*v);
            if (query.surface == 0) return Usage("--surface needs 芝, ダ or 障");
        } else if (arg == "--distance") {
            if (!ParseBand(*v, query.minDistance, query.maxDistance))
                return Usage("--distance needs MIN-MAX");
        } else if (arg == "--popularity") {
            if (!ParseBand(*v, query.minPopularity, query.maxPopularity))
                return Usage("--popularity needs MIN-MAX");
        } else if (arg == "--runners") {
            if (!ParseBand(*v, query.minRunners, query.maxRunners)) return Usage("--runners needs MIN-MAX");
        } else if (arg == "--frame") {
            // The frame is only checked to be a number here; BacktestQueryProblem sees the whole
            // query afterwards.
            const auto frame = ParseDecimalInt(*v);
            if (!frame) return Usage("--frame needs 1-8");
            query.frame = *frame;
        } else if (arg == "--by") {
            const std::optional<BacktestGrouping> by = GroupingOf(*v);
            if (!by) return Usage("--by needs " + GroupingNames());
            query.by = *by;
        } else {
            return Usage("unknown option " + arg);
        }
    }
    // Problems across fields are reported before the database is updated, so a bad query costs no
    // update.
    if (const std::string problem = BacktestQueryProblem(query); !problem.empty()) return Usage(problem);
    if (!Update([&](const ResultsProgress& p) { return UpdateResults(options.home, p); })) return kFailed;
    // An empty result is reported as an interruption.
    const std::optional<BacktestResult> done = BacktestWithOptions(options, query);
    if (!done) return Fail("中断しました。");
    const BacktestResult& result = *done;
    // The four ticket kinds. Their labels are both the JSON keys and the first column of the text
    // rows.
    const std::pair<const char*, const TicketHits*> tickets[] = {{"馬連", &result.quinella},
                                                                 {"馬単", &result.exacta},
                                                                 {"3連複", &result.trio},
                                                                 {"3連単", &result.trifecta}};
    if (options.json) {
        Json groups = Json::array();
        for (const BacktestGroup& g : result.groups)
            groups.push_back(GroupJson(g));
        Json hits = Json::object();
        for (const auto& [name, t] : tickets)
            hits[name] = {{"races", t->races}, {"hits", t->hits}, {"rate", RateJson(t->rate, t->races)}};
        // An unset text filter and a zero number are both written as null.
        const auto text = [](const std::string& s) { return s.empty() ? Json(nullptr) : Json(s); };
        const auto number = [](int n) { return n == 0 ? Json(nullptr) : Json(n); };
        PrintJson({{"from", text(query.from)},
                   {"to", text(query.to)},
                   {"filters",
                    {{"course", text(query.course)},
                     {"surface", text(SurfaceText(query.surface))},
                     {"minDistance", number(query.minDistance)},
                     {"maxDistance", number(query.maxDistance)},
                     {"class", text(query.raceClass)},
                     {"going", text(query.going)},
                     {"minRunners", number(query.minRunners)},
                     {"maxRunners", number(query.maxRunners)},
                     {"frame", number(query.frame)},
                     {"type", text(query.type)},
                     {"mark", text(query.mark)},
                     {"style", text(query.style)},
                     {"change", text(query.change)},
                     {"jockey", text(query.jockey)},
                     {"trainer", text(query.trainer)},
                     {"minPopularity", number(query.minPopularity)},
                     {"maxPopularity", number(query.maxPopularity)}}},
                   {"by", GroupingName(query.by)},
                   {"comparisons", result.comparisons},
                   {"intervalLevel", result.intervalLevel},
                   {"groups", groups},
                   {"total", GroupJson(result.total)},
                   {"unknown", result.unknown},
                   {"ticketRaces", result.ticketRaces},
                   {"ticketHits", hits}});
        return kOk;
    }
    std::cout
        << "key\twinRuns\twins\twinRate\twinRateCI\tfinishRuns\ttop1\ttop2\ttop3\ttop3Rate\ttop3RateCI\t"
           "returnRuns\tnoOdds\treturnPct\treturnCI\tlosingStreak\tmaxDrawdown\tmaxDrawdownPct\t"
           "returnWithoutBest\n";
    for (const BacktestGroup& g : result.groups)
        std::cout << GroupLine(g);
    if (!result.groups.empty()) std::cout << GroupLine(result.total);
    std::cout << "unknown\t" << result.unknown << '\n';
    char level[32];
    // %.4g drops trailing zeros, e.g. 95.0 prints as "95" and 99.5 as "99.5".
    std::snprintf(level, sizeof level, "%.4g", result.intervalLevel);
    std::cout << "comparisons\t" << result.comparisons << '\t' << level << '\n';
    std::cout << "ticketRaces\t" << result.ticketRaces << '\n';
    const auto rate = [](double v, int base) { return base == 0 ? std::string("-") : Fixed1(v); };
    for (const auto& [name, t] : tickets)
        std::cout << name << '\t' << t->hits << '\t' << t->races << '\t' << rate(t->rate, t->races) << '\n';
    // With ten or more groups compared, the warning goes to stderr, keeping stdout to
    // tab-separated rows.
    if (result.comparisons >= 10)
        std::cerr << result.comparisons
                  << " 群を比べています。いちばん良い群がよく見えるのは偶然でもあり得ます。区間は " << level
                  << "% で計算しています。\n";
    return kOk;
}

}  // namespace lunavel::cli
