/*
 * Checks how course statistics are found and read. LoadCourseStats searches folders in order for a
 * file named from course code, surface letter, an optional outer-course O and the distance. It
 * reads eight CRLF lines stored with each byte's nibbles swapped, picks a four-line group by
 * nigeCount, and fills 4 × 4 win and return tables. Thin cells fall back to a pool, scaled when
 * that is thin too. Short files fail silently, wrong field counts give a message, and unreadable
 * numbers or broken paths throw.
 */
#include "core/analysis/course_stats.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/fileio.h"
#include "core/text/strings.h"
#include "test_support.h"

namespace lunavel {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteBytes;

// One statistic line: the same win, return and count in the four own cells, then the two pools.
std::string Line(std::string_view own, std::string_view sameTrackPool = "1.0,1.0,100",
                 std::string_view otherTrackPool = "1.0,1.0,100") {
    std::string line;
    for (int c = 0; c < 4; ++c)
        line += std::string(own) + ",";
    // Fields 1-12 are the four own cells, 13-15 the same-track pool and 16-18 the other-track
    // pool, the numbering the error messages use.
    return line + std::string(sameTrackPool) + "," + std::string(otherTrackPool);
}

// Eight lines whose cells tell the file, group and row apart: win = base + 10 × group + row, return =
// win + 0.5 (group 0 is lines 1-4, group 1 lines 5-8).
std::vector<std::string> DistinctLines(int base) {
    std::vector<std::string> lines;
    for (int group = 0; group < 2; ++group) {
        for (int row = 0; row < 4; ++row) {
            // With base 2, group 1 and row 3 this gives win 15.0, return 15.5 and count 50; cell
            // [0][0] of group 0 is the base, the marker the file-name test reads.
            const int w = base + 10 * group + row;
            lines.push_back(Line(std::to_string(w) + ".0," + std::to_string(w) + ".5,50"));
        }
    }
    return lines;
}

void WriteStats(const fs::path& path, const std::vector<std::string>& lines) {
    // Lines are joined with CRLF and every byte has its nibbles swapped, the form the loader
    // reads.
    WriteBytes(path, SwapNibbles(JoinCrLf(lines)));
}

// A table as its figures are shown ("#0.0"), so expectations read as the statistics do.
using TextTable = std::array<std::array<std::string, 4>, 4>;

TextTable Shown(const CourseTable& table) {
    TextTable text;
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c)
            text[r][c] = FormatPoint(table[r][c]);
    return text;
}

struct Loaded {
    CourseStatsResult result;
    TextTable win;
    TextTable ret;
    CourseTable figures;  // the win figures as loaded
};

Loaded Load(const std::vector<fs::path>& folders, std::string_view course, std::string_view surface,
            std::string_view distance, std::string_view side = "", int nigeCount = 0) {
    Loaded out;
    CourseTable win, ret;
    // Every cell must be written by the load, whatever it held.
    for (auto& row : win)
        row.fill(-99.0);
    for (auto& row : ret)
        row.fill(-99.0);
    out.result = LoadCourseStats(folders, course, surface, distance, side, nigeCount, win, ret);
    out.win = Shown(win);
    out.ret = Shown(ret);
    // The unformatted win figures let a test check the stored value, not only its text.
    out.figures = win;
    return out;
}

bool AllZero(const TextTable& table) {
    for (const auto& row : table)
        for (const auto& cell : row)
            if (cell != "0.0") return false;
    return true;
}

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        // The previous value, if any, is kept so the destructor can restore it; without one the
        // variable is removed again.
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // Copies are forbidden so the restore runs exactly once.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(SwapNibbles, ExchangesHalvesAndIsItsOwnInverse) {
    // '1' (0x31) becomes 0x13, CR (0x0D) becomes 0xD0 and LF (0x0A) becomes 0xA0.
    EXPECT_EQ(SwapNibbles("1\r\n"), std::string("\x13\xD0\xA0"));
    std::string every;
    for (int b = 0; b < 256; ++b)
        every.push_back(static_cast<char>(b));
    const std::string swapped = SwapNibbles(every);
    ASSERT_EQ(swapped.size(), 256u);
    EXPECT_EQ(static_cast<unsigned char>(swapped[0xAB]), 0xBA);
    // Swapping twice gives back all 256 byte values, so the one function both writes and reads the
    // files.
    EXPECT_EQ(SwapNibbles(swapped), every);
}

