// Results and the backtest on a generated season, against what the generator knows: every finish
// the later days reveal, the counts of known and unknown results, one group's figures recomputed
// from the truth, and the command line's backtest.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli_runner.h"
#include "core/analysis/course_stats.h"
#include "core/betting/bets.h"
#include "core/card/race_analysis.h"
#include "core/data/race_day.h"
#include "core/fileio.h"
#include "core/import/import_archive.h"
#include "core/library/day_library.h"
#include "core/results/backtest.h"
#include "core/results/results_db.h"
#include "core/results/sqlite.h"
#include "killed_writer.h"
#include "season_cache.h"

namespace lunavel {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

const fs::path kCli = LUNAVEL_CLI;

using test::Season;
constexpr int kDays = test::kSeasonDays;

struct TruthRunner {
    int number = 0;
    std::string name;
    std::optional<double> odds;
    int code = 0;
    int finish = 0;
};
struct TruthRace {
    std::string date, course;
    int number = 0;
    std::vector<TruthRunner> runners;
    int going = -1;  // 0 良 … 3 不
};

std::vector<TruthRace> ReadTruth(const fs::path& season) {
    const Json truth = Json::parse(ReadFileBytes(season / "truth.json"));
    std::vector<TruthRace> races;
    for (const Json& day : truth["days"]) {
        for (const Json& race : day["races"]) {
            TruthRace r{day["date"], race["course"], race["raceNumber"], {}, -1};
            if (race["going"].is_string()) r.going = std::stoi(race["going"].get<std::string>());
            for (const Json& runner : race["runners"]) {
                TruthRunner t{runner["number"], runner["name"], std::nullopt, runner["code"], 0};
                if (!runner["odds"].is_null()) t.odds = runner["odds"].get<double>();
                if (!runner["finish"].is_null()) t.finish = runner["finish"];
                r.runners.push_back(t);
            }
            races.push_back(std::move(r));
        }
    }
    return races;
}

// What the later days of the season must reveal of each runner. A horse's next entry carries the
// race as its last run, so a run is told of exactly when the horse is entered again later in the
// season; the winner is told by any runner that ran and is told of (its own 1st place or the
// winner's name in a loser's record), the second by the winner's record.
struct Expected {
    ResultState state = ResultState::Unknown;
    int finish = 0;
    bool own = false;  // the runner's own later record tells its finish
};

std::map<std::pair<std::size_t, int>, Expected> Reveal(const std::vector<TruthRace>& races) {
    std::map<std::string, std::string> lastEntry;  // horse → the date of its last entry
    for (const TruthRace& race : races)
        for (const TruthRunner& r : race.runners)
            lastEntry[r.name] = std::max(lastEntry[r.name], race.date);
    std::map<std::pair<std::size_t, int>, Expected> out;
    for (std::size_t i = 0; i < races.size(); ++i) {
        const TruthRace& race = races[i];
        const auto told = [&](const TruthRunner& r) { return lastEntry[r.name] > race.date; };
        bool winnerKnown = false;
        bool secondKnown = false;
        for (const TruthRunner& r : race.runners) {
            if (!told(r)) continue;
            if (r.code == 0 || (r.code >= 31 && r.code <= 33)) winnerKnown = true;
            if (r.code == 0 && r.finish == 1) secondKnown = true;
        }
        for (const TruthRunner& r : race.runners) {
            Expected e;
            if (told(r)) {
                e = {ResultState::Finish, r.code != 0 ? r.code : r.finish, true};
            } else if (winnerKnown && r.code == 0 && r.finish == 1) {
                e = {ResultState::Finish, 1};
            } else if (secondKnown && r.code == 0 && r.finish == 2) {
                e = {ResultState::Finish, 2};
            } else if (winnerKnown) {
                e.state = ResultState::WinOnly;
            }
            out[{i, r.number}] = e;
        }
    }
    return out;
}

using test::CliRun;

// Runs the program with `args` as shell words; stderr is dropped.
CliRun Cli(const fs::path& home, const std::string& args) {
    return test::RunShell(test::CliCommand(kCli.string(), home.string(), {}) + " " + args + " 2>/dev/null");
}

class SeasonResults : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(Season().empty()) << "the season generator failed";
        truth_ = ReadTruth(Season());
        home_ = fs::temp_directory_path() / ("lunavel-season-" + std::to_string(::getpid()));
        fs::remove_all(home_);
        // Oldest first, as a user imports them.
        for (const fs::path& archive : Archives()) {
            RaceDay day;
            ASSERT_TRUE(ImportArchive(archive, home_, day).loaded) << archive;
        }
        const ResultsUpdate update = UpdateResults(home_);
        ASSERT_EQ(update.added, kDays);
        ASSERT_TRUE(update.skipped.empty());
    }
    void TearDown() override { fs::remove_all(home_); }

    std::vector<fs::path> Archives() const {
        std::vector<fs::path> archives;
        for (const fs::directory_entry& e : fs::directory_iterator(Season()))
            if (e.path().filename().string().starts_with("hb")) archives.push_back(e.path());
        std::sort(archives.begin(), archives.end());
        return archives;
    }

    std::vector<TruthRace> truth_;
    fs::path home_;
};

