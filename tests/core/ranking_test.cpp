/*
 * Checks the ranking helpers in core/analysis/ranking.h: the point-type borders, the type number,
 * the course-table lookup, popularity from odds, the marks RankRunners gives and how marks are
 * printed. OddsLine and Runner build each input field by field, so every case sets only what the
 * call under test reads.
 */
#include "core/analysis/ranking.h"

#include <gtest/gtest.h>

#include "core/data/layout.h"
#include "test_support.h"

namespace lunavel {
namespace {

// Each case sits on a border. (5.0, 7.9) is S but (5.0, 8.0) is SS, (4.9, 5.0) is D, and a runner
// below both borders, including (0, 0), gets an empty type.
TEST(PointTypeOf, Borders) {
    struct Case {
        double win, ret;
        const char* type;
    };
    const Case cases[] = {
        {5.0, 8.0, "SS"}, {5.0, 7.9, "S"}, {5.0, 5.0, "S"}, {6.0, 4.9, "M"},
        {4.9, 9.0, "D"},  {4.9, 5.0, "D"}, {4.9, 4.9, ""},  {0.0, 0.0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PointTypeOf(c.win, c.ret), c.type) << c.win << " " << c.ret;
}

// The number runs from 3 for SS down to 0 for D. Without a type, a runner with a style gets -1 and
// one without a style gets -2.
TEST(TypeNumber, ByTypeAndStyle) {
    EXPECT_EQ(TypeNumber("SS", "逃げ"), 3);
    EXPECT_EQ(TypeNumber("S", ""), 2);
    EXPECT_EQ(TypeNumber("M", "差し"), 1);
    EXPECT_EQ(TypeNumber("D", "追込"), 0);
    EXPECT_EQ(TypeNumber("", "先行"), -1);
    EXPECT_EQ(TypeNumber("", ""), -2);
}

// The style picks the row and the pattern the column, so 差し with 短縮 reads table[2][1]. The table
// starts zeroed, so an unset cell and any empty text both give 0.0.
TEST(LookupPoint, PatternSelectsCell) {
    CourseTable table{};
    table[2][1] = 7.4;
    table[0][3] = 3.0;
    EXPECT_DOUBLE_EQ(LookupPoint("差し", "短縮", table), 7.4);
    EXPECT_DOUBLE_EQ(LookupPoint("逃げ", "別ﾄﾗｯｸ", table), 3.0);
    EXPECT_DOUBLE_EQ(LookupPoint("逃げ", "同距離", table), 0.0);
    EXPECT_DOUBLE_EQ(LookupPoint("", "短縮", table), 0.0);
    EXPECT_DOUBLE_EQ(LookupPoint("差し", "", table), 0.0);
}

std::string Key() {
    return "0420090304110920090607";
}

// Horse i's odds go into WinOdds(i + 1), which numbers horses from 1. The record is Md2Length long
// and carries the race key.
std::string OddsLine(const std::vector<std::string>& odds, std::string_view key = Key()) {
    test::RecordLine line(layout::Ods::Md2Length);
    line.SetRaw(layout::Ods::RaceKey, key);
    for (std::size_t i = 0; i < odds.size(); ++i) {
        line.SetRaw(layout::Ods::WinOdds(static_cast<int>(i) + 1), odds[i]);
    }
    return line.str();
}

// The header is only a race key. PopularityFromOdds ranks the odds only when that key matches the
// odds record's key.
TEST(PopularityFromOdds, RanksTiesAndPlaceholders) {
    const std::string header = test::RecordLine(100).SetRaw(layout::Den1::RaceKey, Key()).str();
    struct Case {
        const char* name;
        std::vector<std::string> odds;
        std::vector<int> ranks;
    };
    const Case cases[] = {
        {"ties share a rank and skip the next", {"00035", "00035", "00041"}, {1, 1, 3}},
        {"star and dash read as 00500", {"  *  ", "00499", "  -  ", "00501"}, {2, 1, 2, 4}},
        {"equal values in other texts rank apart", {"00035", " 0035", "00020"}, {2, 3, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PopularityFromOdds(OddsLine(c.odds), header, static_cast<int>(c.odds.size())), c.ranks)
            << c.name;
    }
    // This key differs from the header's, so every runner gets popularity 0.
    EXPECT_EQ(PopularityFromOdds(OddsLine({"00035", "00041"}, "0420090304110920090614"), header, 2),
              (std::vector<int>{0, 0}));
}

// A runner with its points, type, popularity and RT set as the ranking reads them.
TBachu Runner(double win, double ret, int popularity, int rt = 50, const char* style = "先行") {
    TBachu runner;
    runner.RunningStyle = style;
    runner.WinPoint = win;
    runner.ReturnPoint = ret;
    // The total and type are derived from win and return exactly as the ranking expects. A case
    // therefore sets only the two points.
    runner.TotalPoint = win + ret;
    runner.PointType = PointTypeOf(win, ret);
    runner.Popularity = popularity;
    runner.RT = rt;
    return runner;
}

TEST(RankRunners, Passes) {
    struct Case {
        const char* name;
        std::vector<TBachu> runners;
        MarkedHorseList marks;
    };
    const Case cases[] = {
        {"equal totals make the axis pair, lower popularity first; D runners then the most popular",
         {Runner(6, 9, 3), Runner(6, 9, 1), Runner(3, 6, 2), Runner(2, 3, 4), Runner(1, 1, 5),
          Runner(4, 5, 6), Runner(5, 4, 7)},
         {2, 1, 3, 6, 4, 5}},
        {"one runner of 11.0 or more, two D runners in total order, then the most popular",
         {Runner(6, 9, 1), Runner(5, 6, 2), Runner(7, 4.5, 9), Runner(3, 6, 5), Runner(4, 5.5, 6),
          Runner(2, 2, 3), Runner(1, 1, 4)},
         {1, 2, 3, 5, 4, 6}},
        {"four runners of 11.0 or more fill every triangle in the first pass",
         {Runner(6, 9, 1), Runner(5, 6, 2), Runner(7, 4.5, 9), Runner(7, 4.2, 10), Runner(3, 8.5, 11),
          Runner(2, 9.5, 12), Runner(1, 1, 3)},
         {1, 2, 3, 5, 6, 4}},
        {"no axis candidate: the two most popular",
         {Runner(3, 6, 3), Runner(2, 2, 1), Runner(1, 1, 2), Runner(3, 5.5, 4)},
         {2, 3, 1, 4, 0, 0}},
        {"second mark by win and return points among axis runners",
         {Runner(6, 9, 5), Runner(5, 7, 2), Runner(6, 5, 3), Runner(1, 1, 1)},
         {1, 3, 2, 4, 0, 0}},
        {"second mark by popularity when no axis runner is left",
         {Runner(6, 9, 5), Runner(1, 1, 4), Runner(2, 2, 2), Runner(3, 3, 3)},
         {1, 3, 4, 2, 0, 0}},
        {"a total of 10.96 shows as 11.0 and passes",
         {Runner(6, 9, 1), Runner(5, 6, 2), Runner(6.46, 4.5, 9), Runner(2, 2, 3)},
         {1, 2, 3, 4, 0, 0}},
        {"RT decides between equal popularity",
         {Runner(6, 9, 1), Runner(5, 6, 2), Runner(1, 1, 3, 40), Runner(1, 1, 3, 60), Runner(1, 1, 3, 50)},
         {1, 2, 4, 5, 3, 0}},
    };
    // Each pass runs with class 500万 and the flag on. No case expects a message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RankResult result = RankRunners(c.runners, "500万", true);
        EXPECT_EQ(result.MarkedHorses, c.marks);
        EXPECT_EQ(result.message, "");
    }
}

// An S runner is an axis up to popularity 8 and an M runner up to popularity 2. When the candidate
// is not an axis, horse 2 (popularity 1) takes the first mark instead.
TEST(RankRunners, AxisRules) {
    struct Case {
        const char* name;
        TBachu candidate;
        int first;
    };
    // Horse 1 is the candidate; horse 2 is the most popular non-axis runner.
    const Case cases[] = {
        {"S with popularity 8 is an axis", Runner(5, 6, 8), 1},
        {"S with popularity 9 is not", Runner(5, 6, 9), 2},
        {"M with popularity 2 is an axis", Runner(6, 4, 2), 1},
        {"M with popularity 3 is not", Runner(6, 4, 3), 2},
    };
    for (const Case& c : cases) {
        const std::vector<TBachu> runners{c.candidate, Runner(1, 1, 1), Runner(1, 2, 4), Runner(2, 2, 5)};
        EXPECT_EQ(RankRunners(runners, "未勝利", true).MarkedHorses[0], c.first) << c.name;
    }
}

// RankRunners gives no marks for class 新馬, for the flag off, when any runner has popularity 0,
// when every runner has zero points, or for an empty field.
TEST(RankRunners, NoMarks) {
    const std::vector<TBachu> runners{Runner(6, 9, 1), Runner(5, 6, 2), Runner(1, 1, 3)};
    EXPECT_EQ(RankRunners(runners, "新馬", true).MarkedHorses, MarkedHorseList{});
    EXPECT_EQ(RankRunners(runners, "未勝利", false).MarkedHorses, MarkedHorseList{});
    std::vector<TBachu> noPopularity = runners;
    noPopularity[0].Popularity = 0;
    EXPECT_EQ(RankRunners(noPopularity, "未勝利", true).MarkedHorses, MarkedHorseList{});
    const std::vector<TBachu> noPoints{Runner(0, 0, 1), Runner(0, 0, 2)};
    EXPECT_EQ(RankRunners(noPoints, "未勝利", true).MarkedHorses, MarkedHorseList{});
    EXPECT_EQ(RankRunners({}, "未勝利", true).MarkedHorses, MarkedHorseList{});
}

// One runner still takes the first mark, and the message "×" reports the mismatch.
TEST(RankRunners, SingleRunnerReportsTheTableMismatch) {
    const RankResult result = RankRunners({Runner(6, 9, 1)}, "未勝利", true);
    EXPECT_EQ(result.MarkedHorses, (MarkedHorseList{1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(result.message, "×");
}

// MarkOrder gives the mark's position counted from 1, or 99 when the horse is unmarked, and
// MarkText gives empty text for 99. RankString stops at the first 0 and gives empty text when
// there are no marks.
TEST(Marks, OrderTextAndRankString) {
    const MarkedHorseList marks{5, 12, 3, 0, 0, 0};
    EXPECT_EQ(MarkOrder(marks, 12), 2);
    EXPECT_EQ(MarkOrder(marks, 7), 99);
    EXPECT_EQ(MarkText(1), "<BR><P ALIGN=\"center\">◎</P>");
    EXPECT_EQ(MarkText(2), "<BR><P ALIGN=\"center\">○</P>");
    EXPECT_EQ(MarkText(6), "<BR><P ALIGN=\"center\">△</P>");
    EXPECT_EQ(MarkText(99), "");
    EXPECT_EQ(RankString(marks), "rank=5,12,3");
    EXPECT_EQ(RankString(MarkedHorseList{5, 12, 3, 8, 1, 14}), "rank=5,12,3,8,1,14");
    EXPECT_EQ(RankString(MarkedHorseList{}), "");
}

}  // namespace
}  // namespace lunavel
