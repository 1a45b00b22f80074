// The backtest over a results database written by hand, so that every figure can be worked out on
// paper: the risk of a sequence of bets, the places of runs whose finish others' records name, each
// filter and grouping, and the queries that are refused.
#include "core/results/backtest.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "core/error.h"
#include "core/results/results_db.h"
#include "core/results/results_store.h"
#include "core/results/sqlite.h"
#include "core/text/codes.h"

namespace lunavel {
namespace {

namespace fs = std::filesystem;

// Short names for the run states. Add stores W and U runs with finish 0, so they are never
// winners. The tests below count U runs in a result's unknown figure, not as runs.
constexpr auto F = ResultState::Finish;
constexpr auto W = ResultState::WinOnly;
constexpr auto U = ResultState::Unknown;

// One runner of a hand-made race.
struct HandRun {
    // Mark 99 is the default for unmarked runs. The tests find them under 無印, while marks 1, 2 and
    // 3 appear as ◎, ○ and △.
    int mark = 99;
    ResultState state = F;
    // The default finish of 4 is a loss outside the top three, so only runs given 1 to 3 add to
    // top1, top2 or top3.
    int finish = 4;
    // Stored as own only when the state is F. A first-place run with own false counts as a win but
    // adds no place, as the risk test and the filter test check.
    bool own = true;  // the finish from its own later record
    // Each counted run stakes 100 and a win pays ten times the odds, so 50 returns 500. With 0 the
    // column stays unbound, and the run counts in noOdds rather than returnRuns.
    int odds = 0;     // tenths; 0 none
    int frame = 0;
    // Empty texts are stored as empty strings; the Type and Trainer groupings show such runs under
    // なし.
    const char* style = "";
    const char* change = "";
    const char* type = "";
    int popularity = 0;
    const char* jockey = "";
    const char* trainer = "";
};

struct Race {
    int date = 20100109;
    const char* course = "05";
    int number = 1;
    int surface = 1;
    int distance = 1600;
    const char* raceClass = "未勝利";
    // In the grouping test, going 0 groups as 良 and 2 as 重; -1 leaves the column unbound.
    int going = -1;  // -1: unknown
    // With 0, Add stores the number of runs given; any other figure is stored as is. So the second
    // hand-made race has a field of 9 with only three rows, and the Runners grouping and the
    // field-size filter read that 9.
    int runners = 0;
    std::vector<HandRun> runs;
};

// Owns a results database with the current schema, kept in a folder named by the process id and
// filled through Add. The destructor closes the database and then removes the folder; copying is
// deleted so only one object does this.
class HandResults {
public:
    HandResults() : home_(fs::temp_directory_path() / ("lunavel-backtest-" + std::to_string(::getpid()))) {
        fs::remove_all(home_);
        fs::create_directories(home_);
        db_ =
            std::make_unique<sqlite::Database>(ResultsDatabasePath(home_), sqlite::Database::Mode::ReadWrite);
        CreateResultsSchema(*db_, kResultsSchemaVersion);
    }
    ~HandResults() {
        db_.reset();
        fs::remove_all(home_);
    }
    HandResults(const HandResults&) = delete;
    HandResults& operator=(const HandResults&) = delete;