TEST_F(SeasonResults, EveryRevealedFinishIsTheGenerators) {
    const auto expected = Reveal(truth_);
    std::map<ResultState, int> counts, expectedCounts;
    for (std::size_t i = 0; i < truth_.size(); ++i) {
        const TruthRace& race = truth_[i];
        const auto results = FindRaceResults(home_, race.date, race.course, race.number);
        ASSERT_TRUE(results.has_value()) << race.date << " " << race.course << " " << race.number;
        EXPECT_TRUE(results->problems.empty()) << results->problems.front();
        ASSERT_EQ(results->runners.size(), race.runners.size());
        for (const RunnerResult& r : results->runners) {
            const TruthRunner& t = race.runners[static_cast<std::size_t>(r.horse - 1)];
            ASSERT_EQ(r.name, t.name);
            const Expected& e = expected.at({i, r.horse});
            SCOPED_TRACE(race.date + " " + race.course + " " + std::to_string(race.number) + "R " + t.name);
            EXPECT_EQ(static_cast<int>(r.state), static_cast<int>(e.state));
            if (r.state == ResultState::Finish) {
                EXPECT_EQ(r.finish, t.code != 0 ? t.code : t.finish);
                EXPECT_EQ(r.won, t.code == 0 && t.finish == 1);
            }
            if (r.state == ResultState::WinOnly) {
                EXPECT_FALSE(t.code == 0 && t.finish == 1);
            }
            ++counts[r.state];
            ++expectedCounts[e.state];
        }
    }
    EXPECT_EQ(counts, expectedCounts);
    // The season is long enough that each kind occurs.
    EXPECT_GT(counts[ResultState::Finish], 0);
    EXPECT_GT(counts[ResultState::WinOnly], 0);
    EXPECT_GT(counts[ResultState::Unknown], 0);
}

// A race's going is what its runners' later records say: every race with a run told of has it.
TEST_F(SeasonResults, GoingFromTheLaterRecordsIsTheGenerators) {
    const auto expected = Reveal(truth_);
    std::map<std::tuple<int, std::string, int>, std::optional<int>> stored;
    {
        sqlite::Database db(ResultsDatabasePath(home_), sqlite::Database::Mode::ReadOnly);
        sqlite::Statement st(db, "SELECT date, course, number, going FROM race");
        while (st.Step())
            stored[{st.Int(0), st.Text(1), st.Int(2)}] =
                st.IsNull(3) ? std::nullopt : std::optional(st.Int(3));
    }
    int known = 0;
    for (std::size_t i = 0; i < truth_.size(); ++i) {
        const TruthRace& race = truth_[i];
        SCOPED_TRACE(race.date + " " + race.course + " " + std::to_string(race.number));
        const std::optional<int> going = stored.at({std::stoi(race.date), race.course, race.number});
        const bool told = std::any_of(race.runners.begin(), race.runners.end(), [&](const TruthRunner& r) {
            return expected.at({i, r.number}).own;
        });
        EXPECT_EQ(going.has_value(), told);
        if (!going) continue;
        EXPECT_EQ(*going, race.going);
        ++known;
    }
    EXPECT_GT(known, 0);
}

