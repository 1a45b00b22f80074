// Statistics sets built from the results database: the figures of a hand-made library to the byte,
// the round trip through the loader, refused names, the atomic replace, the warning of a thin set,
// the removal of a set and the choice of the set a race's points come from.
#include "core/statsets/stats_sets.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/analysis/course_stats.h"
#include "core/data/layout.h"
#include "core/error.h"
#include "core/fileio.h"
#include "core/import/import_archive.h"
#include "core/library/day_library.h"
#include "core/results/results_db.h"
#include "core/results/results_store.h"
#include "core/results/sqlite.h"
#include "core/session/race_session.h"
#include "core/settings/settings.h"
#include "core/staging/staging.h"
#include "failing_renames.h"
#include "test_support.h"

namespace lunavel {
namespace {

namespace fs = std::filesystem;
using test::RecordLine;
using test::TempDir;

const fs::path kFixtures = LUNAVEL_FIXTURES_DIR;
const fs::path kSample = LUNAVEL_SAMPLE_DIR;

constexpr const char* kZeros = "0.0,0.0,0,0.0,0.0,0,0.0,0.0,0,0.0,0.0,0,0.0,0.0,0,0.0,0.0,0";

// One runner row of the hand-made database.
struct HandRun {
    int number;
    const char* style;
    const char* change;
    ResultState state;
    int finish;
    int odds;  // tenths; 0 none
};

// One race of the hand-made library: its record fields and runners.
struct Race {
    const char* course;  // code
    int number;
    int surface;       // 1 芝, 2 ダ, 3 障
    const char* side;  // course side code: "1" 外, "0" 内
    const char* distance;
    std::vector<HandRun> runners;
};

// A results database written by hand, and the race files of its days in the library (the set
// takes a race's course side and distance from them), so every figure can be worked out on paper.
class HandLibrary {
public:
    explicit HandLibrary(const fs::path& home) : home_(home) {
        fs::create_directories(home);
        db_ =
            std::make_unique<sqlite::Database>(ResultsDatabasePath(home), sqlite::Database::Mode::ReadWrite);
        CreateResultsSchema(*db_, kResultsSchemaVersion);
    }

    void AddDay(const std::string& key, const std::vector<Race>& races) {
        sqlite::Statement day(*db_, "INSERT INTO day(key, date, fingerprint) VALUES(?1, ?2, '')");
        day.Bind(1, key).Bind(2, std::stoi(key.substr(0, 8)));
        day.Run();
        const std::int64_t dayId = db_->LastInsertId();
        std::string den1;
        for (const Race& race : races) {
            sqlite::Statement r(
                *db_,
                "INSERT INTO race(day, date, course, number, surface, distance, class, marks, "
                "tickets) VALUES(?1, ?2, ?3, ?4, ?5, ?6, '', 0, '')");
            r.Bind(1, dayId)
                .Bind(2, std::stoi(key.substr(0, 8)))
                .Bind(3, std::string(race.course))
                .Bind(4, race.number)
                .Bind(5, race.surface)
                .Bind(6, std::stoi(race.distance));
            r.Run();
            const std::int64_t raceId = db_->LastInsertId();
            for (const HandRun& run : race.runners) {
                sqlite::Statement st(
                    *db_,
                    "INSERT INTO runner(race, number, horse, style, change, type, win_point, "
                    "return_point, popularity, odds, mark, state, finish, won) VALUES(?1, ?2, "
                    "?3, ?4, ?5, '', 0, 0, 0, ?6, 99, ?7, ?8, ?9)");
                st.Bind(1, raceId)
                    .Bind(2, run.number)
                    .Bind(3, ++horses_)
                    .Bind(4, std::string(run.style))
                    .Bind(5, std::string(run.change))
                    .Bind(7, static_cast<int>(run.state))
                    .Bind(8, run.finish)
                    .Bind(9, run.finish == 1 ? 1 : 0);
                if (run.odds > 0) st.Bind(6, run.odds);
                st.Run();
            }
            RecordLine line(layout::Den1::Md2Length);
            line.Set(layout::Den1::CourseCode, race.course)
                .Set(layout::Den1::RaceNo, (race.number < 10 ? "0" : "") + std::to_string(race.number))
                .Set(layout::Den1::CourseSideCode, race.side)
                .Set(layout::Den1::Distance, race.distance);
            den1 += line.str() + "\r\n";
        }
        fs::create_directories(LibraryFolder(home_) / key);
        test::WriteBytes(LibraryFolder(home_) / key / "mol_den1.md2", den1);
    }

private:
    fs::path home_;
    std::unique_ptr<sqlite::Database> db_;
    int horses_ = 0;
};

constexpr auto F = ResultState::Finish;
constexpr auto W = ResultState::WinOnly;
constexpr auto U = ResultState::Unknown;

// Two days at 中山 (05): outer and inner turf at 1600, dirt 1200, a hurdle race and a race at a
// course without a code (both left out), and outer turf 2000 on the second day.
void MakeHandLibrary(const fs::path& home) {
    HandLibrary library(home);
    library.AddDay("20100109-05", {{"05",
                                    1,
                                    1,
                                    "1",
                                    "1600",
                                    {{1, "逃げ", "同距離", F, 1, 35},
                                     {2, "先行", "短縮", F, 2, 50},
                                     {3, "差し", "延長", W, 0, 0},
                                     {4, "追込", "別ﾄﾗｯｸ", F, 4, 200},
                                     {5, "差し", "同距離", U, 0, 80},     // no result yet: no run
                                     {6, "", "", F, 3, 60},               // no pattern: no cell
                                     {7, "追込", "別ﾄﾗｯｸ", F, 34, 90}}},  // scratched: did not run
                                   {"05",
                                    2,
                                    1,
                                    "0",
                                    "1600",
                                    {{1, "逃げ", "別ﾄﾗｯｸ", F, 1, 120},
                                     {2, "逃げ", "同距離", F, 5, 80},
                                     {3, "逃げ", "同距離", F, 2, 0}}},
                                   {"05",
                                    3,
                                    2,
                                    " ",
                                    "1200",
                                    {{1, "先行", "同距離", F, 1, 21},
                                     {2, "先行", "同距離", F, 3, 50},
                                     {3, "先行", "同距離", F, 7, 99}}},
                                   {"05", 4, 3, " ", "3000", {{1, "逃げ", "同距離", F, 1, 30}}},
                                   {"30", 5, 2, " ", "1400", {{1, "逃げ", "同距離", F, 1, 30}}}});
    library.AddDay("20100110-05", {{"05", 1, 1, "1", "2000", {{1, "追込", "別ﾄﾗｯｸ", F, 1, 150}}}});
}

std::string Line(std::initializer_list<const char*> cells) {
    std::string text;
    int n = 0;
    for (const char* cell : cells) {
        text += (n++ == 0 ? "" : ",") + std::string(cell);
    }
    for (; n < 6; ++n)
        text += (n == 0 ? "" : ",") + std::string("0.0,0.0,0");
    return text;
}

TEST(StatsSetBuild, HandMadeLibraryGivesExactFiles) {
    const TempDir dir;
    const fs::path home = dir.path() / "home";
    MakeHandLibrary(home);
    const StatsSetSummary summary = BuildStatsSet(home, "mine", {}, false).value();
    EXPECT_EQ(summary.from, "20100109");
    EXPECT_EQ(summary.to, "20100110");
    EXPECT_EQ(summary.days, 2);
    EXPECT_EQ(summary.runs, 11);
    EXPECT_EQ(summary.files, 4);
    EXPECT_EQ(summary.cells, 8);
    EXPECT_EQ(summary.cells30, 0);

    const fs::path set = StatsSetsFolder(home) / "mine";
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(set))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"05D1200.dat", "05S1600.dat", "05SO1600.dat", "05SO2000.dat",
                                               "summary.txt"}));

    // Worked out by hand: tests/fixtures/statsets/README.md.
    EXPECT_EQ(ReadFileBytes(set / "05SO1600.dat"), ReadFileBytes(kFixtures / "statsets" / "05SO1600.dat"));

    struct Case {
        const char* file;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        // Three 逃げ: the second group; a runner without odds counts in the win figure only.
        {"05S1600.dat",
         {kZeros, kZeros, kZeros, kZeros,
          Line({"0.0,0.0,2", "0.0,0.0,0", "0.0,0.0,0", "50.0,120.0,1", "0.0,0.0,2", "50.0,120.0,1"}), kZeros,
          kZeros, kZeros}},
        {"05D1200.dat",
         {kZeros, Line({"16.7,7.0,3", "0.0,0.0,0", "0.0,0.0,0", "0.0,0.0,0", "16.7,7.0,3"}), kZeros, kZeros,
          kZeros, kZeros, kZeros, kZeros}},
        // The 別ﾄﾗｯｸ pool takes the course's outer turf at every distance.
        {"05SO2000.dat",
         {kZeros, kZeros, kZeros,
          Line({"0.0,0.0,0", "0.0,0.0,0", "0.0,0.0,0", "50.0,150.0,1", "0.0,0.0,0", "25.0,75.0,2"}), kZeros,
          kZeros, kZeros, kZeros}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadStatsFileLines(home, "mine", c.file), c.lines) << c.file;

    EXPECT_EQ(ReadStatsSetSummary(home, "mine").runs, 11);
    const auto listed = ListStatsSets(home);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "mine");
    EXPECT_EQ(listed[0].cells, 8);
}

