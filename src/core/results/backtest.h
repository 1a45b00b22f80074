#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The backtest: how the program's marks and types did over the stored days whose results later
// days reveal, as counts, rates with their uncertainty and the return of a flat stake.
namespace lunavel {

// The group keys of a backtest by mark: ◎, ○, the four △ together, and unmarked runners.
inline constexpr const char* kMarkKeys[] = {"◎", "○", "△", "無印"};

// What the runners are grouped by.
enum class BacktestGrouping {
    Mark,        // keys kMarkKeys
    Type,        // "SS", "S", "M", "D", "なし"
    Course,      // course name (東京 …)
    Month,       // "yyyy-mm"
    Popularity,  // "1", "2", "3", "4-5", "6-9", "10-", "なし"
};

// A backtest's period, filters and grouping. Empty texts and zero numbers filter nothing.
struct BacktestQuery {
    std::string from;       // first race date, yyyymmdd, inclusive
    std::string to;         // last race date, yyyymmdd, inclusive
    std::string course;     // course code ("05") or name ("東京")
    int surface = 0;        // 1 芝, 2 ダ, 3 障
    int minDistance = 0;    // metres, inclusive
    int maxDistance = 0;    // metres, inclusive
    std::string raceClass;  // the race's condition text: 新馬, 未勝利, 500万, オープン …
    std::string type;       // SS, S, M, D
    std::string mark;       // a key of kMarkKeys
    int minPopularity = 0;  // inclusive
    int maxPopularity = 0;  // inclusive
    BacktestGrouping by = BacktestGrouping::Mark;
    std::string seriesKey;  // the group whose cumulative return is traced; empty: the first group
};

// A 95% interval, in percent.
struct Interval {
    double lo = 0.0;
    double hi = 0.0;
};

// The figures of one group. A rate, return or interval whose count is 0 is 0.
struct BacktestGroup {
    std::string key;
    int winRuns = 0;  // runs whose win or loss is known
    int wins = 0;
    int finishRuns = 0;  // runs whose finish is known
    int top2 = 0;
    int top3 = 0;
    double winRate = 0.0;    // wins / winRuns, percent
    Interval winRateCI;      // Wilson
    double top3Rate = 0.0;   // top3 / finishRuns, percent
    Interval top3RateCI;     // Wilson
    int returnRuns = 0;      // winRuns with listed odds: 100 yen on each
    int noOdds = 0;          // winRuns left out for want of odds
    double returnPct = 0.0;  // paid back / staked, percent
    Interval returnCI;       // bootstrap over races, fixed random start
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
};

struct BacktestResult {
    BacktestQuery query;
    std::vector<BacktestGroup> groups;  // in the grouping's order; groups without runners left out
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
// UpdateResults first) in one read transaction. Throws InputError when the database is missing,
// not a results database or newer; IoError when it cannot be read.
BacktestResult RunBacktest(const std::filesystem::path& dataFolder, const BacktestQuery& query);

// The 95% Wilson interval of `successes` in `n` trials, in percent; {0, 0} when n is 0.
Interval WilsonInterval(int successes, int n);

// The key of a grouping for the user and the command line: "mark", "type", "course", "month",
// "popularity".
const char* GroupingName(BacktestGrouping by);

}  // namespace lunavel