TEST_F(SeasonResults, BacktestOfOneMarkRecomputedFromTheTruth) {
    const auto expected = Reveal(truth_);
    BacktestGroup want;
    long long paid = 0;
    int unknown = 0;
    for (std::size_t i = 0; i < truth_.size(); ++i) {
        const TruthRace& race = truth_[i];
        const auto results = FindRaceResults(home_, race.date, race.course, race.number);
        ASSERT_TRUE(results.has_value());
        for (const RunnerResult& r : results->runners) {
            const TruthRunner& t = race.runners[static_cast<std::size_t>(r.horse - 1)];
            const Expected& e = expected.at({i, r.horse});
            if (e.state == ResultState::Unknown) {
                ++unknown;
                continue;
            }
            // A scratch is no run when a later record says so; one no later day tells of is, for
            // all anyone can see, a runner that did not win.
            if (r.markOrder != 1 || (e.state == ResultState::Finish && (t.code == 34 || t.code == 35)))
                continue;
            const bool won = t.code == 0 && t.finish == 1;
            ++want.winRuns;
            want.wins += won ? 1 : 0;
            // Places only from the runner's own record: the winner and second named by others
            // would be over-represented.
            if (e.own) {
                ++want.finishRuns;
                want.top1 += t.code == 0 && t.finish == 1 ? 1 : 0;
                want.top2 += t.code == 0 && t.finish <= 2 ? 1 : 0;
                want.top3 += t.code == 0 && t.finish <= 3 ? 1 : 0;
            }
            if (!t.odds) {
                ++want.noOdds;
                continue;
            }
            ++want.returnRuns;
            if (won) paid += std::llround(*t.odds * 10) * 10;
        }
    }
    const BacktestResult result = RunBacktest(home_, {});
    ASSERT_EQ(result.groups.size(), 4U);
    const BacktestGroup& got = result.groups[0];
    EXPECT_EQ(got.key, "◎");
    EXPECT_EQ(got.winRuns, want.winRuns);
    EXPECT_EQ(got.wins, want.wins);
    EXPECT_EQ(got.finishRuns, want.finishRuns);
    EXPECT_EQ(got.top1, want.top1);
    EXPECT_EQ(got.top2, want.top2);
    EXPECT_EQ(got.top3, want.top3);
    EXPECT_EQ(got.returnRuns, want.returnRuns);
    EXPECT_EQ(got.noOdds, want.noOdds);
    EXPECT_NEAR(got.returnPct, 100.0 * static_cast<double>(paid) / (want.returnRuns * 100.0), 1e-9);
    EXPECT_LE(got.returnCI.lo, got.returnPct);
    EXPECT_GE(got.returnCI.hi, got.returnPct);
    EXPECT_EQ(result.unknown, unknown);
    EXPECT_GT(want.wins, 0);
    // The same query gives the same interval: the resampling has a fixed start.
    const BacktestResult again = RunBacktest(home_, {});
    EXPECT_EQ(again.groups[0].returnCI.lo, got.returnCI.lo);
    EXPECT_EQ(again.groups[0].returnCI.hi, got.returnCI.hi);
    // The traced group's last point is the group's whole return.
    ASSERT_FALSE(result.series.empty());
    EXPECT_EQ(result.seriesKey, "◎");
    EXPECT_EQ(result.series.back().staked, want.returnRuns * 100LL);
    EXPECT_EQ(result.series.back().paid, paid);
}