TEST(StatsSetBuild, PeriodTakesOnlyItsDays) {
    const TempDir dir;
    const fs::path home = dir.path() / "home";
    MakeHandLibrary(home);
    const StatsSetSummary second = BuildStatsSet(home, "second", {"20100110", ""}, false).value();
    EXPECT_EQ(second.from, "20100110");
    EXPECT_EQ(second.days, 1);
    EXPECT_EQ(second.runs, 1);
    EXPECT_EQ(second.files, 1);
    EXPECT_THROW(BuildStatsSet(home, "none", {"20110101", "20111231"}, false), InputError);
    EXPECT_FALSE(EntryExists(StatsSetsFolder(home) / "none"));
}

TEST(StatsSetBuild, RoundTripThroughTheLoader) {
    const TempDir dir;
    const fs::path home = dir.path() / "home";
    HandLibrary library(home);
    // 40 逃げ 同距離 runs at 東京 dirt 1400 (10 wins at 3.0), and 2 先行 短縮 runs that stay thin.
    std::vector<HandRun> runs;
    for (int i = 0; i < 40; ++i)
        runs.push_back({i + 1, "逃げ", "同距離", F, i < 10 ? 1 : 2, 30});
    std::vector<Race> races;
    for (int r = 0; r < 40; ++r) {
        // One 逃げ a race keeps every race in the first group.
        races.push_back({"04", r + 1, 2, " ", "1400", {runs[static_cast<std::size_t>(r)]}});
    }
    races.push_back(
        {"04", 41, 2, " ", "1400", {{1, "先行", "短縮", F, 1, 64}, {2, "先行", "短縮", F, 2, 20}}});
    library.AddDay("20100109-04", races);
    BuildStatsSet(home, "trip", {}, false);

    CourseTable win{}, ret{};
    const auto folders = StatisticsFoldersFor(home, {StatsSource::Kind::Built, "trip"});
    ASSERT_EQ(folders.size(), 1u);
    const CourseStatsResult loaded = LoadCourseStats(folders, "東京", "ダ", "1400", "", 1, win, ret);
    ASSERT_TRUE(loaded.StatsLoaded);
    EXPECT_TRUE(loaded.message.empty());
    // 30 runs or more: the figures as written, in points (25% → 12.5, 75% → 7.5).
    EXPECT_DOUBLE_EQ(win[0][0], 12.5);
    EXPECT_DOUBLE_EQ(ret[0][0], 7.5);
    // Thin: two thirds of the pool (1 win in 2, 640 yen back on 200): 25.0 → 16.7, 32.0 → 21.3.
    EXPECT_DOUBLE_EQ(win[1][1], 16.7);
    EXPECT_DOUBLE_EQ(ret[1][1], 21.3);
    // A cell and pool without a run: 0.0 raised to the floor of a thin pool.
    EXPECT_DOUBLE_EQ(win[3][3], 1.0);
    EXPECT_DOUBLE_EQ(ret[3][3], 1.0);
    // Three 逃げ read the second group, which has no run.
    EXPECT_TRUE(LoadCourseStats(folders, "東京", "ダ", "1400", "", 3, win, ret).StatsLoaded);
    EXPECT_DOUBLE_EQ(win[0][0], 1.0);

    // A damaged file of a built set is reported as any statistic file is.
    const fs::path file = folders[0] / "04D1400.dat";
    std::string text = SwapNibbles(ReadFileBytes(file));
    text.replace(text.find(','), 1, ";");
    test::WriteBytes(file, SwapNibbles(text));
    const CourseStatsResult damaged = LoadCourseStats(folders, "東京", "ダ", "1400", "", 1, win, ret);
    EXPECT_FALSE(damaged.StatsLoaded);
    EXPECT_EQ(damaged.message, "04D1400.datが不正です。処理を中止します。");

    // A built set is written whole: a file of its cut short is damaged too. The same file in a folder
    // of the service's files is taken as none, as it always was.
    const fs::path plain = dir.path() / "Data";
    fs::create_directories(plain);
    struct Case {
        const char* name;
        std::size_t lines;  // of the sound file's 8 kept
    };
    const Case cases[] = {{"empty", 0}, {"one line", 1}, {"seven lines", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string cut;
        for (std::size_t l = 0; l < c.lines; ++l)
            cut += std::string(kZeros) + "\r\n";
        test::WriteBytes(file, SwapNibbles(cut));
        test::WriteBytes(plain / "04D1400.dat", SwapNibbles(cut));
        const CourseStatsResult inSet = LoadCourseStats(folders, "東京", "ダ", "1400", "", 1, win, ret);
        EXPECT_FALSE(inSet.StatsLoaded);
        EXPECT_EQ(inSet.message, "04D1400.datが不正です。処理を中止します。");
        const CourseStatsResult inData = LoadCourseStats({plain}, "東京", "ダ", "1400", "", 1, win, ret);
        EXPECT_FALSE(inData.StatsLoaded);
        EXPECT_EQ(inData.message, "");
    }
}

// The backtest with a set whose file of a race is damaged names the day and the file and keeps the
// day's stored analysis, whole.
TEST(StatsSetBacktest, DamagedFileOfTheSetIsReported) {
    const TempDir dir;
    const fs::path home = dir.path() / "home";
    RaceDay imported;
    ASSERT_TRUE(ImportArchive(kSample / "hb090607.lzh", home, imported).loaded);
    UpdateResults(home);
    RaceSession session(home);
    ASSERT_TRUE(session.LoadRaceDay());
    // The last race's file: the races before it must not be analysed again either.
    const RaceAnalysis last = session.Analyse(session.Day.RaceCount - 1);
    CourseTable win{}, ret{};
    const CourseStatsResult bundled =
        LoadCourseStats(StatisticsFolders(home), last.header.RaceCourse, last.header.RaceSurface,
                        last.header.RaceDistance, last.header.RaceCourseSide, last.nigeCount, win, ret);
    ASSERT_FALSE(bundled.fileName.empty());
    const fs::path set = StatsSetsFolder(home) / "hand";
    fs::create_directories(set);
    test::WriteBytes(set / kStatsSetSummaryName, "from=20090101\r\nto=20090131\r\n");
    // No result of the one day is known yet: the runners of each mark are counted as unknown, so
    // the counts say which marks the day's analysis gave.
    BacktestQuery marked;
    marked.mark = "◎";
    const auto figures = [](const BacktestResult& r) {
        return std::to_string(r.unknown) + " " + std::to_string(r.groups.size());
    };
    const std::string stored = figures(RunBacktest(home, marked));
    struct Case {
        const char* name;
        std::string file;  // the race's file in the set, before the nibble swap
        bool reported;
    };
    std::string sound;
    for (int l = 0; l < 8; ++l)
        sound += std::string(kZeros) + "\r\n";
    const Case cases[] = {
        {"sound", sound, false},
        {"short", sound.substr(0, sound.size() / 2), true},
        {"empty", "", true},
        {"a line without its fields", "1,2\r\n" + sound.substr(sound.find('\n') + 1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteBytes(set / bundled.fileName, SwapNibbles(c.file));
        std::vector<std::string> skipped;
        const std::optional<BacktestResult> result =
            RunBacktestWithStats(home, marked, {StatsSource::Kind::Built, "hand"}, skipped);
        ASSERT_TRUE(result.has_value());
        if (c.reported) {
            ASSERT_EQ(skipped.size(), 1u);
            EXPECT_EQ(skipped[0], "20090607-01-04: " + bundled.fileName + "が不正です。処理を中止します。");
            EXPECT_EQ(figures(*result), stored);
        } else {
            EXPECT_EQ(skipped, std::vector<std::string>{});
            EXPECT_NE(figures(*result), stored);
        }
    }
}

// The backtest with a set copies the database to the temporary folder; when that folder cannot
// take it, the message names the temporary folder, not the data folder's database.
TEST(StatsSetBacktest, TemporaryFolderThatFailsIsNamed) {
    const TempDir dir;
    const fs::path home = dir.path() / "home";
    RaceDay imported;
    ASSERT_TRUE(ImportArchive(kSample / "hb090607.lzh", home, imported).loaded);
    UpdateResults(home);
    fs::create_directories(StatsSetsFolder(home) / "hand");
    constexpr rlim_t kLimit = 16 * 1024;
    ASSERT_GT(fs::file_size(ResultsDatabasePath(home)), kLimit);
    const fs::path notAFolder = dir.path() / "tmpfile";
    test::WriteBytes(notAFolder, "x");
    const fs::path small = dir.path() / "tmp";
    fs::create_directories(small);
    struct Case {
        const char* name;
        fs::path tmpdir;
        bool fileSizeLimit;  // writes past kLimit fail, as on a full disk
    };
    const Case cases[] = {
        {"TMPDIR is a file", notAFolder, false},
        {"the copy cannot be written whole", small, true},
    };
    const char* saved = std::getenv("TMPDIR");
    const std::string savedText = saved != nullptr ? saved : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("TMPDIR", c.tmpdir.c_str(), 1);
        struct rlimit limit {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
        const struct rlimit before = limit;
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        if (c.fileSizeLimit) {
            limit.rlim_cur = kLimit;
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        }
        std::string message;
        try {
            std::vector<std::string> skipped;
            RunBacktestWithStats(home, {}, {StatsSource::Kind::Built, "hand"}, skipped);
        } catch (const IoError& e) {
            message = e.what();
        }
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previous);
        if (saved != nullptr)
            ::setenv("TMPDIR", savedText.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        EXPECT_NE(message.find("一時フォルダ"), std::string::npos) << message;
        EXPECT_NE(message.find(c.tmpdir.string()), std::string::npos) << message;
        EXPECT_EQ(message.find(home.string()), std::string::npos) << message;
        if (fs::is_directory(c.tmpdir)) {
            EXPECT_TRUE(fs::is_empty(c.tmpdir));
        }
    }
}

TEST(StatsSetNames, RefusedNames) {
    struct Case {
        std::string name;
        bool refused;
    };
    const Case cases[] = {
        {"S1", false},
        {"2010年秋", false},
        {"a.b", false},
        {"", true},
        {"a/b", true},
        {"a\\b", true},
        {"..", true},
        {".", true},
        {"a..b", true},
        {".hidden", true},
        {"x\ty", true},
        {std::string("x\ny"), true},
        {std::string(65, 'a'), true},
        {"\x7f", true},
        {"x\u0085y", true},  // a control character of its own
        // Not UTF-8: a stray byte, a character cut short, an overlong "/", a surrogate.
        {"a\xff", true},
        {"a\xc3", true},
        {std::string("a\xc0\xaf") + "b", true},
        {"a\xed\xa0\x80", true},
        // Invisible characters that change what the name shows.
        {"abc\u202Efed", true},
        {"a\u202Ab", true},
        {"a\u200Bb", true},
        {"a\u200Fb", true},
        {"a\u2066b", true},
        {"a\u2069b", true},
        {"\uFEFFa", true},
        {"a\u2010b", false},  // a hyphen
        {"caf\u00e9", false},
        {"\U0001F40E", false},  // four bytes
    };
    const TempDir dir;
    for (const Case& c : cases) {
        EXPECT_EQ(!StatsSetNameProblem(c.name).empty(), c.refused) << c.name;
        if (c.refused) {
            EXPECT_THROW(BuildStatsSet(dir.path(), c.name, {}, false), InputError) << c.name;
            EXPECT_THROW(StatisticsFoldersFor(dir.path(), {StatsSource::Kind::Built, c.name}), InputError);
        }
    }
    EXPECT_FALSE(EntryExists(StatsSetsFolder(dir.path())));
    EXPECT_THROW(StatisticsFoldersFor(dir.path(), {StatsSource::Kind::Built, "missing"}), InputError);
    EXPECT_THROW(ReadStatsFileLines(dir.path(), "S1", "../x.dat"), InputError);
}

TEST(StatsSetBuild, ExistingSetReplacedOnlyWithForceAndWhole) {
    const TempDir dir;
    const fs::path home = dir.path() / "home";
    MakeHandLibrary(home);
    BuildStatsSet(home, "S", {"20100110", ""}, false);
    const fs::path set = StatsSetsFolder(home) / "S";
    const std::string before = ReadFileBytes(set / "05SO2000.dat");

    EXPECT_THROW(BuildStatsSet(home, "S", {}, false), InputError);
    EXPECT_EQ(ReadFileBytes(set / "05SO2000.dat"), before);
    EXPECT_FALSE(EntryExists(set / "05SO1600.dat"));

    // A file left in the old set by hand goes with it: the set is the new build alone.
    test::WriteBytes(set / "04S1600.dat", "old");
    const StatsSetSummary all = BuildStatsSet(home, "S", {}, true).value();
    EXPECT_EQ(all.days, 2);
    EXPECT_TRUE(EntryExists(set / "05SO1600.dat"));
    EXPECT_FALSE(EntryExists(set / "04S1600.dat"));
    EXPECT_EQ(ReadStatsSetSummary(home, "S").days, 2);
    // Nothing written aside stays behind.
    std::vector<std::string> entries;
    for (const auto& e : fs::directory_iterator(StatsSetsFolder(home)))
        entries.push_back(e.path().filename().string());
    EXPECT_EQ(entries, std::vector<std::string>{"S"});
}

// The set is written under the folder's exclusive hold: a build waits while another program holds
// the folder, even only to read it, and goes on when that program lets go.
TEST(StatsSetBuild, WritesUnderTheFolderHold) {
    const TempDir dir;
    const fs::path home = dir.path() / "home";
    MakeHandLibrary(home);
    int release[2], ready[2];
    ASSERT_EQ(::pipe(release), 0);
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        const int fd = ::open((home / kDataFolderLockName).c_str(), O_RDWR | O_CREAT, 0644);
        char c = 0;
        if (fd < 0 || ::flock(fd, LOCK_SH) != 0 || ::write(ready[1], "r", 1) != 1) ::_exit(1);
        ::_exit(::read(release[0], &c, 1) == 1 ? 0 : 1);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    bool waited = false;
    DataFolderWait wait;
    wait.started = [&](const std::string&) {
        waited = true;
        EXPECT_EQ(::write(release[1], "g", 1), 1);
    };
    SetDataFolderWait(wait);
    EXPECT_TRUE(BuildStatsSet(home, "held", {}, false).has_value());
    SetDataFolderWait({});
    if (!waited) {
        EXPECT_EQ(::write(release[1], "g", 1), 1);  // a build that did not wait lets the reader go
    }
    int status = 0;
    EXPECT_EQ(::waitpid(reader, &status, 0), reader);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const int fd : {release[0], release[1], ready[0], ready[1]})
        ::close(fd);
    EXPECT_TRUE(waited);
    EXPECT_TRUE(StatsSetExists(home, "held"));
}

TEST(StatsSetBuild, StopLeavesTheSetAsItWas) {
    const TempDir dir;
    const fs::path home = dir.path() / "home";
    MakeHandLibrary(home);
    ASSERT_TRUE(BuildStatsSet(home, "S", {"20100110", ""}, false));
    std::vector<std::pair<int, int>> steps;
    ResultsProgress progress;
    progress.step = [&](int done, int total) { steps.emplace_back(done, total); };
    progress.cancelled = [&] { return steps.size() >= 2; };
    EXPECT_FALSE(BuildStatsSet(home, "S", {}, true, progress));
    // Stopped after the first of the two days: the set is the earlier build, and nothing aside stays.
    EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}}));
    EXPECT_EQ(ReadStatsSetSummary(home, "S").days, 1);
    std::vector<std::string> entries;
    for (const auto& e : fs::directory_iterator(StatsSetsFolder(home)))
        entries.push_back(e.path().filename().string());
    EXPECT_EQ(entries, std::vector<std::string>{"S"});
}