    // Inserts a day row the first time a date and course pair is seen, then one race row and one
    // runner row per run. Runner numbers restart at 1 in each race, but horse ids count across the
    // whole object, so no two runs share a horse.
    void Add(const Race& race) {
        const std::string key = std::to_string(race.date) + "-" + race.course;
        std::int64_t& day = days_[key];
        // A key new to days_ reads as 0 from the map, which signals that the day row must be
        // inserted.
        if (day == 0) {
            sqlite::Statement st(*db_, "INSERT INTO day(key, date, fingerprint) VALUES(?1, ?2, '')");
            st.Bind(1, key).Bind(2, race.date);
            st.Run();
            day = db_->LastInsertId();
        }
        sqlite::Statement r(*db_,
                            "INSERT INTO race(day, date, course, number, surface, distance, class, marks, "
                            "tickets, going, runners) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, 0, '', ?8, ?9)");
        r.Bind(1, day)
            .Bind(2, race.date)
            .Bind(3, std::string(race.course))
            .Bind(4, race.number)
            .Bind(5, race.surface)
            .Bind(6, race.distance)
            .Bind(7, std::string(race.raceClass))
            .Bind(9, race.runners > 0 ? race.runners : static_cast<int>(race.runs.size()));
        // Left unbound, parameter 8 is NULL in SQLite, so a race with going -1 stores no going.
        if (race.going >= 0) r.Bind(8, race.going);
        r.Run();
        const std::int64_t raceId = db_->LastInsertId();
        int number = 0;
        for (const HandRun& run : race.runs) {
            sqlite::Statement st(*db_,
                                 "INSERT INTO runner(race, number, horse, style, change, type, win_point, "
                                 "return_point, popularity, odds, mark, state, finish, won, frame, jockey, "
                                 "trainer, own) VALUES(?1, ?2, ?3, ?4, ?5, ?6, 0, 0, ?7, ?8, ?9, ?10, ?11, "
                                 "?12, ?13, ?14, ?15, ?16)");
            // Only F runs keep their finish, and won is derived from it, so a W run is stored as a
            // loss whatever finish it was given.
            const int finish = run.state == F ? run.finish : 0;
            st.Bind(1, raceId)
                .Bind(2, ++number)
                .Bind(3, ++horses_)
                .Bind(4, std::string(run.style))
                .Bind(5, std::string(run.change))
                .Bind(6, std::string(run.type))
                .Bind(7, run.popularity)
                .Bind(9, run.mark)
                .Bind(10, static_cast<int>(run.state))
                .Bind(11, finish)
                .Bind(12, finish == 1 ? 1 : 0)
                .Bind(13, run.frame)
                .Bind(14, std::string(run.jockey))
                .Bind(15, std::string(run.trainer))
                .Bind(16, run.state == F && run.own ? 1 : 0);
            // With odds 0 this parameter stays NULL, which the risk test expects to be counted as
            // a run without odds.
            if (run.odds > 0) st.Bind(8, run.odds);
            st.Run();
        }
    }