TEST(ScaledStat, TwoThirdsWithFloorOfOne) {
    struct Case {
        double x;
        const char* expected;
    };
    // The figure is cut to two thirds with 1.0 as the floor: 6.0 gives 4.0, 2.0 gives 1.33 shown
    // as 1.3, and 15.3 gives 10.2. 1.2 (0.8), 1.5 (1.0) and 0.0 all end at 1.0.
    for (const Case& c : {Case{1.2, "1.0"}, Case{6.0, "4.0"}, Case{2.0, "1.3"}, Case{1.5, "1.0"},
                          Case{0.0, "1.0"}, Case{15.3, "10.2"}}) {
        EXPECT_EQ(FormatPoint(ScaledStat(c.x)), c.expected) << c.x;
        // The result is already rounded to one decimal, so it equals its shown value.
        EXPECT_EQ(ScaledStat(c.x), RoundedPoint(ScaledStat(c.x))) << c.x;
    }
}

TEST(CourseStatsFileName, KindAndFallbacks) {
    struct File {
        int folder;  // 0 or 1
        const char* name;
        int marker;  // the win figure of its cell [0][0]
    };
    struct Case {
        const char* course;
        const char* surface;
        const char* side;
        std::vector<File> files;
        const char* expectedName;
        const char* expectedWin;  // "0.0" when nothing is loaded
    };
    // Names join the course code as these cases use it (東京 04, 中山 05), S for 芝 or D for ダ, O for
    // 外, and the distance. 内 or no side uses the plain name, and a missing outer file falls back
    // to it. 障 or no surface names no file.
    const std::vector<Case> cases = {
        {"中山", "芝", "外", {{0, "05SO1600.dat", 1}, {0, "05S1600.dat", 2}}, "05SO1600.dat", "1.0"},
        {"中山", "芝", "外", {{0, "05S1600.dat", 2}}, "05S1600.dat", "2.0"},
        {"中山", "芝", "内", {{0, "05SO1600.dat", 1}, {0, "05S1600.dat", 2}}, "05S1600.dat", "2.0"},
        {"中山", "芝", "", {{0, "05SO1600.dat", 1}, {0, "05S1600.dat", 2}}, "05S1600.dat", "2.0"},
        // An outer-course file in any folder beats the plain one in an earlier folder.
        {"中山", "芝", "外", {{0, "05S1600.dat", 2}, {1, "05SO1600.dat", 3}}, "05SO1600.dat", "3.0"},
        // The first folder holding the name wins.
        {"東京", "ダ", "", {{0, "04D1600.dat", 1}, {1, "04D1600.dat", 2}}, "04D1600.dat", "1.0"},
        {"東京", "ダ", "", {{1, "04D1600.dat", 2}}, "04D1600.dat", "2.0"},
        // A course without a code looks for the bare kind and distance.
        {"大井", "ダ", "", {{0, "D1600.dat", 4}}, "D1600.dat", "4.0"},
        {"東京", "ダ", "", {{0, "04S1600.dat", 1}}, "04D1600.dat", "0.0"},
        {"東京", "障", "", {{0, "04S1600.dat", 1}, {0, "04D1600.dat", 2}}, "", "0.0"},
        {"東京", "", "", {{0, "04S1600.dat", 1}, {0, "04D1600.dat", 2}}, "", "0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.course) + c.surface + c.side + " → " + c.expectedName);
        TempDir dir;
        const std::vector<fs::path> folders = {dir.path() / "first", dir.path() / "second"};
        for (const auto& folder : folders)
            fs::create_directories(folder);
        for (const File& file : c.files)
            WriteStats(folders[static_cast<std::size_t>(file.folder)] / file.name,
                       DistinctLines(file.marker));

        const Loaded got = Load(folders, c.course, c.surface, "1600", c.side);
        // When nothing is found, the result still names the file looked for, such as 04D1600.dat,
        // and both tables are zero; only a surface without a letter leaves the name empty.
        const bool loaded = std::string(c.expectedWin) != "0.0";
        EXPECT_EQ(got.result.fileName, c.expectedName);
        EXPECT_EQ(got.result.StatsLoaded, loaded);
        EXPECT_EQ(got.result.message, "");
        EXPECT_EQ(got.win[0][0], c.expectedWin);
        if (!loaded) {
            EXPECT_TRUE(AllZero(got.win));
            EXPECT_TRUE(AllZero(got.ret));
        }
    }
}

TEST(LoadCourseStats, NigeCountChoosesTheLineGroup) {
    TempDir dir;
    WriteStats(dir.path() / "04S1600.dat", DistinctLines(0));
    for (const auto& [nigeCount, group] : std::vector<std::pair<int, int>>{{0, 0}, {2, 0}, {3, 1}, {7, 1}}) {
        SCOPED_TRACE(nigeCount);
        const Loaded got = Load({dir.path()}, "東京", "芝", "1600", "", nigeCount);
        ASSERT_TRUE(got.result.StatsLoaded);
        for (int row = 0; row < 4; ++row) {
            const std::string w = std::to_string(10 * group + row);
            for (int col = 0; col < 4; ++col) {
                EXPECT_EQ(got.win[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)], w + ".0");
                EXPECT_EQ(got.ret[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)], w + ".5");
            }
        }
    }
}

