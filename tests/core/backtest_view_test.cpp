// The backtest as the window shows it: axis scales, the pictures' geometry (no label overlaps
// another or leaves the picture), the table's texts and the CSV and TAB text of the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/results_view/backtest_chart.h"
#include "core/results_view/backtest_table.h"
#include "core/text/cp932.h"

namespace lunavel {
namespace {

// A fixed font: 7 units a character, so a test knows every label's width.
double SevenPerChar(std::string_view text) {
    double n = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return 7.0 * n;
}

BacktestGroup Group(std::string key, int winRuns, int wins, int finishRuns, int top2, int top3,
                    int returnRuns, double returnPct) {
    BacktestGroup g;
    g.key = std::move(key);
    g.winRuns = winRuns;
    g.wins = wins;
    g.finishRuns = finishRuns;
    g.top2 = top2;
    g.top3 = top3;
    g.winRate = winRuns ? 100.0 * wins / winRuns : 0.0;
    g.winRateCI = WilsonInterval(wins, winRuns);
    g.top3Rate = finishRuns ? 100.0 * top3 / finishRuns : 0.0;
    g.top3RateCI = WilsonInterval(top3, finishRuns);
    g.returnRuns = returnRuns;
    g.noOdds = winRuns - returnRuns;
    g.returnPct = returnPct;
    g.returnCI = {returnPct * 0.6, returnPct * 1.5};
    return g;
}

// Labels centred on x (with their widths) lie inside [0, width] and keep kGap-free room apart.
void ExpectApart(const std::vector<ChartLabel>& labels, double width) {
    double right = -1e9;
    for (const ChartLabel& l : labels) {
        const double w = SevenPerChar(l.text);
        EXPECT_GE(l.x - w / 2, 0.0) << l.text;
        EXPECT_LE(l.x + w / 2, width) << l.text;
        EXPECT_GT(l.x - w / 2, right) << l.text << " overlaps the label before it";
        right = l.x + w / 2;
    }
}

TEST(NiceAxis, StepsOfOneTwoFiveEnclosingTheValues) {
    struct Case {
        double lo, hi;
        int maxTicks;
        std::vector<double> ticks;
    };
    const Case cases[] = {
        {0, 37.2, 6, {0, 10, 20, 30, 40}},
        {0, 100, 11, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
        {0, 100, 4, {0, 50, 100}},
        {80, 135, 5, {80, 100, 120, 140}},
        {0, 1, 5, {0, 0.5, 1}},
        {0, 0, 5, {0, 0.5, 1}},   // no span: one step
        {12, 3, 3, {0, 10, 20}},  // reversed
        {0, 7, 1, {0, 10}},       // at least two ticks
    };
    for (const Case& c : cases) {
        const ChartAxis axis = NiceAxis(c.lo, c.hi, c.maxTicks);
        ASSERT_EQ(axis.ticks.size(), c.ticks.size()) << c.lo << ".." << c.hi;
        for (std::size_t i = 0; i < c.ticks.size(); ++i)
            EXPECT_NEAR(axis.ticks[i], c.ticks[i], 1e-9) << c.lo << ".." << c.hi;
        EXPECT_DOUBLE_EQ(axis.lo, axis.ticks.front());
        EXPECT_DOUBLE_EQ(axis.hi, axis.ticks.back());
        EXPECT_LE(axis.lo, std::min(c.lo, c.hi));
        EXPECT_GE(axis.hi, std::max(c.lo, c.hi));
    }
}

TEST(DayNumber, DatesAndNonDates) {
    struct Case {
        const char* text;
        int day;
    };
    const Case cases[] = {{"19700101", 0}, {"19700102", 1}, {"20100109", 14618}, {"20100110", 14619},
                          {"20100230", 0}, {"2010011", 0},  {"abcdefgh", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(DayNumber(c.text), c.day) << c.text;
}

TEST(RateChart, BarsAndWhiskersOnTheScaleLabelsApart) {
    BacktestResult result;
    result.groups = {Group("◎", 120, 30, 110, 50, 66, 118, 92.0), Group("○", 120, 20, 112, 38, 50, 120, 80.0),
                     Group("△", 480, 50, 450, 100, 150, 470, 75.0),
                     Group("無印", 900, 20, 850, 60, 100, 880, 60.0)};
    const RateChartLayout chart = LayoutRateChart(result, 500, 300, 16, SevenPerChar);
    EXPECT_TRUE(chart.message.empty());
    ASSERT_EQ(chart.winBars.size(), 4U);
    ASSERT_EQ(chart.top3Bars.size(), 4U);
    const double foot = chart.plot.y + chart.plot.height;
    for (std::size_t i = 0; i < 4; ++i) {
        for (const ChartBar& bar : {chart.winBars[i], chart.top3Bars[i]}) {
            // Pixels grow downwards: the upper bound is above the value, the value above the lower bound.
            EXPECT_LE(bar.hi, bar.value);
            EXPECT_LE(bar.value, bar.lo);
            EXPECT_LE(bar.lo, foot);
            EXPECT_GE(bar.hi, chart.plot.y);
            EXPECT_GE(bar.centre - bar.halfWidth, chart.plot.x);
            EXPECT_LE(bar.centre + bar.halfWidth, chart.plot.x + chart.plot.width);
        }
        EXPECT_LT(chart.winBars[i].centre, chart.top3Bars[i].centre);
    }
    // The top-3 rate of ◎ is 60%: its bar stands at 60% of the axis's height when the axis ends at 100.
    ASSERT_FALSE(chart.yLabels.empty());
    EXPECT_EQ(chart.yLabels.front().text, "0%");
    const double axisTop = std::stod(chart.yLabels.back().text);
    EXPECT_GE(axisTop, result.groups[0].top3RateCI.hi);
    EXPECT_NEAR(foot - chart.top3Bars[0].value, chart.plot.height * 60.0 / axisTop, 1e-6);
    // Y labels right of the picture's left edge and no closer than a text line.
    for (std::size_t i = 0; i < chart.yLabels.size(); ++i) {
        EXPECT_GE(chart.yLabels[i].x - SevenPerChar(chart.yLabels[i].text), 0.0);
        if (i > 0) {
            EXPECT_GE(chart.yGrid[i - 1] - chart.yGrid[i], 16.0);
        }
    }
    ASSERT_EQ(chart.groupLabels.size(), 4U);
    EXPECT_EQ(chart.countLabels[3].text, "n=900");
    ExpectApart(chart.groupLabels, 500);
    ExpectApart(chart.countLabels, 500);
}

TEST(RateChart, CrowdedGroupsShowEveryKthLabel) {
    BacktestResult result;
    for (int m = 1; m <= 24; ++m)
        result.groups.push_back(
            Group("2010-" + std::to_string(100 + m).substr(1), 300, 30, 290, 60, 90, 300, 80));
    const RateChartLayout chart = LayoutRateChart(result, 400, 250, 16, SevenPerChar);
    EXPECT_EQ(chart.winBars.size(), 24U);
    EXPECT_LT(chart.groupLabels.size(), 24U);
    EXPECT_GE(chart.groupLabels.size(), 2U);
    EXPECT_EQ(chart.groupLabels.front().text, "2010-01");
    ExpectApart(chart.groupLabels, 400);
    ExpectApart(chart.countLabels, 400);
}

TEST(Charts, NothingToDrawIsSaidInWords) {
    BacktestResult none;
    EXPECT_EQ(LayoutRateChart(none, 400, 300, 16, SevenPerChar).message, "条件に合う出走がありません。");
    EXPECT_FALSE(LayoutReturnChart(none, 400, 300, 16, SevenPerChar).message.empty());
    none.unknown = 40;
    EXPECT_EQ(LayoutRateChart(none, 400, 300, 16, SevenPerChar).message,
              "結果の分かった出走がないので、率を描けません。");
    BacktestResult noOdds;
    noOdds.groups = {Group("◎", 10, 2, 10, 3, 4, 0, 0)};
    noOdds.seriesKey = "◎";
    const ReturnChartLayout chart = LayoutReturnChart(noOdds, 400, 300, 16, SevenPerChar);
    EXPECT_NE(chart.message.find("◎"), std::string::npos);
    EXPECT_TRUE(chart.points.empty());
}

BacktestResult Series(const std::vector<std::string>& dates) {
    BacktestResult result;
    result.groups = {Group("◎", 100, 20, 100, 30, 40, 100, 90)};
    result.seriesKey = "◎";
    long long staked = 0, paid = 0;
    int k = 0;
    for (const std::string& d : dates) {
        ReturnPoint p;
        p.date = d;
        p.runs = 6;
        staked += 600;
        paid += (k++ % 3 == 0) ? 1500 : 0;
        p.staked = staked;
        p.paid = paid;
        p.returnPct = 100.0 * static_cast<double>(paid) / static_cast<double>(staked);
        result.series.push_back(p);
    }
    return result;
}

TEST(ReturnChart, DatesAcrossTheSeasonLabelledApart) {
    // Every Saturday and Sunday of 20 weeks.
    std::vector<std::string> dates;
    for (int d = DayNumber("20100109"); d < DayNumber("20100109") + 140; d += 7)
        for (int add : {0, 1}) {
            const auto ymd = std::chrono::year_month_day(std::chrono::sys_days(std::chrono::days(d + add)));
            char text[16];
            std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(ymd.year()),
                          static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
            dates.push_back(text);
        }
    const BacktestResult result = Series(dates);
    struct Case {
        double width;
    };
    for (const Case c : {Case{640}, Case{300}, Case{1200}}) {
        const ReturnChartLayout chart = LayoutReturnChart(result, c.width, 300, 16, SevenPerChar);
        SCOPED_TRACE(c.width);
        EXPECT_TRUE(chart.message.empty());
        EXPECT_EQ(chart.title.text, "◎ の累積回収率 (240走)");
        EXPECT_GE(chart.title.x, SevenPerChar(chart.yTitle.text) + 8);
        ASSERT_EQ(chart.points.size(), dates.size());
        for (std::size_t i = 1; i < chart.points.size(); ++i)
            EXPECT_GT(chart.points[i].first, chart.points[i - 1].first);
        for (const auto& [x, y] : chart.points) {
            EXPECT_GE(x, chart.plot.x);
            EXPECT_LE(x, chart.plot.x + chart.plot.width);
            EXPECT_GE(y, chart.plot.y);
            EXPECT_LE(y, chart.plot.y + chart.plot.height);
        }
        ASSERT_GE(chart.xLabels.size(), 2U);
        ExpectApart(chart.xLabels, c.width);
        // The first label carries the year.
        EXPECT_EQ(chart.xLabels.front().text.substr(0, 5), "2010/");
        // 100% lies on the plot, below its top (the return here ends well under 250%).
        EXPECT_GT(chart.evenLine, chart.plot.y);
        EXPECT_LT(chart.evenLine, chart.plot.y + chart.plot.height);
    }
    // The first point: 1500 back on 600 staked.
    const ReturnChartLayout chart = LayoutReturnChart(result, 640, 300, 16, SevenPerChar);
    const double axisTop = std::stod(chart.yLabels.back().text);
    EXPECT_NEAR(chart.plot.y + chart.plot.height - chart.points[0].second,
                chart.plot.height * 250.0 / axisTop, 1e-6);
}

TEST(ReturnChart, OneRaceDay) {
    const ReturnChartLayout chart = LayoutReturnChart(Series({"20100109"}), 400, 300, 16, SevenPerChar);
    ASSERT_EQ(chart.points.size(), 1U);
    EXPECT_NEAR(chart.points[0].first, chart.plot.x + chart.plot.width / 2, 1e-6);
    ASSERT_FALSE(chart.xLabels.empty());
    ExpectApart(chart.xLabels, 400);
}

TEST(BacktestTable, CellsSayTheirCounts) {
    const BacktestGroup g = Group("◎", 150, 30, 140, 50, 70, 148, 85.0);
    struct Case {
        BacktestColumn column;
        std::string text;
    };
    const Case cases[] = {
        {BacktestColumn::Key, "◎"},
        {BacktestColumn::Runs, "150"},
        {BacktestColumn::Wins, "30"},
        {BacktestColumn::Second, "20"},
        {BacktestColumn::Third, "20"},
        {BacktestColumn::WinRate, "20.0% (14.4–27.1) n=150"},
        {BacktestColumn::Top3Rate, "50.0% (41.8–58.2) n=140"},
        {BacktestColumn::Return, "85.0% (51.0–127.5) n=148"},
        {BacktestColumn::ReturnRuns, "148"},
        {BacktestColumn::NoOdds, "2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BacktestCellText(g, c.column), c.text) << BacktestHeading(c.column);
    EXPECT_EQ(BacktestCellText(Group("D", 0, 0, 0, 0, 0, 0, 0), BacktestColumn::WinRate), "— n=0");
}

TEST(BacktestTable, TabAndCsvText) {
    BacktestResult result;
    result.groups = {Group("◎", 10, 2, 9, 3, 5, 10, 123.0), Group("a,\"b\"", 4, 0, 4, 1, 1, 3, 0.0)};
    const std::string tab = BacktestTabText(result);
    EXPECT_EQ(
        tab.substr(0, tab.find('\n')),
        "区分\t出走\t1着\t2着\t3着\t着順判明\t勝率(%)\t勝率下限(%)\t勝率上限(%)\t複勝率(%)\t複勝率下限(%)\t"
        "複勝率上限(%)\t回収率(%)\t回収率下限(%)\t回収率上限(%)\t回収対象\tオッズなし");
    EXPECT_NE(tab.find("\n◎\t10\t2\t1\t2\t9\t20.0\t5.7\t51.0\t55.6\t26.7\t81.1\t123.0\t73.8\t184.5\t10\t0\n"),
              std::string::npos)
        << tab;

    const std::string csv = BacktestCsvBytes(result);
    const std::string text = DecodeCp932(csv);
    EXPECT_EQ(csv, EncodeCp932(text));  // CP932 all through
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_NE(text.find("\r\n◎,10,2,1,2,9,20.0,5.7,51.0,55.6,26.7,81.1,123.0,73.8,184.5,10,0\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("\r\n\"a,\"\"b\"\"\",4,0,1,0,4,"), std::string::npos) << text;
    // Three lines, each ended with CR LF.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 3);
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\r'), 3);
}

TEST(BacktestTable, LinesAndMessages) {
    BacktestResult result;
    result.quinella = {40, 5, 12.5};
    result.trifecta = {10, 1, 10.0};
    result.unknown = 123;
    EXPECT_EQ(TicketHitsText(result),
              "買い目の的中率:　馬連 12.5% (5/40レース)　馬単 —　3連複 —　3連単 10.0% (1/10レース)");
    EXPECT_EQ(UnknownRunnersText(result), "結果の分からない出走: 123頭");

    struct Case {
        int groups;
        int unknown;
        int days;
        std::string starts;
    };
    const Case cases[] = {
        {0, 0, 0, "検証する開催日がありません。"},
        {0, 50, 1, "この期間の出走馬の結果はまだ分かりません。"},
        {0, 0, 3, "条件に合う出走がありません。"},
        {1, 5, 3, ""},
    };
    for (const Case& c : cases) {
        BacktestResult r;
        r.unknown = c.unknown;
        if (c.groups > 0) r.groups.push_back(Group("◎", 1, 1, 1, 1, 1, 1, 100));
        const std::string message = BacktestEmptyMessage(r, c.days);
        EXPECT_EQ(message.substr(0, c.starts.size()), c.starts) << c.days;
        EXPECT_EQ(message.empty(), c.starts.empty());
    }
    BacktestQuery period;
    period.from = "20100109";
    period.to = "20100530";
    EXPECT_EQ(ProposedBacktestFileName(period), "成績検証_20100109-20100530.csv");
    EXPECT_EQ(ProposedBacktestFileName({}), "成績検証.csv");
}

TEST(BacktestChoices, RangesAndLists) {
    ASSERT_FALSE(DistanceBands().empty());
    EXPECT_EQ(DistanceBands()[0].label, "すべて");
    EXPECT_EQ(DistanceBands()[0].min, 0);
    EXPECT_EQ(DistanceBands()[0].max, 0);
    // The distance bands join without a gap.
    for (std::size_t i = 2; i < DistanceBands().size(); ++i)
        EXPECT_EQ(DistanceBands()[i].min, DistanceBands()[i - 1].max + 1);
    EXPECT_EQ(PopularityBands().back().min, 10);
    EXPECT_EQ(PopularityBands().back().max, 0);
    EXPECT_EQ(GroupingLabels().size(), 5U);
    EXPECT_EQ(GroupingLabels()[static_cast<int>(BacktestGrouping::Course)], "競馬場");
    const std::vector<std::string> courses = CourseChoices();
    EXPECT_EQ(courses.size(), 10U);
    EXPECT_NE(std::find(courses.begin(), courses.end(), "東京"), courses.end());
}

}  // namespace
}  // namespace lunavel