TEST(StatsSetBuild, WithoutResultsDatabaseIsRefused) {
    const TempDir dir;
    EXPECT_THROW(BuildStatsSet(dir.path(), "S", {}, false), InputError);
    EXPECT_FALSE(EntryExists(StatsSetsFolder(dir.path()) / "S"));
}

// A set's figures decide the points: every runner of a race takes the cell of its pattern.
TEST(StatsSetSource, PointsAndMarksComeFromTheChosenSet) {
    const TempDir dir;
    const fs::path home = dir.path() / "home";
    RaceDay imported;
    ASSERT_TRUE(ImportArchive(kSample / "hb090607.lzh", home, imported).loaded);
    RaceSession session(home);
    ASSERT_TRUE(session.LoadRaceDay());
    // The first race with marks under the bundled statistics.
    int race = -1;
    for (int r = 0; r < session.Day.RaceCount && race < 0; ++r)
        if (session.Analyse(r).HasMarks()) race = r;
    ASSERT_GE(race, 0);
    const RaceAnalysis bundled = session.Analyse(race);
    CourseTable win{}, ret{};
    const CourseStatsResult file = LoadCourseStats(
        StatisticsFolders(home), bundled.header.RaceCourse, bundled.header.RaceSurface,
        bundled.header.RaceDistance, bundled.header.RaceCourseSide, bundled.nigeCount, win, ret);
    ASSERT_TRUE(file.StatsLoaded);

    // A set of one file: figures by row and column that differ from the bundled ones, 40 runs each.
    std::string text;
    for (int l = 0; l < 8; ++l) {
        for (int c = 0; c < 6; ++c) {
            const int w = (l % 4) * 4 + (c % 4);
            text += (c == 0 ? "" : ",") + std::to_string(w) + ".5," + std::to_string(20 - w) + ".0,40";
        }
        text += "\r\n";
    }
    fs::create_directories(StatsSetsFolder(home) / "hand");
    test::WriteBytes(StatsSetsFolder(home) / "hand" / file.fileName, SwapNibbles(text));
    session.SetStatisticsFolders(StatisticsFoldersFor(home, {StatsSource::Kind::Built, "hand"}));
    const RaceAnalysis mine = session.Analyse(race);
    ASSERT_TRUE(mine.statsLoaded);
    const char* const styles[] = {"逃げ", "先行", "差し", "追込"};
    const char* const changes[] = {"同距離", "短縮", "延長", "別ﾄﾗｯｸ"};
    int patterned = 0;
    for (const TBachu& form : mine.RunnerForms) {
        const auto row =
            std::find(std::begin(styles), std::end(styles), form.RunningStyle) - std::begin(styles);
        const auto col =
            std::find(std::begin(changes), std::end(changes), form.DistanceChange) - std::begin(changes);
        if (row == 4 || col == 4) {
            EXPECT_EQ(form.WinPoint, 0.0);
            continue;
        }
        ++patterned;
        EXPECT_DOUBLE_EQ(form.WinPoint, static_cast<double>(row * 4 + col) + 0.5) << form.HorseName;
        EXPECT_DOUBLE_EQ(form.ReturnPoint, static_cast<double>(20 - row * 4 - col)) << form.HorseName;
    }
    EXPECT_GT(patterned, 3);
    EXPECT_NE(mine.MarkedHorses, bundled.MarkedHorses);

    // A race of a file the set lacks has no points rather than the bundled ones.
    for (int r = 0; r < session.Day.RaceCount; ++r) {
        const RaceAnalysis other = session.Analyse(r);
        CourseTable w{}, rt{};
        const auto again =
            LoadCourseStats(StatisticsFolders(home), other.header.RaceCourse, other.header.RaceSurface,
                            other.header.RaceDistance, other.header.RaceCourseSide, other.nigeCount, w, rt);
        if (again.fileName != file.fileName) {
            EXPECT_FALSE(other.statsLoaded) << r;
        }
    }
}