TEST(LoadCourseStats, ThinCellsFallBackToThePools) {
    struct Case {
        const char* own;
        const char* sameTrackPool;
        const char* otherTrackPool;
        const char* win;  // expected in a same-track column and in the 別ﾄﾗｯｸ column
        const char* ret;
        const char* otherWin;
        const char* otherRet;
    };
    // A count of 30 or more keeps the own figures; 29 or fewer takes the same-track pool for
    // columns 0-2 and the other-track pool for column 3. A pool of 30 or more is copied, and a
    // thinner one goes through ScaledStat, so 2.0,6.0,10 gives 1.3 and 4.0.
    const std::vector<Case> cases = {
        {"7.24,9.86,30", "2.0,6.0,10", "1.2,2.0,10", "7.2", "9.9", "7.2", "9.9"},
        {"7.2,9.8,29", "3.0,6.5,30", "4.0,5.5,31", "3.0", "6.5", "4.0", "5.5"},
        {"7.2,9.8,29", "2.0,6.0,29", "1.2,15.3,0", "1.3", "4.0", "1.0", "10.2"},
        // An unscaled pool is taken as it is, zero and unreadable text included.
        {"7.2,9.8,0", "0.0,x,30", "0,0,30", "0.0", "0.0", "0.0", "0.0"},
        // Own figures that are not numbers count as zero.
        {"?,,45", "2.0,6.0,10", "1.2,2.0,10", "0.0", "0.0", "0.0", "0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.own);
        TempDir dir;
        WriteStats(dir.path() / "04S1600.dat",
                   std::vector<std::string>(8, Line(c.own, c.sameTrackPool, c.otherTrackPool)));
        const Loaded got = Load({dir.path()}, "東京", "芝", "1600");
        ASSERT_TRUE(got.result.StatsLoaded);
        for (std::size_t row = 0; row < 4; ++row) {
            for (std::size_t col = 0; col < 3; ++col) {
                EXPECT_EQ(got.win[row][col], c.win);
                EXPECT_EQ(got.ret[row][col], c.ret);
            }
            EXPECT_EQ(got.win[row][3], c.otherWin);
            EXPECT_EQ(got.ret[row][3], c.otherRet);
        }
    }
}

TEST(LoadCourseStats, EachCellDecidesOnItsOwnCount) {
    TempDir dir;
    // Cell by cell: count 30 keeps 5.0/8.0. Count 29 takes the same-track pool 3.0/6.0 as it is,
    // its count being 30. Count 100 keeps 5.1/8.1. Count 29 in the last column takes the
    // other-track pool 6.0/2.0, scaled to 4.0/1.3 because its count is 29.
    WriteStats(
        dir.path() / "04D1400.dat",
        std::vector<std::string>(8, "5.0,8.0,30,5.0,8.0,29,5.1,8.1,100,5.0,8.0,29,3.0,6.0,30,6.0,2.0,29"));
    const Loaded got = Load({dir.path()}, "東京", "ダ", "1400");
    ASSERT_TRUE(got.result.StatsLoaded);
    const TextTable::value_type winRow = {"5.0", "3.0", "5.1", "4.0"};
    const TextTable::value_type retRow = {"8.0", "6.0", "8.1", "1.3"};
    // The figures are held at their shown value: 5.1 exactly as the text reads.
    EXPECT_EQ(got.figures[0][2], 5.1);
    for (std::size_t row = 0; row < 4; ++row) {
        EXPECT_EQ(got.win[row], winRow);
        EXPECT_EQ(got.ret[row], retRow);
    }
}

TEST(LoadCourseStats, ShortFileFailsSilently) {
    TempDir dir;
    std::vector<std::string> lines = DistinctLines(0);
    // Seven lines cannot fill both groups, so the load fails without a message and leaves zeros.
    lines.pop_back();
    WriteStats(dir.path() / "04S1600.dat", lines);
    const Loaded got = Load({dir.path()}, "東京", "芝", "1600");
    EXPECT_FALSE(got.result.StatsLoaded);
    EXPECT_EQ(got.result.message, "");
    EXPECT_TRUE(AllZero(got.win));
    EXPECT_TRUE(AllZero(got.ret));
}

TEST(LoadCourseStats, LineWithWrongFieldCountStopsWithMessage) {
    const std::string good = Line("6.0,9.0,50");
    // One field short or one too many: 17 or 19 fields instead of 18.
    for (const std::string& bad : {good.substr(0, good.rfind(',')), good + ",1"}) {
        SCOPED_TRACE(bad);
        TempDir dir;
        // Line 3 (差し of the small group) is broken; a broken line the race does not use is harmless.
        std::vector<std::string> lines(8, good);
        lines[2] = bad;
        lines[7] = bad;
        WriteStats(dir.path() / "01SO1800.dat", lines);
        const Loaded got = Load({dir.path()}, "阪神", "芝", "1800", "外", 2);
        EXPECT_FALSE(got.result.StatsLoaded);
        EXPECT_EQ(got.result.message, "01SO1800.datが不正です。処理を中止します。");
        for (std::size_t row = 0; row < 4; ++row) {
            // Rows read before the broken line keep their figures; the broken row and those after
            // it are zero, not the -99 that Load placed.
            const TextTable::value_type expectedWin = row < 2
                                                          ? TextTable::value_type{"6.0", "6.0", "6.0", "6.0"}
                                                          : TextTable::value_type{"0.0", "0.0", "0.0", "0.0"};
            EXPECT_EQ(got.win[row], expectedWin) << row;
        }

        lines[2] = good;
        WriteStats(dir.path() / "01SO1800.dat", lines);
        EXPECT_TRUE(Load({dir.path()}, "阪神", "芝", "1800", "外", 2).result.StatsLoaded);
    }
}

TEST(LoadCourseStats, UnreadableNumbersAndFilesThrow) {
    struct Case {
        std::string line;
        const char* text;   // named in the message
        const char* place;  // where it stood: file, line and field
    };
    // Counts must be whole numbers, so 3O and 29.5 throw. A thin own cell sends the load to the
    // pool, whose count must parse, and whose figures must parse too when it is thin; nan is
    // refused as well.
    const std::vector<Case> cases = {
        {Line("6.0,9.0,3O"), "3O", "04S1600.dat の 1 行目、3 番目の項目: "},
        {Line("6.0,9.0,29.5"), "29.5", "04S1600.dat の 1 行目、3 番目の項目: "},
        {Line("6.0,9.0,10", "2.0,6.0,abc"), "abc", "04S1600.dat の 1 行目、15 番目の項目: "},
        // A thin pool has to be scaled, so its figures must be numbers.
        {Line("6.0,9.0,10", "2.0,six,10"), "six", "04S1600.dat の 1 行目、14 番目の項目: "},
        {Line("6.0,9.0,10", "1.0,1.0,100", "nan,2.0,5"), "nan", "04S1600.dat の 1 行目、16 番目の項目: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TempDir dir;
        WriteStats(dir.path() / "04S1600.dat", std::vector<std::string>(8, c.line));
        CourseTable win;
        CourseTable ret;
        try {
            LoadCourseStats({dir.path()}, "東京", "芝", "1600", "", 0, win, ret);
            ADD_FAILURE() << "no ConversionError";
        } catch (const ConversionError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.text), std::string::npos) << message;
            EXPECT_TRUE(message.starts_with(c.place)) << message;
        }
    }

    // A folder or a link that leads nowhere in place of the file is a broken installation, not a
    // missing file: the race must not silently lose its points.
    struct Broken {
        const char* what;
        void (*make)(const fs::path& file);
        const char* reason;  // the message says why, in the program's language
    };
    // Each stands where the file should be: a directory, a link to a missing file, and a link to
    // itself.
    const Broken broken[] = {
        {"folder", [](const fs::path& file) { fs::create_directories(file); }, "フォルダ"},
        {"dangling link",
         [](const fs::path& file) { fs::create_symlink(file.parent_path() / "gone.dat", file); },
         "見つかりません"},
        {"looping link", [](const fs::path& file) { fs::create_symlink(file.filename(), file); }, "循環"},
    };
    for (const Broken& b : broken) {
        SCOPED_TRACE(b.what);
        TempDir dir;
        TempDir fallback;  // a good file in a later folder must not stand in for the broken one
        WriteStats(fallback.path() / "04S1600.dat", DistinctLines(1));
        b.make(dir.path() / "04S1600.dat");
        CourseTable win;
        CourseTable ret;
        try {
            // The later folder holds a good file, yet the load must throw rather than use it.
            LoadCourseStats({dir.path(), fallback.path()}, "東京", "芝", "1600", "", 0, win, ret);
            ADD_FAILURE() << "no IoError";
        } catch (const IoError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(b.reason), std::string::npos) << message;
            EXPECT_NE(message.find("04S1600.dat"), std::string::npos) << message;
        }
    }
}