// Every mark's win and top-3 rates lie within their intervals of the true rates over the group's
// counted runs: the places rest only on runs whose own record tells them, so the winners and
// seconds that others' records name do not crowd the known finishes.
TEST_F(SeasonResults, RatesWithinTheirIntervalsOfTheTruth) {
    const auto expected = Reveal(truth_);
    struct Truth {
        int runs = 0, wins = 0, top3 = 0;
    };
    std::map<std::string, Truth> truth;
    for (std::size_t i = 0; i < truth_.size(); ++i) {
        const TruthRace& race = truth_[i];
        const auto results = FindRaceResults(home_, race.date, race.course, race.number);
        ASSERT_TRUE(results.has_value());
        for (const RunnerResult& r : results->runners) {
            const TruthRunner& t = race.runners[static_cast<std::size_t>(r.horse - 1)];
            const Expected& e = expected.at({i, r.horse});
            // A scratch no later record tells of counts as a run that did not win, as the program
            // sees it.
            if (e.state == ResultState::Unknown ||
                (e.state == ResultState::Finish && (t.code == 34 || t.code == 35)))
                continue;
            const std::string key = r.markOrder == 1   ? "◎"
                                    : r.markOrder == 2 ? "○"
                                    : r.markOrder <= 6 ? "△"
                                                       : "無印";
            Truth& g = truth[key];
            ++g.runs;
            g.wins += t.code == 0 && t.finish == 1 ? 1 : 0;
            g.top3 += t.code == 0 && t.finish <= 3 ? 1 : 0;
        }
    }
    const BacktestResult result = RunBacktest(home_, {});
    ASSERT_EQ(result.groups.size(), 4U);
    EXPECT_EQ(result.comparisons, 4);
    EXPECT_DOUBLE_EQ(result.intervalLevel, 98.75);
    for (const BacktestGroup& g : result.groups) {
        SCOPED_TRACE(g.key);
        const Truth& t = truth.at(g.key);
        ASSERT_EQ(g.winRuns, t.runs);
        const double winRate = 100.0 * t.wins / t.runs;
        const double top3Rate = 100.0 * t.top3 / t.runs;
        EXPECT_LE(g.winRateCI.lo, winRate);
        EXPECT_GE(g.winRateCI.hi, winRate);
        EXPECT_LE(g.top3RateCI.lo, top3Rate) << g.top3Rate;
        EXPECT_GE(g.top3RateCI.hi, top3Rate) << g.top3Rate;
        EXPECT_LT(g.finishRuns, g.winRuns);
    }
}

// The proposed tickets' hits, from the program's own analysis of each stored race and the truth's
// first three, over the races whose first three the later days reveal.
TEST_F(SeasonResults, TicketHitsRecomputedFromTheTruth) {
    const auto expected = Reveal(truth_);
    BacktestResult want;
    std::map<std::string, RaceDay> days;
    const auto folders = StatisticsFolders(home_);
    for (std::size_t i = 0; i < truth_.size(); ++i) {
        const TruthRace& race = truth_[i];
        if (!days.contains(race.date)) LoadStoredDay(home_, race.date, days[race.date]);
        const RaceDay& day = days[race.date];
        int index = -1;
        for (int r = 0; r < day.RaceCount; ++r) {
            const std::string& line = day.Den1Line[static_cast<std::size_t>(r)];
            if (line.substr(0, 2) == race.course && std::stoi(line.substr(10, 2)) == race.number) index = r;
        }
        ASSERT_GE(index, 0);
        const RaceAnalysis a = AnalyseRace(day, index, folders, {}, std::chrono::system_clock::now());
        if (!a.HasMarks()) continue;
        int first[3] = {0, 0, 0};
        bool known = true;
        for (const TruthRunner& t : race.runners) {
            if (t.code != 0 || t.finish > 3) continue;
            first[t.finish - 1] = t.number;
            const Expected& e = expected.at({i, t.number});
            known = known && e.state == ResultState::Finish;
        }
        if (!known || first[2] == 0) continue;
        ++want.ticketRaces;
        const auto has = [](const std::vector<std::string>& list, const std::string& ticket) {
            return std::find(list.begin(), list.end(), ticket) != list.end();
        };
        const auto two = [](int n) { return TwoDigits(n); };
        const int a1 = first[0], b1 = first[1], c1 = first[2];
        ++want.quinella.races;
        want.quinella.hits +=
            has(a.tickets.QuinellaTickets, two(std::min(a1, b1)) + two(std::max(a1, b1)) + "00");
        ++want.exacta.races;
        want.exacta.hits += has(a.tickets.ExactaTickets, two(a1) + two(b1) + "00");
        if (IsTrifectaRace(a.raceNumber)) {
            ++want.trifecta.races;
            want.trifecta.hits += has(a.tickets.TrifectaTickets, two(a1) + two(b1) + two(c1));
        } else {
            int s3[3] = {a1, b1, c1};
            std::sort(s3, s3 + 3);
            ++want.trio.races;
            want.trio.hits += has(a.tickets.TrioTickets, two(s3[0]) + two(s3[1]) + two(s3[2]));
        }
    }
    const BacktestResult got = RunBacktest(home_, {});
    EXPECT_EQ(got.ticketRaces, want.ticketRaces);
    const std::pair<const TicketHits*, const TicketHits*> kinds[] = {{&got.quinella, &want.quinella},
                                                                     {&got.exacta, &want.exacta},
                                                                     {&got.trio, &want.trio},
                                                                     {&got.trifecta, &want.trifecta}};
    for (const auto& [g, w] : kinds) {
        EXPECT_EQ(g->races, w->races);
        EXPECT_EQ(g->hits, w->hits);
    }
    EXPECT_GT(want.quinella.hits, 0);
    EXPECT_GT(want.trifecta.races, 0);  // races 9 and 10 propose 3連単
}