TEST(StatsSetSource, DefaultAndBundledFolders) {
    const TempDir dir;
    fs::create_directories(dir.path() / "Data");
    EXPECT_EQ(StatisticsFoldersFor(dir.path(), {}), StatisticsFolders(dir.path()));
    const auto bundled = StatisticsFoldersFor(dir.path(), {StatsSource::Kind::Bundled, ""});
    EXPECT_FALSE(bundled.empty());
    EXPECT_EQ(std::find(bundled.begin(), bundled.end(), dir.path() / "Data"), bundled.end());
    EXPECT_EQ(StatisticsFolders(dir.path()).front(), dir.path() / "Data");
}

TEST(StatsSetSource, SettingsText) {
    using K = StatsSource::Kind;
    struct Case {
        std::string text;
        bool valid;
        K kind;
        std::string name;
    };
    const Case cases[] = {
        {"", true, K::Default, ""},         {"bundled", true, K::Bundled, ""},
        {"set:S1", true, K::Built, "S1"},   {"set:2010年秋", true, K::Built, "2010年秋"},
        {"set:", false, K::Default, ""},    {"set:../x", false, K::Default, ""},
        {"set:a/b", false, K::Default, ""}, {"Data", false, K::Default, ""},
        {"S1", false, K::Default, ""},
    };
    for (const Case& c : cases) {
        const auto source = ParseStatsSource(c.text);
        ASSERT_EQ(source.has_value(), c.valid) << c.text;
        if (!source) continue;
        EXPECT_EQ(source->kind, c.kind) << c.text;
        EXPECT_EQ(source->name, c.name) << c.text;
        EXPECT_EQ(StatsSourceText(*source), c.text);
    }
}

