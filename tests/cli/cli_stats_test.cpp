// Statistics sets on a generated season: every cell's runs counted again from the stored days, the
// results and the programme's own patterns, and its win figure held against the generator's true
// win chances; the command line's stats, --stats and the backtest with a set.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli_runner.h"
#include "core/data/race_day.h"
#include "core/fileio.h"
#include "core/import/import_archive.h"
#include "core/library/day_library.h"
#include "core/results/backtest.h"
#include "core/results/results_db.h"
#include "core/results/sqlite.h"
#include "core/statsets/stats_sets.h"
#include "core/text/codes.h"
#include "core/text/divide.h"
#include "core/text/strings.h"
#include "season_cache.h"

namespace lunavel {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

const fs::path kCli = LUNAVEL_CLI;

using test::Season;
constexpr int kDays = test::kSeasonDays;

using test::CliRun;

// Runs the program with `args` as shell words; stderr goes with stdout.
CliRun Cli(const fs::path& home, const std::string& args) {
    return test::RunShell(test::CliCommand(kCli.string(), home.string(), {}) + " " + args + " 2>&1");
}

class SeasonStats : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A larger season already imported (the benchmarks' cache: archives/truth.json beside
        // statsets-library/) can be named to check cells of 200 runs and more, which the small
        // season seldom has; its library is used in place and only the sets made here are removed.
        if (const char* big = std::getenv("LUNAVEL_STATS_TRUTH_SEASON"); big != nullptr && *big != '\0') {
            external_ = true;
            home_ = fs::path(big) / "statsets-library";
            truth_ = fs::path(big) / "archives" / "truth.json";
            UpdateResults(home_);
            return;
        }
        ASSERT_FALSE(Season().empty()) << "the season generator failed";
        truth_ = Season() / "truth.json";
        home_ = fs::temp_directory_path() / ("lunavel-statsets-" + std::to_string(::getpid()));
        fs::remove_all(home_);
        std::vector<fs::path> archives;
        for (const fs::directory_entry& e : fs::directory_iterator(Season()))
            if (e.path().filename().string().starts_with("hb")) archives.push_back(e.path());
        std::sort(archives.begin(), archives.end());
        for (const fs::path& archive : archives) {
            RaceDay day;
            ASSERT_TRUE(ImportArchive(archive, home_, day).loaded) << archive;
        }
        ASSERT_EQ(UpdateResults(home_).added, kDays);
    }
    static void TearDownTestSuite() {
        if (!external_) {
            fs::remove_all(home_);
            return;
        }
        for (const char* set : {"S1", "S2", "R1", "R2"})
            fs::remove_all(StatsSetsFolder(home_) / set);
    }

    static fs::path home_;
    static fs::path truth_;
    static bool external_;
};
fs::path SeasonStats::home_;
fs::path SeasonStats::truth_;
bool SeasonStats::external_ = false;

// What the truth says of a cell: runs, expected wins and their variance.
struct Expect {
    int runs = 0;
    double p = 0.0;
    double var = 0.0;
};

