#include "core/betting/manual_popularity.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "core/fileio.h"
#include "core/text/cp932.h"
#include "test_support.h"

namespace lunavel {
namespace {

namespace fs = std::filesystem;
using Ranks = std::vector<int>;

TEST(ManualPopularityFile, PathAndSection) {
    const fs::path data = "/data";
    EXPECT_EQ(ManualPopularityPath(data, "2009/06/07(日)"), data / "UserOdds" / "20090607.ods");
    // Only digits reach the file name: the date is read from the race-day files.
    const fs::path odd = ManualPopularityPath(data, "2009/../07/x");
    EXPECT_EQ(odd.parent_path(), data / "UserOdds");
    EXPECT_EQ(odd.filename(), "2009__07.ods");

    EXPECT_EQ(ManualPopularitySection("東京", "11"), "東京11R");
    EXPECT_EQ(ManualPopularitySection("中山", "01"), "中山01R");
}

TEST(ManualPopularityFile, NewFileRoundTrip) {
    test::TempDir dir;
    const fs::path file = ManualPopularityPath(dir.path(), "2009/06/07(日)");
    EXPECT_EQ(ReadManualPopularity(file, "東京01R"), std::nullopt);

    SaveManualPopularity(file, "東京01R", {3, 1, 2, 2});
    EXPECT_EQ(ReadFileBytes(file), EncodeCp932("[東京01R]\r\nOddsRank=3,1,2,2\r\n"));
    EXPECT_EQ(ReadManualPopularity(file, "東京01R"), (Ranks{3, 1, 2, 2}));

    // Race 3 joins race 1; saving race 1 again replaces only its value.
    SaveManualPopularity(file, "東京03R", {1, 2});
    SaveManualPopularity(file, "東京01R", {4, 3, 2, 1});
    EXPECT_EQ(ReadFileBytes(file),
              EncodeCp932("[東京01R]\r\nOddsRank=4,3,2,1\r\n[東京03R]\r\nOddsRank=1,2\r\n"));
    EXPECT_EQ(ReadManualPopularity(file, "東京03R"), (Ranks{1, 2}));
    EXPECT_EQ(ReadManualPopularity(file, "東京02R"), std::nullopt);
}

TEST(ManualPopularityFile, KeepsEverythingElseOfAnExistingFile) {
    test::TempDir dir;
    fs::create_directory(dir.path() / "UserOdds");
    const fs::path file = dir.path() / "UserOdds" / "20090607.ods";
    const std::string before = EncodeCp932(
        "; 手入力\n"
        "[中山11R]\n"
        "Memo=メモ\n"
        "OddsRank=2,1\n"
        "\n"
        " [ 東京11r ] \n"
        "Foo = bar\n"
        "oddsrank = 2,3,1\n"
        "Baz=1\n"
        "\n"
        "[東京ゾ]\n"
        "Other=1\n"
        "\n");
    test::WriteBytes(file, before);

    // Section and key names match without regard to ASCII case, blanks around them ignored.
    EXPECT_EQ(ReadManualPopularity(file, "東京11R"), (Ranks{2, 3, 1}));
    SaveManualPopularity(file, "東京11R", {1, 3, 2});
    // A section without the key gets it after its last line, before the empty line. Every line
    // the rewrite does not change keeps its bytes, LF line ends included; a changed line keeps its end.
    SaveManualPopularity(file, "東京ゾ", {2, 1});
    SaveManualPopularity(file, "札幌1R", {1, 2});
    const std::string after = EncodeCp932(
        "; 手入力\n"
        "[中山11R]\n"
        "Memo=メモ\n"
        "OddsRank=2,1\n"
        "\n"
        " [ 東京11r ] \n"
        "Foo = bar\n"
        "OddsRank=1,3,2\n"
        "Baz=1\n"
        "\n"
        "[東京ゾ]\n"
        "Other=1\n"
        "OddsRank=2,1\r\n"
        "\n"
        "[札幌1R]\r\n"
        "OddsRank=1,2\r\n");
    EXPECT_EQ(ReadFileBytes(file), after);
    EXPECT_EQ(ReadManualPopularity(file, "中山11R"), (Ranks{2, 1}));
    EXPECT_EQ(ReadManualPopularity(file, "東京ゾ"), (Ranks{2, 1}));
}

TEST(ManualPopularityFile, OtherLinesKeepTheirBytes) {
    test::TempDir dir;
    const fs::path file = dir.path() / "x.ods";
    // A lone CR, a blank line end with trailing blanks, and a last line without a line end.
    const std::string before = "[A]\rMemo=x  \r\n[B]\nOddsRank=1,2\n[C]\nOther=1";
    test::WriteBytes(file, before);
    SaveManualPopularity(file, "B", {2, 1});
    SaveManualPopularity(file, "C", {1, 2});
    EXPECT_EQ(ReadFileBytes(file), "[A]\rMemo=x  \r\n[B]\nOddsRank=2,1\n[C]\nOther=1\r\nOddsRank=1,2\r\n");
}

TEST(ManualPopularityFile, DoubleByteNamesCompareExactly) {
    test::TempDir dir;
    const fs::path file = dir.path() / "x.ods";
    // ア is 83 41 and ヂ is 83 61: the trail bytes differ only as "A" and "a" do.
    test::WriteBytes(file, EncodeCp932("[東京ア]\r\nOddsRank=1,2\r\n"));
    EXPECT_EQ(ReadManualPopularity(file, "東京ヂ"), std::nullopt);
    SaveManualPopularity(file, "東京ヂ", {2, 1});
    EXPECT_EQ(ReadManualPopularity(file, "東京ア"), (Ranks{1, 2}));
    EXPECT_EQ(ReadManualPopularity(file, "東京ヂ"), (Ranks{2, 1}));
}

TEST(ManualPopularityFile, StoredValuesAsTheyStand) {
    test::TempDir dir;
    const fs::path file = dir.path() / "x.ods";
    test::WriteBytes(file,
                     "[A]\r\nOddsRank=1,x,3\r\n[B]\r\nOddsRank=5\r\n[C]\r\nOddsRank=\r\n[D]\r\nOther=1,2\r\n"
                     "[E]\r\nOddsRank=2,1,,4,3\r\n[G]\r\nOddsRank=1,3,4,-1,99\r\n");
    struct Case {
        const char* section;
        std::optional<Ranks> ranks;
    };
    const Case cases[] = {
        {"A", Ranks{1, 0, 3}},        // not a number → 0
        {"B", std::nullopt},          // no ","
        {"C", std::nullopt},          // empty
        {"D", std::nullopt},          // key missing
        {"E", Ranks{2, 1, 0, 4, 3}},  // the caller checks the length against the runners
        {"F", std::nullopt},          // section missing
        {"G", Ranks{1, 3, 4, 0, 0}},  // ranks outside 0 … the runners are not entered
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadManualPopularity(file, c.section), c.ranks) << c.section;
}

TEST(ManualPopularityFile, FailuresWriteNothing) {
    test::TempDir dir;
    // A file named UserOdds stands where the folder belongs.
    test::WriteBytes(dir.path() / "UserOdds", "x");
    const fs::path file = ManualPopularityPath(dir.path(), "2009/06/07(日)");
    EXPECT_THROW(SaveManualPopularity(file, "東京11R", {1, 2}), IoError);
    EXPECT_EQ(ReadFileBytes(dir.path() / "UserOdds"), "x");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    // A folder where the file belongs cannot be read.
    test::TempDir other;
    fs::create_directories(other.path() / "UserOdds" / "20090607.ods");
    const fs::path blocked = ManualPopularityPath(other.path(), "2009/06/07(日)");
    EXPECT_THROW(ReadManualPopularity(blocked, "東京11R"), IoError);
    EXPECT_THROW(SaveManualPopularity(blocked, "東京11R", {1, 2}), IoError);
    EXPECT_TRUE(fs::is_directory(blocked));
    EXPECT_EQ(std::distance(fs::directory_iterator(other.path() / "UserOdds"), fs::directory_iterator()), 1);
}

TEST(PopularityList, ItemsAreTheEmptyCellThenEveryRank) {
    EXPECT_EQ(PopularityItems(3), (std::vector<std::string>{"", "1位", "2位", "3位"}));
}

}  // namespace
}  // namespace lunavel