TEST(StatsSetPeriod, OverlapOfBacktestAndSet) {
    StatsSetSummary set;
    set.from = "20100109";
    set.to = "20100630";
    struct Case {
        const char* from;
        const char* to;
        bool overlaps;
    };
    const Case cases[] = {
        {"", "", true},          {"20100701", "", false}, {"20100630", "", true},
        {"", "20100108", false}, {"", "20100109", true},  {"20100201", "20100301", true},
    };
    for (const Case& c : cases) {
        BacktestQuery q;
        q.from = c.from;
        q.to = c.to;
        EXPECT_EQ(PeriodsOverlap(q, set), c.overlaps) << c.from << "-" << c.to;
    }
}

TEST(StatsSetSource, StoredChoiceFallsBackToDefault) {
    const TempDir dir;
    const fs::path home = dir.path() / "home";
    fs::create_directories(StatsSetsFolder(home) / "S1");
    fs::create_directories(home / "Data");
    using K = StatsSource::Kind;
    struct Case {
        std::string stored;
        K kind;
        std::vector<fs::path> folders;
        std::string problemHolds;  // empty: no problem
    };
    const Case cases[] = {
        {"", K::Default, StatisticsFolders(home), ""},
        {"bundled", K::Bundled, BundledStatisticsFolders(), ""},
        {"set:S1", K::Built, {StatsSetsFolder(home) / "S1"}, ""},
        // Deleted by hand, refused, or no source at all: the standard statistics, and why.
        {"set:gone", K::Default, StatisticsFolders(home), "統計セット gone はありません。"},
        {"set:../x", K::Default, StatisticsFolders(home), "set:../x"},
        {"Data", K::Default, StatisticsFolders(home), "Data"},
    };
    for (const Case& c : cases) {
        const ChosenStatistics chosen = ResolveStatsSource(home, c.stored);
        EXPECT_EQ(chosen.source.kind, c.kind) << c.stored;
        EXPECT_EQ(chosen.folders, c.folders) << c.stored;
        if (c.problemHolds.empty()) {
            EXPECT_TRUE(chosen.problem.empty()) << c.stored << ": " << chosen.problem;
        } else {
            EXPECT_NE(chosen.problem.find(c.problemHolds), std::string::npos) << chosen.problem;
            EXPECT_NE(chosen.problem.find("標準の統計"), std::string::npos) << chosen.problem;
        }
    }
    EXPECT_TRUE(StatsSetExists(home, "S1"));
    EXPECT_FALSE(StatsSetExists(home, "gone"));
    EXPECT_THROW(StatsSetExists(home, "../S1"), InputError);
}