TEST_F(SeasonStats, CellsCountedAgainAndWithinTheTruth) {
    const CliRun build = Cli(home_, "stats build S1 --force");
    ASSERT_EQ(build.status, 0) << build.out;
    EXPECT_NE(build.out.find("30走以上の欄"), std::string::npos) << build.out;

    // The true win chance of every runner.
    std::map<std::tuple<std::string, std::string, int, int>, double> chance;
    const Json truth = Json::parse(ReadFileBytes(truth_, std::uintmax_t{1} << 30));
    for (const Json& day : truth["days"])
        for (const Json& race : day["races"])
            for (const Json& r : race["runners"])
                chance[{day["date"], race["course"], race["raceNumber"], r["number"]}] =
                    r["winProbability"].is_null() ? 0.0 : r["winProbability"].get<double>();

    // The file of every race from the stored days as the program loads them.
    std::map<std::tuple<std::string, std::string, int>, std::string> fileOf;
    for (const StoredDay& stored : ListDays(home_)) {
        RaceDay day;
        LoadStoredDay(home_, stored, day);
        for (int r = 0; r < day.RaceCount; ++r) {
            const RaceHeader& h = day.Races[static_cast<std::size_t>(r)];
            const std::string code = CourseCodeOf(h.RaceCourse);
            const std::string kind = h.RaceSurface == "芝"   ? (h.RaceCourseSide == "外" ? "SO" : "S")
                                     : h.RaceSurface == "ダ" ? "D"
                                                             : "";
            if (code.empty() || kind.empty()) continue;
            fileOf[{stored.date, code, StrToIntDef0(h.RaceNumber)}] = code + kind + h.RaceDistance + ".dat";
        }
    }

    // Every run with its cell, from the database's patterns and results.
    const char* const styles[] = {"逃げ", "先行", "差し", "追込"};
    const char* const changes[] = {"同距離", "短縮", "延長", "別ﾄﾗｯｸ"};
    std::map<std::tuple<std::string, int, int>, Expect> cells;  // file, line, field group (0-4)
    {
        sqlite::Database db(ResultsDatabasePath(home_), sqlite::Database::Mode::ReadOnly);
        sqlite::Statement st(db,
                             "SELECT ra.id, ra.date, ra.course, ra.number, r.number, r.style, r.change, "
                             "r.state, r.finish FROM runner r JOIN race ra ON ra.id = r.race ORDER BY ra.id");
        struct Row {
            std::string date, course;
            int race, horse;
            std::string style, change;
            int state, finish;
        };
        std::map<std::int64_t, std::vector<Row>> races;
        while (st.Step())
            races[st.Int64(0)].push_back({std::to_string(st.Int(1)), st.Text(2), st.Int(3), st.Int(4),
                                          st.Text(5), st.Text(6), st.Int(7), st.Int(8)});
        for (const auto& [id, rows] : races) {
            const auto file = fileOf.find({rows[0].date, rows[0].course, rows[0].race});
            if (file == fileOf.end()) continue;
            const auto nige =
                std::count_if(rows.begin(), rows.end(), [](const Row& r) { return r.style == "逃げ"; });
            for (const Row& r : rows) {
                const auto row =
                    std::find(std::begin(styles), std::end(styles), r.style) - std::begin(styles);
                const auto col =
                    std::find(std::begin(changes), std::end(changes), r.change) - std::begin(changes);
                if (row == 4 || col == 4 || r.state == static_cast<int>(ResultState::Unknown)) continue;
                if (r.state == static_cast<int>(ResultState::Finish) && r.finish >= 34) continue;
                const double p = chance.at({r.date, r.course, r.race, r.horse});
                const int line = static_cast<int>((nige < 3 ? 0 : 4) + row);
                for (const int group : {static_cast<int>(col), col < 3 ? 4 : -1}) {
                    if (group < 0) continue;
                    Expect& e = cells[{file->second, line, group}];
                    ++e.runs;
                    e.p += p;
                    e.var += p * (1.0 - p);
                }
            }
        }
    }

    int checked = 0, outside = 0, checked200 = 0, outside200 = 0, files = 0;
    for (const auto& entry : fs::directory_iterator(StatsSetsFolder(home_) / "S1")) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(".dat")) continue;
        ++files;
        const std::vector<std::string> lines = ReadStatsFileLines(home_, "S1", name);
        for (int l = 0; l < 8; ++l) {
            const TDivide fields(lines[static_cast<std::size_t>(l)], ',');
            ASSERT_EQ(fields.Count(), 18) << name;
            for (int g = 0; g < 5; ++g) {
                // The file holds points: the win rate in percent is the figure times two.
                const double win =
                    std::stod(fields.GetItems()[static_cast<std::size_t>(3 * g)]) * kWinPercentPerPoint;
                const int runs = std::stoi(fields.GetItems()[static_cast<std::size_t>(3 * g + 2)]);
                const auto it = cells.find({name, l, g});
                const Expect e = it == cells.end() ? Expect{} : it->second;
                ASSERT_EQ(runs, e.runs) << name << " line " << l + 1 << " group " << g;
                if (runs < 30) continue;
                // The 95% interval of the wins the true chances give, widened by the rounding of a
                // figure at one decimal.
                const double half = 1.959963984540054 * std::sqrt(e.var);
                const double rounding = 0.05 * kWinPercentPerPoint;
                const double lo = 100.0 * (e.p - half) / runs - rounding;
                const double hi = 100.0 * (e.p + half) / runs + rounding;
                const bool in = win >= lo && win <= hi;
                ++checked;
                outside += in ? 0 : 1;
                if (runs >= 200) {
                    ++checked200;
                    outside200 += in ? 0 : 1;
                }
            }
        }
    }
    // Every cell of the truth has its file.
    std::map<std::string, int> truthFiles;
    for (const auto& [key, e] : cells)
        truthFiles[std::get<0>(key)] += e.runs;
    EXPECT_EQ(files, static_cast<int>(truthFiles.size()));
    ASSERT_GT(checked, 20);
    // About one cell in twenty misses its 95% interval by chance; many more means wrong figures.
    const auto bound = [](int n) {
        return static_cast<int>(0.05 * n + 2.0 * std::sqrt(0.05 * 0.95 * n) + 1.0);
    };
    EXPECT_LE(outside, bound(checked)) << outside << " of " << checked << " cells of 30 runs or more";
    EXPECT_LE(outside200, bound(checked200))
        << outside200 << " of " << checked200 << " cells of 200 runs or more";
    std::cout << "cells checked: " << checked << " (" << outside
              << " outside), of 200 runs or more: " << checked200 << " (" << outside200 << " outside)\n";
}