    const fs::path& Home() const { return home_; }

private:
    fs::path home_;
    std::unique_ptr<sqlite::Database> db_;
    std::map<std::string, std::int64_t> days_;
    int horses_ = 0;
};

// Finds a group by key with a linear scan and returns nullptr when none matches, so callers assert
// before dereferencing.
const BacktestGroup* Group(const BacktestResult& result, const std::string& key) {
    for (const BacktestGroup& g : result.groups)
        if (g.key == key) return &g;
    return nullptr;
}

// Nine ◎ runs over four days, each race with an unmarked loser beside it: lose, lose, win at 5.0
// (its finish named only by others), lose ×4, win at 12.0, and a run without odds.
//   balance -100 -200 +200 +100 0 -100 -200 +900: best so far 0 0 200 200 200 200 200 900
TEST(Backtest, RiskOfAHandMadeSequence) {
    HandResults db;
    struct Bet {
        int date, number;
        HandRun run;
    };
    // Each bet gets a race of its own beside an unmarked runner with the defaults (finish 4) at
    // odds 9.9, which loses every time.
    const Bet bets[] = {
        {20100109, 1, {.mark = 1, .finish = 2, .odds = 30}},
        {20100109, 2, {.mark = 1, .odds = 30}},
        {20100110, 1, {.mark = 1, .finish = 1, .own = false, .odds = 50}},
        {20100110, 2, {.mark = 1, .odds = 30}},
        {20100116, 1, {.mark = 1, .odds = 30}},
        {20100116, 2, {.mark = 1, .odds = 30}},
        {20100116, 3, {.mark = 1, .state = W, .odds = 30}},
        {20100117, 1, {.mark = 1, .finish = 1, .odds = 120}},
        {20100117, 2, {.mark = 1, .finish = 5}},
    };
    for (const Bet& bet : bets)
        db.Add({.date = bet.date, .number = bet.number, .runs = {bet.run, {.odds = 99}}});

    // A default query groups by mark, as the ◎ and 無印 keys show.
    const BacktestResult result = RunBacktest(db.Home(), {});
    const BacktestGroup* g = Group(result, "◎");
    ASSERT_NE(g, nullptr);
    // All nine ◎ runs count, including the W loss and the run without odds. The two wins are the
    // 5.0 and the 12.0.
    EXPECT_EQ(g->winRuns, 9);
    EXPECT_EQ(g->wins, 2);
    // The winner named by others and the run known only to have lost have no place.
    EXPECT_EQ(g->finishRuns, 7);
    EXPECT_EQ(g->top1, 1);
    EXPECT_EQ(g->top2, 2);
    EXPECT_EQ(g->top3, 2);
    // Eight of the runs have odds: 800 staked and 500 + 1200 = 1700 paid, giving 212.5%.
    EXPECT_EQ(g->returnRuns, 8);
    EXPECT_EQ(g->noOdds, 1);
    EXPECT_DOUBLE_EQ(g->returnPct, 1700.0 / 800.0 * 100.0);
    EXPECT_EQ(g->longestLosingStreak, 4);
    // The balance peaks at +200 after the third bet and falls to -200 after the seventh, a
    // drawdown of 400. Bets four to seven are the losing streak of four.
    EXPECT_EQ(g->maxDrawdown, 400);
    EXPECT_DOUBLE_EQ(g->maxDrawdownPct, 50.0);
    EXPECT_EQ(g->bestPayout, 1200);
    // Without the 1200 payout and its 100 stake, 500 is paid on 700 staked, about 71.4%.
    EXPECT_DOUBLE_EQ(g->returnWithoutBest, 500.0 / 700.0 * 100.0);

    // The traced group's days: the balance below its best at each day's end.
    ASSERT_EQ(result.seriesKey, "◎");
    ASSERT_EQ(result.series.size(), 4U);
    // Day ends: 20100109 at -200 under a best of 0; 20100110 at +100 under 200; 20100116 at -200
    // under 200; 20100117 at +900, a new best.
    const long long drawdowns[] = {200, 100, 400, 0};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(result.series[i].drawdown, drawdowns[i]) << result.series[i].date;
    EXPECT_EQ(result.series.back().paid, 1700);

    // The unmarked never won: every race a loss, a fall of 900 from the start.
    const BacktestGroup* unmarked = Group(result, "無印");
    ASSERT_NE(unmarked, nullptr);
    EXPECT_EQ(unmarked->longestLosingStreak, 9);
    EXPECT_EQ(unmarked->maxDrawdown, 900);
    EXPECT_EQ(unmarked->bestPayout, 0);
    EXPECT_DOUBLE_EQ(unmarked->returnWithoutBest, 0.0);

    // The whole query: both groups' runs together, its interval at 95%, the groups' at 97.5%.
    EXPECT_EQ(result.total.key, "全体");
    EXPECT_EQ(result.total.winRuns, 18);
    EXPECT_EQ(result.total.wins, 2);
    // Each race stakes 200 across both groups. The combined balance sinks to -900 after the
    // seventh race, before the 12.0 win lifts it, so the total's drawdown is 900.
    EXPECT_EQ(result.total.maxDrawdown, 900);
    EXPECT_EQ(result.comparisons, 2);
    // With two groups compared, the 5% outside the interval is halved: 100 − 5/2 = 97.5.
    EXPECT_DOUBLE_EQ(result.intervalLevel, 97.5);
    const Interval narrow = WilsonInterval(2, 9, 95.0);
    EXPECT_LT(g->winRateCI.lo, narrow.lo);
    EXPECT_GT(g->winRateCI.hi, narrow.hi);
}

// Two races whose runners differ in every fact a filter or a grouping reads, and one runner
// without a result.
void AddTwoRaces(HandResults& db) {
    // First race: three runners finishing 1 to 3 by their own records, going 0 and a field of 3.
    db.Add({.date = 20100109,
            .course = "05",
            .going = 0,
            .runs = {{.mark = 1,
                      .finish = 1,
                      .odds = 20,
                      .frame = 1,
                      .style = "逃げ",
                      .change = "同距離",
                      .type = "SS",
                      .popularity = 1,
                      .jockey = "騎手A",
                      .trainer = "調教師X"},
                     {.mark = 2,
                      .finish = 2,
                      .odds = 40,
                      .frame = 2,
                      .style = "先行",
                      .change = "短縮",
                      .type = "S",
                      .popularity = 2,
                      .jockey = "騎手B",
                      .trainer = "調教師Y"},
                     {.finish = 3,
                      .odds = 80,
                      .frame = 3,
                      .style = "差し",
                      .change = "延長",
                      .type = "M",
                      .popularity = 3,
                      .jockey = "騎手A",
                      .trainer = "調教師Y"}}});
    // Second race: a W run that lost, a winner known only from others' records with no type or
    // trainer, and a U runner with only frame 3 and jockey 騎手A. Filters may match that U runner,
    // but it is counted only in unknown.
    db.Add({.date = 20110206,
            .course = "06",
            .number = 2,
            .surface = 2,
            .distance = 1200,
            .raceClass = "500万",
            .going = 2,
            .runners = 9,
            .runs = {{.mark = 1,
                      .state = W,
                      .odds = 30,
                      .frame = 1,
                      .style = "追込",
                      .change = "別ﾄﾗｯｸ",
                      .type = "D",
                      .popularity = 2,
                      .jockey = "騎手B",
                      .trainer = "調教師X"},
                     {.mark = 3,
                      .finish = 1,
                      .own = false,
                      .odds = 25,
                      .frame = 2,
                      .style = "逃げ",
                      .change = "同距離",
                      .popularity = 1,
                      .jockey = "騎手C"},
                     {.state = U, .frame = 3, .jockey = "騎手A"}}});
}

TEST(Backtest, EveryGroupingInItsOrder) {
    HandResults db;
    AddTwoRaces(db);
    struct Case {
        BacktestGrouping by;
        std::vector<std::pair<std::string, int>> groups;  // key, runs
    };
    // Traced: popularities 1, 2, 3 in the first race and 2, 1 in the second give 2, 2, 1. Frames
    // give the same counts, and the five counted runs split 3 and 2 by year.
    const Case cases[] = {
        {BacktestGrouping::Mark, {{"◎", 2}, {"○", 1}, {"△", 1}, {"無印", 1}}},
        {BacktestGrouping::Type, {{"SS", 1}, {"S", 1}, {"M", 1}, {"D", 1}, {"なし", 1}}},
        {BacktestGrouping::Course, {{CourseName("05"), 3}, {CourseName("06"), 2}}},
        {BacktestGrouping::Month, {{"2010-01", 3}, {"2011-02", 2}}},
        {BacktestGrouping::Popularity, {{"1", 2}, {"2", 2}, {"3", 1}}},
        {BacktestGrouping::Going, {{"良", 3}, {"重", 2}}},
        {BacktestGrouping::Runners, {{"3", 3}, {"9", 2}}},
        {BacktestGrouping::Frame, {{"1", 2}, {"2", 2}, {"3", 1}}},
        {BacktestGrouping::Style, {{"逃げ", 2}, {"先行", 1}, {"差し", 1}, {"追込", 1}}},
        {BacktestGrouping::Change, {{"同距離", 2}, {"短縮", 1}, {"延長", 1}, {"別ﾄﾗｯｸ", 1}}},
        // Most runs first, then by name; the runner without a result is no run of 騎手A's.
        {BacktestGrouping::Jockey, {{"騎手A", 2}, {"騎手B", 2}, {"騎手C", 1}}},
        {BacktestGrouping::Trainer, {{"調教師X", 2}, {"調教師Y", 2}, {"なし", 1}}},
        {BacktestGrouping::Year, {{"2010", 3}, {"2011", 2}}},
    };
    ASSERT_EQ(std::size(cases), AllGroupings().size());
    for (const Case& c : cases) {
        SCOPED_TRACE(GroupingName(c.by));
        BacktestQuery query;
        query.by = c.by;
        const BacktestResult result = RunBacktest(db.Home(), query);
        std::vector<std::pair<std::string, int>> got;
        for (const BacktestGroup& g : result.groups)
            got.emplace_back(g.key, g.winRuns);
        EXPECT_EQ(got, c.groups);
        // In every grouping the U runner is outside the groups but is still reported once as
        // unknown.
        EXPECT_EQ(result.unknown, 1);
        EXPECT_EQ(result.total.winRuns, 5);
        EXPECT_EQ(result.comparisons, static_cast<int>(c.groups.size()));
        EXPECT_EQ(GroupingOf(GroupingName(c.by)), c.by);
    }
}

TEST(Backtest, EveryFilter) {
    HandResults db;
    AddTwoRaces(db);
    struct Case {
        const char* name;
        void (*set)(BacktestQuery&);
        int runs;     // counted runs that pass
        int unknown;  // runners without a result that pass
    };
    // Traced: frame 1 matches one run per race but not the U runner at frame 3. 騎手A matches two
    // runs plus the U runner. Popularity 2 to 3 takes two runs from the first race and one from
    // the second. Field size reads the stored 3 and 9.
    const Case cases[] = {
        {"period", [](BacktestQuery& q) { q.from = "20110101"; }, 2, 1},
        {"course code", [](BacktestQuery& q) { q.course = "05"; }, 3, 0},
        {"course name", [](BacktestQuery& q) { q.course = CourseName("06"); }, 2, 1},
        {"surface", [](BacktestQuery& q) { q.surface = 2; }, 2, 1},
        {"distance", [](BacktestQuery& q) { q.minDistance = 1000, q.maxDistance = 1400; }, 2, 1},
        {"class", [](BacktestQuery& q) { q.raceClass = "500万"; }, 2, 1},
        {"going", [](BacktestQuery& q) { q.going = "重"; }, 2, 1},
        {"field size", [](BacktestQuery& q) { q.minRunners = 4; }, 2, 1},
        {"frame", [](BacktestQuery& q) { q.frame = 1; }, 2, 0},
        {"type", [](BacktestQuery& q) { q.type = "SS"; }, 1, 0},
        {"mark", [](BacktestQuery& q) { q.mark = "△"; }, 1, 0},
        {"style", [](BacktestQuery& q) { q.style = "逃げ"; }, 2, 0},
        {"change", [](BacktestQuery& q) { q.change = "別ﾄﾗｯｸ"; }, 1, 0},
        {"jockey", [](BacktestQuery& q) { q.jockey = "騎手A"; }, 2, 1},
        {"trainer", [](BacktestQuery& q) { q.trainer = "調教師X"; }, 2, 0},
        {"popularity", [](BacktestQuery& q) { q.minPopularity = 2, q.maxPopularity = 3; }, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BacktestQuery query;
        c.set(query);
        const BacktestResult result = RunBacktest(db.Home(), query);
        EXPECT_EQ(result.total.winRuns, c.runs);
        EXPECT_EQ(result.unknown, c.unknown);
    }
    // A winner named only by others: a win, and no place to count.
    BacktestQuery query;
    query.mark = "△";
    const BacktestResult marked = RunBacktest(db.Home(), query);
    ASSERT_EQ(marked.groups.size(), 1U);
    EXPECT_EQ(marked.groups[0].wins, 1);
    EXPECT_EQ(marked.groups[0].finishRuns, 0);
}

TEST(Backtest, QueriesThatCannotBeAnsweredAreRefused) {
    struct Case {
        const char* name;
        void (*set)(BacktestQuery&);
        const char* says;  // a part of the problem; "" for a query that is fine
    };
    // Each refusal is matched by part of its message. The cases whose says is empty (29 February
    // 2012, a course name, 1000万) must produce no problem at all.
    const Case cases[] = {
        {"month 13", [](BacktestQuery& q) { q.from = "20101301"; }, "日付ではありません"},
        {"30 February", [](BacktestQuery& q) { q.from = "20100230"; }, "日付ではありません"},
        {"29 February of a leap year", [](BacktestQuery& q) { q.to = "20120229"; }, ""},
        {"reversed period", [](BacktestQuery& q) { q.from = "20100401", q.to = "20100301"; }, "より後"},
        {"reversed distance", [](BacktestQuery& q) { q.minDistance = 2000, q.maxDistance = 1000; }, "距離"},
        {"reversed popularity", [](BacktestQuery& q) { q.minPopularity = 5, q.maxPopularity = 1; }, "人気"},
        {"reversed field size", [](BacktestQuery& q) { q.minRunners = 16, q.maxRunners = 8; }, "頭数"},
        {"unknown course code", [](BacktestQuery& q) { q.course = "99"; }, "中山"},
        {"local course", [](BacktestQuery& q) { q.course = "大井"; }, "00〜09"},
        {"course name", [](BacktestQuery& q) { q.course = "東京"; }, ""},
        {"unknown class", [](BacktestQuery& q) { q.raceClass = "新馬戦"; }, "未勝利"},
        {"prize class", [](BacktestQuery& q) { q.raceClass = "1000万"; }, ""},
        {"unknown going", [](BacktestQuery& q) { q.going = "悪"; }, "良、稍、重、不"},
        {"frame 9", [](BacktestQuery& q) { q.frame = 9; }, "1〜8"},
        {"unknown style", [](BacktestQuery& q) { q.style = "逃"; }, "逃げ、先行、差し、追込"},
        {"unknown change", [](BacktestQuery& q) { q.change = "同"; }, "同距離"},
        {"unknown type", [](BacktestQuery& q) { q.type = "X"; }, "SS"},
        {"unknown mark", [](BacktestQuery& q) { q.mark = "▲"; }, "無印"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BacktestQuery query;
        c.set(query);
        const std::string problem = BacktestQueryProblem(query);
        if (*c.says == '\0') {
            EXPECT_EQ(problem, "");
            continue;
        }
        EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
        // The backtest itself refuses it before it opens anything.
        EXPECT_THROW(RunBacktest(fs::path("/nonexistent"), query), InputError);
    }
}

}  // namespace
}  // namespace lunavel