TEST(StatsSetSource, OriginNamesTheFolderTheRaceFileCameFrom) {
    const TempDir dir;
    const fs::path home = dir.path() / "home";
    RaceDay imported;
    ASSERT_TRUE(ImportArchive(kSample / "hb090607.lzh", home, imported).loaded);
    RaceSession session(home);
    ASSERT_TRUE(session.LoadRaceDay());
    session.SetStatisticsFolders(BundledStatisticsFolders());
    int race = -1;
    for (int r = 0; r < session.Day.RaceCount && race < 0; ++r)
        if (session.Analyse(r).statsLoaded) race = r;
    ASSERT_GE(race, 0);
    const RaceAnalysis bundled = session.Analyse(race);
    CourseTable win{}, ret{};
    const std::string fileName = LoadCourseStats(BundledStatisticsFolders(), bundled.header.RaceCourse,
                                                 bundled.header.RaceSurface, bundled.header.RaceDistance,
                                                 bundled.header.RaceCourseSide, bundled.nigeCount, win, ret)
                                     .fileName;
    const fs::path bundledFile = bundled.statsFolder / fileName;
    ASSERT_TRUE(fs::exists(bundledFile));
    // The data folder's Data/ holds the race's file; the set S1 too, the set "other" does not.
    for (const fs::path& folder : {home / "Data", StatsSetsFolder(home) / "S1"}) {
        fs::create_directories(folder);
        fs::copy_file(bundledFile, folder / fileName);
    }
    fs::create_directories(StatsSetsFolder(home) / "other");
    struct Case {
        std::string stored;
        fs::path dataFolder;  // as the program was given it
        std::string text;
    };
    const Case cases[] = {
        {"bundled", home, "統計: 同梱"},          {"", home, "統計: データフォルダ"},
        {"", home / "", "統計: データフォルダ"},  {"set:S1", home, "統計: セット S1"},
        {"set:S1", home / "", "統計: セット S1"}, {"set:other", home, "統計: なし"},
    };
    for (const Case& c : cases) {
        const ChosenStatistics chosen = ResolveStatsSource(c.dataFolder, c.stored);
        ASSERT_TRUE(chosen.problem.empty()) << chosen.problem;
        session.SetStatisticsFolders(chosen.folders);
        const RaceAnalysis a = session.Analyse(race);
        EXPECT_EQ(StatsOriginText(c.dataFolder, a.statsFolder, a.statsLoaded), c.text) << c.stored;
    }
    // A folder set by LUNAVEL_STATS_DIR comes first under 標準 and is named as it stands.
    const fs::path own = dir.path() / "own";
    fs::create_directories(own);
    fs::copy_file(bundledFile, own / fileName);
    ::setenv("LUNAVEL_STATS_DIR", own.c_str(), 1);
    session.SetStatisticsFolders(ResolveStatsSource(home, "").folders);
    ::unsetenv("LUNAVEL_STATS_DIR");
    const RaceAnalysis overridden = session.Analyse(race);
    EXPECT_EQ(StatsOriginText(home, overridden.statsFolder, overridden.statsLoaded), "統計: " + own.string());

    // A damaged file is found but gives no points: nothing is credited to its folder.
    test::WriteBytes(StatsSetsFolder(home) / "S1" / fileName, SwapNibbles("1,2,3\r\n"));
    session.SetStatisticsFolders(ResolveStatsSource(home, "set:S1").folders);
    const RaceAnalysis damaged = session.Analyse(race);
    EXPECT_EQ(StatsOriginText(home, damaged.statsFolder, damaged.statsLoaded), "統計: なし");
}