// The statistics set's cells and the backtest count the same runs: one rule of a counted run, read
// by both. Each style and change summed over every file of a set of the whole season equals the
// backtest of that style by change, over turf and dirt (the files' surfaces).
TEST_F(SeasonStats, SetCellsAndBacktestCountTheSameRuns) {
    StatsSetSummary summary;
    const std::vector<StatsFile> files = ComputeStatsFiles(home_, {}, summary, {});
    ASSERT_FALSE(files.empty());
    for (std::size_t row = 0; row < 4; ++row) {
        StatsCell fromSet[4];
        for (const StatsFile& file : files)
            for (const std::size_t line : {row, row + 4})
                for (std::size_t c = 0; c < 4; ++c) {
                    const StatsCell& cell = file.lines[line][c];
                    fromSet[c].runs += cell.runs;
                    fromSet[c].wins += cell.wins;
                    fromSet[c].returnRuns += cell.returnRuns;
                    fromSet[c].paid += cell.paid;
                }
        StatsCell fromBacktest[4];
        for (const int surface : {1, 2}) {
            BacktestQuery query;
            query.style = std::string(kStyleKeys[row]);
            query.surface = surface;
            query.by = BacktestGrouping::Change;
            for (const BacktestGroup& g : RunBacktest(home_, query).groups) {
                const auto c = static_cast<std::size_t>(
                    std::find(std::begin(kChangeKeys), std::end(kChangeKeys), g.key) - std::begin(kChangeKeys));
                if (c == 4) continue;
                fromBacktest[c].runs += g.winRuns;
                fromBacktest[c].wins += g.wins;
                fromBacktest[c].returnRuns += g.returnRuns;
                fromBacktest[c].paid += std::llround(g.returnPct * g.returnRuns);
            }
        }
        for (std::size_t c = 0; c < 4; ++c) {
            SCOPED_TRACE(std::string(kStyleKeys[row]) + " " + std::string(kChangeKeys[c]));
            EXPECT_EQ(fromSet[c].runs, fromBacktest[c].runs);
            EXPECT_EQ(fromSet[c].wins, fromBacktest[c].wins);
            EXPECT_EQ(fromSet[c].returnRuns, fromBacktest[c].returnRuns);
            EXPECT_EQ(fromSet[c].paid, fromBacktest[c].paid);
        }
        EXPECT_GT(fromSet[0].runs, 0);
    }
}