TEST_F(SeasonResults, CommandLineBacktestByMark) {
    const CliRun text = Cli(home_, "backtest --by mark");
    ASSERT_EQ(text.status, 0);
    std::istringstream lines(text.out);
    std::string line;
    std::vector<std::vector<std::string>> rows;
    while (std::getline(lines, line)) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        for (std::string cell; std::getline(fields, cell, '\t');)
            cells.push_back(cell);
        rows.push_back(cells);
    }
    ASSERT_GE(rows.size(), 8U);
    EXPECT_EQ(rows[0][0], "key");
    EXPECT_EQ(rows[0].size(), 19U);
    const BacktestResult core = RunBacktest(home_, {});
    const char* keys[] = {"◎", "○", "△", "無印", "全体"};
    for (std::size_t i = 0; i < 5; ++i) {
        const BacktestGroup& g = i < 4 ? core.groups[i] : core.total;
        ASSERT_EQ(rows[i + 1].size(), 19U) << line;
        EXPECT_EQ(rows[i + 1][0], keys[i]);
        EXPECT_EQ(rows[i + 1][1], std::to_string(g.winRuns));
        EXPECT_EQ(rows[i + 1][2], std::to_string(g.wins));
        EXPECT_EQ(rows[i + 1][6], std::to_string(g.top1));
        EXPECT_EQ(rows[i + 1][15], std::to_string(g.longestLosingStreak));
        EXPECT_EQ(rows[i + 1][16], std::to_string(g.maxDrawdown));
    }
    EXPECT_EQ(rows[6][0], "unknown");
    EXPECT_EQ(rows[7], (std::vector<std::string>{"comparisons", "4", "98.75"}));

    const CliRun json = Cli(home_, "backtest --by mark --json --from 20100101 --mark ◎");
    ASSERT_EQ(json.status, 0);
    const Json doc = Json::parse(json.out);
    EXPECT_EQ(doc["version"], 2);
    EXPECT_EQ(doc["by"], "mark");
    EXPECT_EQ(doc["from"], "20100101");
    EXPECT_EQ(doc["filters"]["mark"], "◎");
    ASSERT_EQ(doc["groups"].size(), 1U);
    EXPECT_EQ(doc["groups"][0]["key"], "◎");
    EXPECT_EQ(doc["groups"][0]["winRuns"], core.groups[0].winRuns);
    EXPECT_EQ(doc["groups"][0]["winRateCI"].size(), 2U);
    EXPECT_EQ(doc["comparisons"], 1);
    EXPECT_EQ(doc["intervalLevel"], 95.0);
    EXPECT_EQ(doc["total"]["winRuns"], doc["groups"][0]["winRuns"]);
    EXPECT_TRUE(doc["groups"][0]["maxDrawdown"].is_number_integer());
    EXPECT_TRUE(doc["groups"][0]["returnWithoutBest"].is_number());
    EXPECT_GT(doc["ticketRaces"].get<int>(), 0);
    EXPECT_EQ(doc["ticketHits"]["馬連"]["races"], doc["ticketRaces"]);
    EXPECT_NEAR(doc["ticketHits"]["馬連"]["rate"].get<double>(),
                100.0 * doc["ticketHits"]["馬連"]["hits"].get<double>() / doc["ticketRaces"].get<double>(),
                1e-9);

    // results R of a day: one line per runner.
    const TruthRace& first = truth_.front();
    const CliRun results = Cli(home_, "--day " + first.date + " results 0");
    ASSERT_EQ(results.status, 0);
    EXPECT_EQ(static_cast<std::size_t>(std::count(results.out.begin(), results.out.end(), '\n')),
              first.runners.size());
    EXPECT_NE(results.out.find(first.runners[0].name), std::string::npos);
}

}  // namespace
}  // namespace lunavel