TEST(StatsSetPeriod, BacktestAfterTheSet) {
    struct Case {
        std::string to;
        std::string after;
    };
    const Case cases[] = {
        {"20100630", "20100701"},
        {"20101231", "20110101"},
        {"20120228", "20120229"},
        {"20110228", "20110301"},
        {"", ""},
        {"2010063", ""},
        {"20100230", ""},
        {"2010063x", ""},
    };
    for (const Case& c : cases) {
        StatsSetSummary set;
        set.from = "20100109";
        set.to = c.to;
        EXPECT_EQ(DayAfterStatsSet(set), c.after) << c.to;
    }

    StatsSetSummary set;
    set.name = "S1";
    set.from = "20100109";
    set.to = "20100630";
    BacktestQuery query;
    query.from = "20100601";
    query.to = "20101231";
    EXPECT_EQ(StatsOverlapNotice(query, set),
              "注意: 検証の期間が統計セット S1 の期間 2010/01/09〜2010/06/30 と重なっています。"
              "重なる日の成績は統計セット自身の元データです。");
    query.from = DayAfterStatsSet(set);
    EXPECT_EQ(StatsOverlapNotice(query, set), "");
}

// Writes `bytes` to `path`, its folders made first.
void Put(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    test::WriteBytes(path, bytes);
}

TEST(StatsSetPeriod, StartMovesOnlyWhenThePeriodsOverlap) {
    StatsSetSummary set;
    set.from = "20100109";
    set.to = "20100630";
    struct Case {
        const char* from;
        const char* to;
        const char* start;
    };
    const Case cases[] = {
        // Overlapping: the day after the set.
        {"", "", "20100701"},
        {"20100109", "20101231", "20100701"},
        {"20100630", "", "20100701"},
        {"20100101", "20100109", "20100701"},
        // Clear of the set, after or before it: the user's start stands.
        {"20100701", "", "20100701"},
        {"20100801", "20101231", "20100801"},
        {"20100101", "20100108", "20100101"},
        {"", "20100108", ""},
    };
    for (const Case& c : cases) {
        BacktestQuery q;
        q.from = c.from;
        q.to = c.to;
        EXPECT_EQ(StartAfterStatsSet(q, set), c.start) << c.from << "-" << c.to;
    }
    // A summary without a period moves nothing.
    BacktestQuery q;
    q.from = "20100201";
    EXPECT_EQ(StartAfterStatsSet(q, StatsSetSummary{}), "20100201");
}

TEST(StatsSetThin, UnderATenthOfTheUsedCells) {
    struct Case {
        int cells;
        int cells30;
        bool thin;
        const char* figures;  // in the warning of a thin set
    };
    const Case cases[] = {
        {978, 34, true, "30走以上の欄は 34 / 978（3.5%）"},
        {100, 9, true, "9 / 100（9.0%）"},
        {100, 10, false, ""},
        {101, 10, true, "10 / 101（9.9%）"},
        {10, 0, true, "0 / 10（0.0%）"},
        {10, 10, false, ""},
        {0, 0, false, ""},  // no used cell, as a summary that could not be read
    };
    for (const Case& c : cases) {
        StatsSetSummary set;
        set.name = "S";
        set.from = "20100109";
        set.to = "20100131";
        set.cells = c.cells;
        set.cells30 = c.cells30;
        EXPECT_EQ(IsThinStatsSet(set), c.thin) << c.cells30 << "/" << c.cells;
        const std::string warning = ThinStatsSetWarning(set);
        const std::string summary = StatsSummaryText(set);
        if (c.thin) {
            EXPECT_NE(warning.find(c.figures), std::string::npos) << warning;
            EXPECT_TRUE(summary.ends_with(warning + "\n")) << summary;
        } else {
            EXPECT_EQ(warning, "");
            EXPECT_TRUE(summary.ends_with("30走以上の欄: " + std::to_string(c.cells30) + " / " +
                                          std::to_string(c.cells) + "\n"))
                << summary;
        }
    }
}