TEST_F(SeasonStats, CommandLine) {
    ASSERT_EQ(Cli(home_, "stats build S2 --force --to 20100301").status, 0);
    // An existing name is refused without --force, and so are names that lead elsewhere.
    const CliRun again = Cli(home_, "stats build S2");
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.out.find("--force"), std::string::npos) << again.out;
    EXPECT_EQ(Cli(home_, "stats build S2 --force --to 20100301").status, 0);
    for (const char* bad : {"'../x'", "'a/b'", "..", "'.x'", "'a\u202Eb'", "'a\xff'"})
        EXPECT_EQ(Cli(home_, std::string("stats build ") + bad).status, 1) << bad;
    EXPECT_FALSE(fs::exists(home_ / "x"));

    const CliRun list = Cli(home_, "stats list");
    ASSERT_EQ(list.status, 0);
    EXPECT_NE(list.out.find("S2\t20100109\t"), std::string::npos) << list.out;

    const std::string file =
        fs::directory_iterator(StatsSetsFolder(home_) / "S2")->path().filename().string();
    const CliRun show = Cli(home_, "stats show S2 " + (file.ends_with(".dat") ? file : std::string("x.dat")));
    if (file.ends_with(".dat")) {
        ASSERT_EQ(show.status, 0) << show.out;
        EXPECT_EQ(std::count(show.out.begin(), show.out.end(), '\n'), 9);
        EXPECT_EQ(std::count(show.out.begin(), show.out.end(), '\t'), 9 * 19);
    }
    EXPECT_EQ(Cli(home_, "stats show S2 ../S2/summary.txt").status, 1);

    // A race shown with the set: its points differ from the bundled ones somewhere in the day.
    EXPECT_EQ(Cli(home_, "--stats nosuch show 0").status, 1);
    const std::string day = "--day 20100306";
    bool differs = false;
    for (int r = 0; r < 20 && !differs; ++r) {
        const CliRun bundled = Cli(home_, day + " show " + std::to_string(r));
        const CliRun mine = Cli(home_, "--stats S2 " + day + " show " + std::to_string(r));
        ASSERT_EQ(mine.status, 0) << mine.out;
        differs = bundled.out != mine.out;
    }
    EXPECT_TRUE(differs);

    // The backtest with the set: the days after its period do not overlap, the whole season does.
    const CliRun after = Cli(home_, "backtest --by mark --stats S2 --from 20100302");
    ASSERT_EQ(after.status, 0) << after.out;
    EXPECT_EQ(after.out.find("重なっています"), std::string::npos);
    const CliRun whole = Cli(home_, "backtest --by mark --stats S2");
    ASSERT_EQ(whole.status, 0);
    EXPECT_NE(whole.out.find("重なっています"), std::string::npos);
    const CliRun plain = Cli(home_, "backtest --by mark --from 20100302");
    ASSERT_EQ(plain.status, 0);
    EXPECT_NE(plain.out, after.out);
    // The stored analysis stays: the plain backtest is the same after.
    EXPECT_EQ(Cli(home_, "backtest --by mark --from 20100302").out, plain.out);

    // A set whose files are cut short is damaged: every day is named and keeps its stored analysis.
    const fs::path cut = StatsSetsFolder(home_) / "S2cut";
    fs::copy(StatsSetsFolder(home_) / "S2", cut);
    for (const fs::directory_entry& e : fs::directory_iterator(cut))
        if (e.path().extension() == ".dat") WriteFileAtomic(e.path(), "");
    const std::string command = test::CliCommand(kCli.string(), home_.string(), {});
    const CliRun damaged =
        test::RunShell(command + " backtest --by mark --stats S2cut --from 20100302 2>/dev/null");
    ASSERT_EQ(damaged.status, 0);
    EXPECT_EQ(damaged.out, plain.out);
    const CliRun said = Cli(home_, "backtest --by mark --stats S2cut --from 20100302");
    EXPECT_NE(said.out.find("元の分析を使いました"), std::string::npos) << said.out;
    EXPECT_NE(said.out.find(".datが不正です。"), std::string::npos) << said.out;
    fs::remove_all(cut);

    // A temporary folder that cannot be used is named, not the data folder's database.
    const fs::path notAFolder = home_ / "not-a-folder";
    WriteFileAtomic(notAFolder, "x");
    const CliRun noTemp = test::RunShell("TMPDIR=" + test::ShellQuoted(notAFolder.string()) + " " + command +
                                         " backtest --stats S2 2>&1");
    EXPECT_EQ(noTemp.status, 1);
    EXPECT_NE(noTemp.out.find("一時フォルダ"), std::string::npos) << noTemp.out;
    EXPECT_NE(noTemp.out.find(notAFolder.string()), std::string::npos) << noTemp.out;
    EXPECT_EQ(noTemp.out.find(kResultsFileName), std::string::npos) << noTemp.out;
    fs::remove(notAFolder);
}