TEST(LoadCourseStats, DistanceCannotLeaveTheFolders) {
    TempDir dir;
    const fs::path folder = dir.path() / "Data";
    fs::create_directories(folder / "04S");
    // "04S" + "/../" + ".dat" would name folder/.dat.
    WriteStats(folder / ".dat", DistinctLines(0));
    // The distance /../ would make 04S/../.dat, which resolves to the .dat written here, and the
    // load must not read it.
    const Loaded got = Load({folder}, "東京", "芝", "/../");
    EXPECT_FALSE(got.result.StatsLoaded);
    EXPECT_TRUE(AllZero(got.win));
}

TEST(StatisticsFolders, OverrideFirstThenDataFolderExistingOnly) {
    TempDir dir;
    const fs::path override = dir.path() / "override";
    const fs::path home = dir.path() / "home";
    fs::create_directories(override);
    fs::create_directories(home / "Data");
    {
        // An existing override comes first, then the Data folder under home, with the bundled
        // folder last.
        const ScopedEnv env("LUNAVEL_STATS_DIR", override.string());
        const std::vector<fs::path> folders = StatisticsFolders(home);
        ASSERT_GE(folders.size(), 3u);  // the source tree's copy exists in every build
        EXPECT_EQ(folders[0], override);
        EXPECT_EQ(folders[1], home / "Data");
        EXPECT_EQ(folders.back(), fs::path(LUNAVEL_DATA_DIR "/Data"));
    }
    {
        // A missing override and a missing home leave only folders that exist, and the bundled one
        // stays last.
        const ScopedEnv env("LUNAVEL_STATS_DIR", (dir.path() / "missing").string());
        const std::vector<fs::path> folders = StatisticsFolders(dir.path() / "nohome");
        ASSERT_FALSE(folders.empty());
        EXPECT_EQ(folders.back(), fs::path(LUNAVEL_DATA_DIR "/Data"));
        for (const auto& folder : folders)
            EXPECT_TRUE(fs::is_directory(folder)) << folder;
    }
}

TEST(LoadCourseStats, BundledTokyoTurf1600) {
    TempDir home;
    const ScopedEnv env("LUNAVEL_STATS_DIR", "");
    for (const int nigeCount : {0, 3}) {
        SCOPED_TRACE(nigeCount);
        // Home is an empty temp folder, so the file must come from the bundled statistics.
        const Loaded got = Load(StatisticsFolders(home.path()), "東京", "芝", "1600", "", nigeCount);
        ASSERT_TRUE(got.result.StatsLoaded) << got.result.message;
        EXPECT_EQ(got.result.fileName, "04S1600.dat");
        for (std::size_t row = 0; row < 4; ++row) {
            for (std::size_t col = 0; col < 4; ++col) {
                // Both line groups of the bundled file must give a nonzero figure in every cell.
                EXPECT_NE(got.win[row][col], "0.0") << row << "," << col;
                EXPECT_NE(got.ret[row][col], "0.0") << row << "," << col;
            }
        }
    }
}

}  // namespace
}  // namespace lunavel
