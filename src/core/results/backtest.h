#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The backtest: how the program's marks and types did over the stored days whose results later
// days reveal, as counts, rates with their uncertainty and the return of a flat stake.
namespace lunavel {

// The group keys of a backtest by mark: ◎, ○, the four △ together, and unmarked runners.
inline constexpr const char* kMarkKeys[] = {"◎", "○", "△", "無印"};

// The goings of a race as the later records tell them, in their order.
inline constexpr std::string_view kGoingKeys[] = {"良", "稍", "重", "不"};
// The predicted running styles and distance changes the program gives a runner.
inline constexpr std::string_view kStyleKeys[] = {"逃げ", "先行", "差し", "追込"};
inline constexpr std::string_view kChangeKeys[] = {"同距離", "短縮", "延長", "別ﾄﾗｯｸ"};

// What the runners are grouped by; the comment gives the keys, in their order. A runner without
// the fact is in the group "なし" (going: no later record tells it).
enum class BacktestGrouping {
    Mark,        // kMarkKeys
    Type,        // "SS", "S", "M", "D", "なし"
    Course,      // course name (東京 …), in code order
    Month,       // "yyyy-mm"
    Popularity,  // "1", "2", "3", "4-5", "6-9", "10-", "なし"
    Going,       // kGoingKeys, "なし"
    Runners,     // the race's field size: "5" … "18"
    Frame,       // 枠 "1" … "8", "なし"
    Style,       // kStyleKeys, "なし"
    Change,      // kChangeKeys, "なし"
    Jockey,      // the jockey's name; most runs first
    Trainer,     // the trainer's name; most runs first
    Year,        // "yyyy"
};

// A backtest's period, filters and grouping. Empty texts and zero numbers filter nothing; a query
// is checked with BacktestQueryProblem.
struct BacktestQuery {
    std::string from;       // first race date, yyyymmdd, inclusive
    std::string to;         // last race date, yyyymmdd, inclusive
    std::string course;     // course code ("05") or name ("東京")
    int surface = 0;        // 1 芝, 2 ダ, 3 障
    int minDistance = 0;    // metres, inclusive
    int maxDistance = 0;    // metres, inclusive
    std::string raceClass;  // the race's condition text: 新馬, 未出走, 未勝利, オープン, 500万 …
    std::string going;      // a key of kGoingKeys
    int minRunners = 0;     // field size, inclusive
    int maxRunners = 0;     // field size, inclusive
    int frame = 0;          // 枠 1 … 8
    std::string type;       // SS, S, M, D
    std::string mark;       // a key of kMarkKeys
    std::string style;      // a key of kStyleKeys
    std::string change;     // a key of kChangeKeys
    std::string jockey;     // the jockey's name as the day's card gives it
    std::string trainer;    // the trainer's name as the day's horse records give it
    int minPopularity = 0;  // inclusive
    int maxPopularity = 0;  // inclusive
    BacktestGrouping by = BacktestGrouping::Mark;
    std::string seriesKey;  // the group whose cumulative return is traced; empty: the first group
};

// An interval, in percent, at the result's `intervalLevel`.
struct Interval {
    double lo = 0.0;
    double hi = 0.0;
};

// The figures of one group. A rate, return or interval whose count is 0 is 0.
//
// A run counts when its result is known and the runner ran (not 取消 or 除外). Win or loss is
// known for the winner and second named in other runners' records too; a finish only from the
// runner's own later record. The place figures rest on those runs alone: a finish known from
// others' records is only ever a 1st or a 2nd, and would flatter every top-3 rate.
struct BacktestGroup {
    std::string key;
    int winRuns = 0;  // runs whose win or loss is known
    int wins = 0;
    int finishRuns = 0;      // runs whose finish the runner's own later record tells
    int top1 = 0;            // of finishRuns: 1st places (`wins` has those others name too)
    int top2 = 0;            // of finishRuns
    int top3 = 0;            // of finishRuns
    double winRate = 0.0;    // wins / winRuns, percent
    Interval winRateCI;      // Wilson
    double top3Rate = 0.0;   // top3 / finishRuns, percent
    Interval top3RateCI;     // Wilson
    int returnRuns = 0;      // winRuns with listed odds: 100 yen on each
    int noOdds = 0;          // winRuns left out for want of odds
    double returnPct = 0.0;  // paid back / staked, percent
    Interval returnCI;       // bootstrap over races, fixed random start
    // The risk of staking 100 yen on each return run, race by race in date order (a race's bets
    // settle together).
    int longestLosingStreak = 0;     // most races in a row whose bets paid nothing
    long long maxDrawdown = 0;       // yen: the largest fall of the balance from its best so far
    double maxDrawdownPct = 0.0;     // maxDrawdown / staked, percent
    long long bestPayout = 0;        // yen: the largest single payout
    double returnWithoutBest = 0.0;  // the return with the bet of bestPayout left out, percent
};

// Hits of one kind of the proposed tickets over races whose first three are known.
struct TicketHits {
    int races = 0;  // races with tickets of this kind and their first three known
    int hits = 0;
    double rate = 0.0;  // percent
};

// One race day of the traced group: what it staked and paid, and the return so far.
struct ReturnPoint {
    std::string date;        // yyyymmdd
    int runs = 0;            // return runs of the day
    long long staked = 0;    // yen, cumulative
    long long paid = 0;      // yen, cumulative
    double returnPct = 0.0;  // paid / staked so far, percent
    long long drawdown = 0;  // yen: the balance at the day's end below its best so far
};

struct BacktestResult {
    BacktestQuery query;
    std::vector<BacktestGroup> groups;  // in the grouping's order; groups without runners left out
    BacktestGroup total;                // every run of the query, key "全体"
    // The groups compared, and the level of every interval in percent: 95% for the whole set of
    // groups at once (Bonferroni), so one lucky group among many does not read as an edge.
    int comparisons = 0;
    double intervalLevel = 95.0;
    int unknown = 0;                  // runners of the period that pass the filters and have no known result
    int ticketRaces = 0;              // races with tickets whose first three are known
    TicketHits quinella;              // 馬連
    TicketHits exacta;                // 馬単
    TicketHits trio;                  // 3連複 (races 1-8)
    TicketHits trifecta;              // 3連単 (races 9 on)
    std::string seriesKey;            // the group traced in `series`
    std::vector<ReturnPoint> series;  // its cumulative return, one point per race day, oldest first
};

// The backtest of `query` over the results database of the data folder, read as it stands (call
// UpdateResults first) in one read transaction. Throws InputError when the query has a problem
// (BacktestQueryProblem), the database is missing, not a results database or newer; IoError when
// it cannot be read.
BacktestResult RunBacktest(const std::filesystem::path& dataFolder, const BacktestQuery& query);

// What is wrong with a query, for the user (Japanese, naming the accepted values): a date that is
// no calendar date, a period or range whose start is after its end, an unknown course, class,
// going, style, change, type or mark, a frame outside 1-8; "" when nothing is.
std::string BacktestQueryProblem(const BacktestQuery& query);

// True for a race class the database can hold: 新馬, 未出走, 未勝利, オープン, or a prize class of
// digits and 万 ("500万").
bool IsRaceClass(std::string_view text);

// The Wilson interval of `successes` in `n` trials at `level` percent, in percent; {0, 0} when n
// is 0.
Interval WilsonInterval(int successes, int n, double level = 95.0);

// The key of a grouping for the command line: "mark", "type", "course", "month", "popularity",
// "going", "runners", "frame", "style", "change", "jockey", "trainer", "year"; GroupingOf the other
// way (nullopt for an unknown name).
const char* GroupingName(BacktestGrouping by);
std::optional<BacktestGrouping> GroupingOf(std::string_view name);
// Every grouping, in the order of BacktestGrouping.
std::span<const BacktestGrouping> AllGroupings();

}  // namespace lunavel