// stats show NAME prints the summary; stats remove removes a set, never the one the desktop
// program's settings choose for the points: bad usage exits 2, a refusal 1.
TEST_F(SeasonStats, ShowSummaryAndRemove) {
    ASSERT_EQ(Cli(home_, "stats build R1 --force --to 20100301").status, 0);
    fs::remove_all(StatsSetsFolder(home_) / "R2");
    fs::copy(StatsSetsFolder(home_) / "R1", StatsSetsFolder(home_) / "R2");
    const CliRun show = Cli(home_, "stats show R1");
    ASSERT_EQ(show.status, 0) << show.out;
    EXPECT_EQ(show.out, StatsSummaryText(ReadStatsSetSummary(home_, "R1")));

    // The desktop program's settings of this test: R2 gives the points.
    const fs::path config =
        fs::temp_directory_path() / ("lunavel-stats-config-" + std::to_string(::getpid()));
    fs::create_directories(config / "Lunavel");
    WriteFileAtomic(config / "Lunavel" / "Lunavel.ini", "[Statistics]\nSource=set:R2\n");
    const std::string command = "XDG_CONFIG_HOME=" + test::ShellQuoted(config.string()) + " " +
                                test::CliCommand(kCli.string(), home_.string(), {});
    struct Case {
        const char* args;
        int status;
        const char* says;  // in the output; empty: anything
    };
    const Case cases[] = {
        {"stats remove", 2, "stats remove needs NAME"},
        {"stats remove R1 R2", 2, "stats remove needs NAME"},
        {"stats remove nosuch", 1, "統計セット nosuch はありません。"},
        {"stats remove '../Stats/R1'", 1, "フォルダの区切り"},
        {"stats remove R2", 1, "得点に使う統計に選ばれている"},
        {"stats remove R1", 0, "統計セット R1 を削除しました。"},
        {"stats remove R1", 1, "統計セット R1 はありません。"},
    };
    for (const Case& c : cases) {
        const CliRun run = test::RunShell(command + " " + c.args + " 2>&1");
        EXPECT_EQ(run.status, c.status) << c.args << ": " << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << c.args << ": " << run.out;
    }
    EXPECT_FALSE(StatsSetExists(home_, "R1"));
    EXPECT_TRUE(StatsSetExists(home_, "R2"));
    const CliRun list = Cli(home_, "stats list");
    EXPECT_EQ(list.out.find("R1\t"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("R2\t"), std::string::npos) << list.out;
    // Nothing of R1 is left aside in the sets folder.
    for (const fs::directory_entry& e : fs::directory_iterator(StatsSetsFolder(home_)))
        EXPECT_EQ(e.path().filename().string().find("R1"), std::string::npos) << e.path();
    fs::remove_all(config);
}

}  // namespace
}  // namespace lunavel