namespace lunavel {
namespace {

const fs::path kSample = LUNAVEL_SAMPLE_DIR;

// The commands on the sample days: a file that is no results database is refused until a rebuild
// is forced, and forget keeps the database in step.
TEST(ResultsCommands, ForeignFileRefusedUntilForcedAndForgetFollows) {
    const fs::path home = fs::temp_directory_path() / ("lunavel-results-cli-" + std::to_string(::getpid()));
    fs::remove_all(home);
    ASSERT_EQ(Cli(home, "import '" + (kSample / "hb090606.lzh").string() + "'").status, 0);
    ASSERT_EQ(Cli(home, "import '" + (kSample / "hb090607.lzh").string() + "'").status, 0);
    const fs::path file = ResultsDatabasePath(home);
    WriteFileAtomic(file, "my notes\n");
    EXPECT_EQ(Cli(home, "backtest").status, 1);
    EXPECT_EQ(Cli(home, "results 0").status, 1);
    EXPECT_EQ(Cli(home, "results rebuild").status, 1);
    EXPECT_EQ(ReadFileBytes(file), "my notes\n");
    const CliRun rebuilt = Cli(home, "results rebuild --force");
    EXPECT_EQ(rebuilt.status, 0);
    EXPECT_EQ(rebuilt.out, "成績データベースを作り直しました: 2 日\n");
    EXPECT_TRUE(FindRaceResults(home, "20090606", "04", 1).has_value());

    EXPECT_EQ(Cli(home, "forget 20090606").status, 0);
    EXPECT_FALSE(FindRaceResults(home, "20090606", "04", 1).has_value());
    // The current day's race: one line per runner, nothing known yet.
    const CliRun race = Cli(home, "results 0");
    ASSERT_EQ(race.status, 0);
    EXPECT_GT(race.out.size(), 0U);
    for (std::size_t at = race.out.find('\n'); at != std::string::npos; at = race.out.find('\n', at + 1))
        EXPECT_EQ(race.out[at - 1], '?');
    EXPECT_EQ(Cli(home, "results rebuild --day 20090607").status, 2);
    // Two programs writing the database at once take turns on the data folder: both finish, and the
    // database holds the day once.
    const std::string command = test::CliCommand(kCli.string(), home.string(), {});
    FILE* first = test::StartShell(command + " results rebuild 2>&1");
    FILE* second = test::StartShell(command + " backtest 2>&1");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(test::FinishShell(first).status, 0);
    EXPECT_EQ(test::FinishShell(second).status, 0);
    const auto again = FindRaceResults(home, "20090607", "04", 1);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->dayKey, "20090607-01-04");
    sqlite::Database db(file, sqlite::Database::Mode::ReadOnly);
    sqlite::Statement days(db, "SELECT count(*) FROM day");
    ASSERT_TRUE(days.Step());
    EXPECT_EQ(days.Int(0), 1);
    EXPECT_EQ(Cli(home, "backtest --surface 砂").status, 2);
    fs::remove_all(home);
}

// An update killed mid-write, then a rebuild: the backtest gives what it gave before, and the file
// is sound. A damaged file of ours is built again at its next use, with the notice on stderr.
// A filter the backtest cannot answer is bad usage, said before anything is read or made; the
// message names what is accepted.
TEST(ResultsCommands, BadBacktestFiltersAreUsageErrors) {
    const fs::path home = fs::temp_directory_path() / ("lunavel-bad-filters-" + std::to_string(::getpid()));
    fs::remove_all(home);
    struct Case {
        const char* args;
        const char* says;  // a part of stderr
    };
    const Case cases[] = {
        {"--from 20101301", "日付ではありません"},
        {"--from 20100230", "日付ではありません"},
        {"--from 20100401 --to 20100301", "より後"},
        {"--distance 2000-1000", "距離の下限"},
        {"--popularity 5-1", "人気の下限"},
        {"--course 99", "使えるのは"},
        {"--class 新馬戦", "未勝利"},
        {"--going 悪", "良、稍、重、不"},
        {"--frame 9", "1〜8"},
        {"--by weekday", "jockey"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const fs::path err = home.string() + ".err";
        const CliRun run = test::RunShell(test::CliCommand(kCli.string(), home.string(), {}) + " backtest " +
                                          c.args + " 2>'" + err.string() + "'");
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(ReadFileBytes(err).find(c.says), std::string::npos) << ReadFileBytes(err);
        fs::remove(err);
    }
    EXPECT_FALSE(fs::exists(home));
}

TEST(ResultsCommands, RebuildAfterAKilledWriteAndADamagedFile) {
    const fs::path home = fs::temp_directory_path() / ("lunavel-results-kill-" + std::to_string(::getpid()));
    fs::remove_all(home);
    ASSERT_EQ(Cli(home, "import '" + (kSample / "hb090606.lzh").string() + "'").status, 0);
    ASSERT_EQ(Cli(home, "import '" + (kSample / "hb090607.lzh").string() + "'").status, 0);
    const CliRun before = Cli(home, "backtest --by type");
    ASSERT_EQ(before.status, 0);
    const fs::path file = ResultsDatabasePath(home);
    const auto integrity = [&] {
        sqlite::Database db(file, sqlite::Database::Mode::ReadOnly);
        sqlite::Statement st(db, "PRAGMA integrity_check");
        return st.Step() ? st.Text(0) : std::string();
    };
    for (const char* rebuild : {"results rebuild --force", "results rebuild"}) {
        SCOPED_TRACE(rebuild);
        lunavel::test::KillResultsWriter(file);
        const CliRun rebuilt = Cli(home, rebuild);
        EXPECT_EQ(rebuilt.status, 0);
        EXPECT_EQ(rebuilt.out, "成績データベースを作り直しました: 2 日\n");
        EXPECT_FALSE(EntryExists(file.string() + "-journal"));
        EXPECT_EQ(integrity(), "ok");
        EXPECT_EQ(Cli(home, "backtest --by type").out, before.out);
    }

    std::string bytes = ReadFileBytes(file);
    ASSERT_GT(bytes.size(), 8192u);
    std::fill(bytes.begin() + 4096, bytes.end(), '\xA5');
    WriteFileAtomic(file, bytes);
    const CliRun damaged =
        test::RunShell(test::CliCommand(kCli.string(), home.string(), {}) + " backtest --by type 2>&1");
    EXPECT_EQ(damaged.status, 0);
    EXPECT_EQ(damaged.out,
              "成績データベースが壊れていたため、保存された開催日から作り直しました。\n" + before.out);
    EXPECT_EQ(integrity(), "ok");
    fs::remove_all(home);
}

}  // namespace
}  // namespace lunavel