TEST(StatsSetThin, StatusOfTheSetARaceTookItsPointsFrom) {
    const TempDir dir;
    const fs::path home = dir.path() / "home";
    const auto summary = [](int cells, int cells30) {
        return "from=20100109\r\nto=20100131\r\ndays=4\r\nruns=500\r\nfiles=20\r\ncells=" +
               std::to_string(cells) + "\r\ncells30=" + std::to_string(cells30) + "\r\n";
    };
    Put(StatsSetsFolder(home) / "thin" / "summary.txt", summary(978, 34));
    Put(StatsSetsFolder(home) / "full" / "summary.txt", summary(200, 80));
    Put(StatsSetsFolder(home) / "bad" / "summary.txt", "cells=abc\r\n");
    fs::create_directories(StatsSetsFolder(home) / "none");
    fs::create_directories(home / "Data");
    struct Case {
        fs::path foundIn;
        bool loaded;
        bool warns;
    };
    const Case cases[] = {
        {StatsSetsFolder(home) / "thin", true, true},
        {StatsSetsFolder(home) / "thin" / "", true, true},
        {StatsSetsFolder(home) / "thin", false, false},  // the race had no points
        {StatsSetsFolder(home) / "full", true, false},
        {StatsSetsFolder(home) / "bad", true, false},
        {StatsSetsFolder(home) / "none", true, false},
        {home / "Data", true, false},
        {fs::path(), true, false},
    };
    for (const Case& c : cases) {
        const std::string warning = StatsOriginWarning(home, c.foundIn, c.loaded);
        EXPECT_EQ(!warning.empty(), c.warns) << c.foundIn << ": " << warning;
        if (c.warns) {
            EXPECT_NE(warning.find("34 / 978"), std::string::npos) << warning;
        }
    }
}

// The names of a folder's entries, sorted.
std::vector<std::string> EntryNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(StatsSetRemove, RemovesOnlyASetNotInUse) {
    const TempDir dir;
    const fs::path home = dir.path() / "home";
    MakeHandLibrary(home);
    ASSERT_TRUE(BuildStatsSet(home, "S", {}, false));
    ASSERT_TRUE(BuildStatsSet(home, "inUse", {}, false));
    Put(StatsSetsFolder(home) / "S" / "sub" / "x.dat", "left by hand");
    Put(StatsSetsFolder(home) / "file", "not a set");
    MemorySettingsStore settings;
    settings.Write("Statistics", "Source", "set:inUse");

    RemoveStatsSet(home, "S", settings);
    EXPECT_FALSE(StatsSetExists(home, "S"));
    // Nothing is left aside.
    EXPECT_EQ(EntryNames(StatsSetsFolder(home)), (std::vector<std::string>{"file", "inUse"}));

    // The set in use, names that are no set or lead elsewhere: refused, nothing changed.
    try {
        RemoveStatsSet(home, "inUse", settings);
        ADD_FAILURE() << "the set in use was removed";
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("統計セット inUse は得点に使う統計に選ばれている"),
                  std::string::npos)
            << e.what();
    }
    for (const char* name : {"S", "nosuch", "file", "", ".", "..", "../Stats/inUse", "a/b", ".inUse"})
        EXPECT_THROW(RemoveStatsSet(home, name, settings), InputError) << name;
    EXPECT_EQ(EntryNames(StatsSetsFolder(home)), (std::vector<std::string>{"file", "inUse"}));
    EXPECT_TRUE(EntryExists(StatsSetsFolder(home) / "inUse" / "summary.txt"));
    EXPECT_TRUE(EntryExists(LibraryFolder(home)));

    // Once another source is chosen, it goes too.
    settings.Write("Statistics", "Source", "bundled");
    RemoveStatsSet(home, "inUse", settings);
    EXPECT_EQ(EntryNames(StatsSetsFolder(home)), std::vector<std::string>{"file"});
}

TEST(StatsSetRemove, NeverFollowsALinkOutOfTheSetsFolder) {
    const TempDir dir;
    const fs::path home = dir.path() / "home";
    const fs::path outside = dir.path() / "outside";
    Put(outside / "kept" / "summary.txt", "from=20100109");
    fs::create_directories(StatsSetsFolder(home));
    fs::create_directory_symlink(outside / "kept", StatsSetsFolder(home) / "linked");
    const MemorySettingsStore settings;

    // A set that is a link: the link goes, what it leads to stays.
    RemoveStatsSet(home, "linked", settings);
    EXPECT_FALSE(fs::exists(fs::symlink_status(StatsSetsFolder(home) / "linked")));
    EXPECT_TRUE(EntryExists(outside / "kept" / "summary.txt"));

    // A sets folder that is a link: refused, its sets untouched.
    const fs::path other = dir.path() / "other";
    fs::create_directories(other);
    fs::create_directory_symlink(outside, StatsSetsFolder(other));
    EXPECT_THROW(RemoveStatsSet(other, "kept", settings), InputError);
    EXPECT_TRUE(EntryExists(outside / "kept" / "summary.txt"));
}

TEST(StatsSetRemove, FailedOrKilledRemovalLeavesTheSetOrNothing) {
    const TempDir dir;
    const fs::path home = dir.path() / "home";
    const fs::path set = StatsSetsFolder(home) / "S";
    Put(set / "04S1600.dat", "figures");
    const MemorySettingsStore settings;

    // The rename aside fails (a full disk): the set stays whole, nothing aside.
    fs::path asideName;
    {
        const test::FailingRenames failing([&](const fs::path& to) {
            asideName = to;
            return true;
        });
        EXPECT_THROW(RemoveStatsSet(home, "S", settings), IoError);
    }
    EXPECT_EQ(ReadFileBytes(set / "04S1600.dat"), "figures");
    EXPECT_EQ(EntryNames(StatsSetsFolder(home)), std::vector<std::string>{"S"});

    // Killed after the rename: the set is no longer listed, and the next hold removes what is aside.
    ASSERT_EQ(asideName.parent_path(), StatsSetsFolder(home));
    fs::rename(set, asideName);
    EXPECT_TRUE(ListStatsSets(home).empty());
    { const ChangeHold hold(home); }
    EXPECT_TRUE(EntryNames(StatsSetsFolder(home)).empty());
}

}  // namespace
}  // namespace lunavel
