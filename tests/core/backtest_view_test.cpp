// The backtest as the window shows it: axis scales, the pictures' geometry (no label overlaps
// another or leaves the picture), the table's texts and the CSV and TAB text of the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/results_view/backtest_chart.h"
#include "core/results_view/backtest_table.h"
#include "core/text/cp932.h"

namespace lunavel {
namespace {

// A fixed font: 7 units a character, so a test knows every label's width.
double SevenPerChar(std::string_view text) {
    // Counts characters rather than bytes: a byte whose top two bits are 10 continues a UTF-8
    // sequence and is skipped. So "◎" (three bytes in UTF-8) measures 7 and "n=900" measures 35,
    // and each test can check label widths exactly.
    double n = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return 7.0 * n;
}

// Builds a group whose rates follow from the counts, as the code under test would derive them. For
// example, 120 runs with 30 wins gives winRate 25.0, and 110 finishes with 66 in the top three
// gives top3Rate 60.0. Any zero denominator gives a rate of 0 instead of dividing by zero.
BacktestGroup Group(std::string key, int winRuns, int wins, int finishRuns, int top2, int top3,
                    int returnRuns, double returnPct) {
    BacktestGroup g;
    g.key = std::move(key);
    g.winRuns = winRuns;
    g.wins = wins;
    g.finishRuns = finishRuns;
    g.top1 = wins;  // every winner's finish told by its own record, unless a test says otherwise
    g.top2 = top2;
    g.top3 = top3;
    g.winRate = winRuns ? 100.0 * wins / winRuns : 0.0;
    g.winRateCI = WilsonInterval(wins, winRuns);
    g.top3Rate = finishRuns ? 100.0 * top3 / finishRuns : 0.0;
    g.top3RateCI = WilsonInterval(top3, finishRuns);
    g.returnRuns = returnRuns;
    // Runs counted for the win rate but missing from the return are the ones without odds.
    // Group("◎", 150, …, 148, …) therefore shows "2" in the NoOdds cell.
    g.noOdds = winRuns - returnRuns;
    g.returnPct = returnPct;
    // A fixed, lopsided interval, so that expected texts can be worked out by hand: 85.0 becomes
    // 51.0–127.5, and 123.0 becomes 73.8–184.5.
    g.returnCI = {returnPct * 0.6, returnPct * 1.5};
    return g;
}

// A group with its risk figures set by hand.
BacktestGroup Risky(BacktestGroup g, int streak, long long drawdown, double drawdownPct, long long best,
                    double withoutBest) {
    // Overwrites only the risk fields and keeps the counts, rates and intervals from Group, so a
    // Group(...) call can be passed straight in.
    g.longestLosingStreak = streak;
    g.maxDrawdown = drawdown;
    g.maxDrawdownPct = drawdownPct;
    g.bestPayout = best;
    g.returnWithoutBest = withoutBest;
    return g;
}

// Labels centred on x (with their widths) lie inside [0, width] and keep kGap-free room apart.
void ExpectApart(const std::vector<ChartLabel>& labels, double width) {
    // Starts far to the left, so the first label is checked only against the picture's edges.
    double right = -1e9;
    for (const ChartLabel& l : labels) {
        const double w = SevenPerChar(l.text);
        EXPECT_GE(l.x - w / 2, 0.0) << l.text;
        EXPECT_LE(l.x + w / 2, width) << l.text;
        // The comparison is strict, so labels that touch fail as well as labels that overlap. The
        // labels must also come in left-to-right order.
        EXPECT_GT(l.x - w / 2, right) << l.text << " overlaps the label before it";
        right = l.x + w / 2;
    }
}

// Each case gives the input span, the most ticks allowed, and the ticks expected. For example,
// 0..37.2 with at most 6 ticks takes a step of 10 and rounds up to 40. 80..135 with 5 takes a step
// of 20 from 80 to 140.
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
        // The axis ends exactly on its outer ticks and encloses both inputs, whichever order they
        // come in.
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
    // Days are counted from 1970-01-01. Impossible dates, short text and non-digits all give 0,
    // the same value as the epoch itself.
    const Case cases[] = {{"19700101", 0}, {"19700102", 1}, {"20100109", 14618}, {"20100110", 14619},
                          {"20100230", 0}, {"2010011", 0},  {"abcdefgh", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(DayNumber(c.text), c.day) << c.text;
}

TEST(RateChart, BarsAndWhiskersOnTheScaleLabelsApart) {
    BacktestResult result;
    // Worked figures for ◎: 30 wins in 120 runs is a 25% win rate, and 66 top-three places in 110
    // known finishes is 60%. The last group is large (900 runs), so its count label is the widest.
    result.groups = {Group("◎", 120, 30, 110, 50, 66, 118, 92.0), Group("○", 120, 20, 112, 38, 50, 120, 80.0),
                     Group("△", 480, 50, 450, 100, 150, 470, 75.0),
                     Group("無印", 900, 20, 850, 60, 100, 880, 60.0)};
    // The arguments are the picture's width and height, a text line height of 16, and the
    // measuring function, which the layout uses for every label width.
    const RateChartLayout chart = LayoutRateChart(result, 500, 300, 16, SevenPerChar);
    EXPECT_TRUE(chart.message.empty());
    ASSERT_EQ(chart.winBars.size(), 4U);
    ASSERT_EQ(chart.top3Bars.size(), 4U);
    // The plot's bottom edge, where every bar starts. A larger y is lower on the screen.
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
        // Within each group, the win bar stands to the left of the top-3 bar.
        EXPECT_LT(chart.winBars[i].centre, chart.top3Bars[i].centre);
    }
    // The top-3 rate of ◎ is 60%: its bar stands at 60% of the axis's height when the axis ends at 100.
    ASSERT_FALSE(chart.yLabels.empty());
    EXPECT_EQ(chart.yLabels.front().text, "0%");
    // stod stops at the "%", so a label such as "100%" reads as 100.
    const double axisTop = std::stod(chart.yLabels.back().text);
    EXPECT_GE(axisTop, result.groups[0].top3RateCI.hi);
    // A bar's height above the foot is its value's share of the axis top. For instance, if the
    // axis ended at 80, a 60% rate would fill 75% of the plot height.
    EXPECT_NEAR(foot - chart.top3Bars[0].value, chart.plot.height * 60.0 / axisTop, 1e-6);
    // Y labels right of the picture's left edge and no closer than a text line.
    for (std::size_t i = 0; i < chart.yLabels.size(); ++i) {
        // Y labels are right-aligned: x is where the text ends, so subtracting the whole width
        // gives its left edge.
        EXPECT_GE(chart.yLabels[i].x - SevenPerChar(chart.yLabels[i].text), 0.0);
        if (i > 0) {
            // yGrid runs from the bottom up, so each earlier line has the larger y. Neighbouring
            // lines must be at least one 16-unit text line apart.
            EXPECT_GE(chart.yGrid[i - 1] - chart.yGrid[i], 16.0);
        }
    }
    ASSERT_EQ(chart.groupLabels.size(), 4U);
    // A count label gives the group's win runs.
    EXPECT_EQ(chart.countLabels[3].text, "n=900");
    ExpectApart(chart.groupLabels, 500);
    ExpectApart(chart.countLabels, 500);
}

TEST(RateChart, CrowdedGroupsShowEveryKthLabel) {
    BacktestResult result;
    // The keys run from "2010-01" to "2010-24": 100+m is cut to its last two digits. 24 labels of
    // 7 characters each cannot all fit in 700 units.
    for (int m = 1; m <= 24; ++m)
        result.groups.push_back(
            Group("2010-" + std::to_string(100 + m).substr(1), 300, 30, 290, 60, 90, 300, 80));
    const RateChartLayout chart = LayoutRateChart(result, 700, 250, 16, SevenPerChar);
    EXPECT_EQ(chart.winBars.size(), 24U);
    // The layout thins the labels instead of letting them overlap, but it keeps at least two, and
    // the first one.
    EXPECT_LT(chart.groupLabels.size(), 24U);
    EXPECT_GE(chart.groupLabels.size(), 2U);
    EXPECT_EQ(chart.groupLabels.front().text, "2010-01");
    ExpectApart(chart.groupLabels, 700);
    ExpectApart(chart.countLabels, 700);
}

TEST(RateChart, WhiskersAtTheResultsLevelAndManyGroupsCut) {
    BacktestResult result;
    for (int j = 0; j < 200; ++j)
        result.groups.push_back(
            Group("騎手の名前" + std::to_string(j), 200 - j, 20, 190 - j, 40, 60, 200 - j, 80));
    result.comparisons = 200;
    // A 95% level shared over 200 comparisons, 100 − 5/200 = 99.975. LevelText writes it as
    // "99.97".
    result.intervalLevel = 100 - 5.0 / 200;
    // Widths across the range, so that some end a crowded row of labels at the picture's edge.
    for (double width = 400; width <= 1200; width += 10) {
        SCOPED_TRACE(width);
        const struct { double width; } c{width};
        const RateChartLayout chart = LayoutRateChart(result, c.width, 300, 16, SevenPerChar);
        // The whisker note gives the result's interval level, not a fixed 95%.
        EXPECT_EQ(chart.whiskerNote, "縦線: 99.97%区間");
        // Only as many groups as have room for readable bars, the first ones, and the picture says so.
        const std::size_t shown = chart.winBars.size();
        ASSERT_GT(shown, 10U);
        ASSERT_LT(shown, 200U);
        // Groups are cut until every band is at least kMinBand wide.
        EXPECT_GE(chart.plot.width / static_cast<double>(shown), kMinBand);
        EXPECT_EQ(chart.shownNote.text, "先頭の" + std::to_string(shown) + "群を表示 (全200群)");
        EXPECT_GE(chart.shownNote.x, chart.plot.x);
        // The ±8 here and below treats a label's y as the middle of a 16-unit text line. The note
        // must end above the plot.
        EXPECT_LE(chart.shownNote.y + 8, chart.plot.y);
        EXPECT_EQ(chart.groupLabels.front().text, "騎手の名前0");
        // The last shown bar must still lie inside the plot, however many groups were cut.
        EXPECT_LT(chart.winBars.back().centre, chart.plot.x + chart.plot.width);
        ExpectApart(chart.groupLabels, c.width);
    }
    // A few groups all fit: no note, and the usual level.
    BacktestResult few;
    // A single group needs no cut, and without comparisons the note falls back to 95%.
    few.groups = {Group("◎", 120, 30, 110, 50, 66, 118, 92.0)};
    const RateChartLayout chart = LayoutRateChart(few, 400, 300, 16, SevenPerChar);
    EXPECT_EQ(chart.winBars.size(), 1U);
    EXPECT_TRUE(chart.shownNote.text.empty());
    EXPECT_EQ(chart.whiskerNote, "縦線: 95%区間");
}

TEST(Charts, NothingToDrawIsSaidInWords) {
    BacktestResult none;
    // With no groups and no unknown runners, the message says that nothing matched the filters.
    EXPECT_EQ(LayoutRateChart(none, 400, 300, 16, SevenPerChar).message, "条件に合う出走がありません。");
    EXPECT_FALSE(LayoutReturnChart(none, 400, 300, 16, SevenPerChar).message.empty());
    // The same empty group list with unknown runners gives a different message: results are
    // missing, not runs.
    none.unknown = 40;
    EXPECT_EQ(LayoutRateChart(none, 400, 300, 16, SevenPerChar).message,
              "結果の分かった出走がないので、率を描けません。");
    BacktestResult noOdds;
    // No returned runs and no series points. The return chart then explains itself by naming the
    // series key instead of drawing.
    noOdds.groups = {Group("◎", 10, 2, 10, 3, 4, 0, 0)};
    noOdds.seriesKey = "◎";
    const ReturnChartLayout chart = LayoutReturnChart(noOdds, 400, 300, 16, SevenPerChar);
    EXPECT_NE(chart.message.find("◎"), std::string::npos);
    EXPECT_TRUE(chart.points.empty());
}

// Builds a cumulative betting series for ◎. Each day has 6 runs and 600 staked, and 1500 is paid
// on the 1st, 4th, 7th… day. returnPct is cumulative paid over staked, and drawdown is the best
// balance so far minus today's balance.
BacktestResult Series(const std::vector<std::string>& dates) {
    BacktestResult result;
    result.groups = {Group("◎", 100, 20, 100, 30, 40, 100, 90)};
    result.seriesKey = "◎";
    long long staked = 0, paid = 0, best = 0;
    int k = 0;
    for (const std::string& d : dates) {
        ReturnPoint p;
        p.date = d;
        p.runs = 6;
        staked += 600;
        // Day 1 gives balance +900 (best 900, drawdown 0). Day 2 gives +300 (drawdown 600) and day
        // 3 gives −300 (drawdown 1200). Each three-day cycle then loses another 300.
        paid += (k++ % 3 == 0) ? 1500 : 0;
        p.staked = staked;
        p.paid = paid;
        p.returnPct = 100.0 * static_cast<double>(paid) / static_cast<double>(staked);
        // best starts at 0, so a series that opens with a loss measures its drawdown from an even
        // balance.
        best = std::max(best, paid - staked);
        p.drawdown = best - (paid - staked);
        result.series.push_back(p);
    }
    return result;
}

// Every Saturday and Sunday of `weeks` weeks from 2010-01-09.
std::vector<std::string> Weekends(int weeks) {
    std::vector<std::string> dates;
    // DayNumber shares sys_days' epoch, so its day counts convert straight to calendar dates.
    // 20100109 is a Saturday, and adding 0 and 1 gives each Saturday and Sunday: 2 × weeks dates
    // in all.
    for (int d = DayNumber("20100109"); d < DayNumber("20100109") + 7 * weeks; d += 7)
        for (int add : {0, 1}) {
            // Going through year_month_day lets month and year ends roll over properly, for
            // example 20100130 and 20100131 followed by 20100206.
            const auto ymd = std::chrono::year_month_day(std::chrono::sys_days(std::chrono::days(d + add)));
            char text[16];
            // Formats the date as YYYYMMDD, the same form DayNumber reads.
            std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(ymd.year()),
                          static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
            dates.push_back(text);
        }
    return dates;
}

TEST(ReturnChart, DatesAcrossTheSeasonLabelledApart) {
    // 20 weeks gives 40 race days. At 6 runs a day, that is the 240 runs in the title.
    const std::vector<std::string> dates = Weekends(20);
    const BacktestResult result = Series(dates);
    struct Case {
        double width;
    };
    for (const Case c : {Case{640}, Case{300}, Case{1200}}) {
        const ReturnChartLayout chart = LayoutReturnChart(result, c.width, 300, 16, SevenPerChar);
        SCOPED_TRACE(c.width);
        EXPECT_TRUE(chart.message.empty());
        EXPECT_EQ(chart.title.text, "◎ の累積回収率 (240走)");
        // The title starts right of the rotated-or-side y-axis title's width plus a margin of 8.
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
    // The first day pays 1500 on 600 staked, which is 250%. Its point sits 250/axisTop of the plot
    // height above the bottom.
    const double axisTop = std::stod(chart.yLabels.back().text);
    EXPECT_NEAR(chart.plot.y + chart.plot.height - chart.points[0].second,
                chart.plot.height * 250.0 / axisTop, 1e-6);
}

TEST(ReturnChart, DrawdownShadedBelowTheReturn) {
    // Days of 600 staked, 1500 back every third day: the balance drifts down from its best of 900
    // after the first day, to 2100 yen below it on the twelfth.
    const BacktestResult result = Series(Weekends(6));
    for (const double width : {320.0, 640.0}) {
        SCOPED_TRACE(width);
        const ReturnChartLayout chart = LayoutReturnChart(result, width, 300, 16, SevenPerChar);
        const ChartRect& down = chart.drawdownPlot;
        // The drawdown plot gets more than two text lines of height, enough for a scale.
        ASSERT_GT(down.height, 16 * 2.0);
        // As wide as the return's plot, below it with the title in between, the dates below both.
        EXPECT_DOUBLE_EQ(down.x, chart.plot.x);
        EXPECT_DOUBLE_EQ(down.width, chart.plot.width);
        const double gapTop = chart.plot.y + chart.plot.height;
        // The drawdown title fits in the gap between the return plot's bottom and the drawdown
        // plot's top.
        EXPECT_GE(chart.drawdownTitle.y - 8, gapTop);
        EXPECT_LE(chart.drawdownTitle.y + 8, down.y);
        EXPECT_GE(chart.drawdownTitle.x, chart.plot.x);
        EXPECT_EQ(chart.drawdownTitle.text, "ドローダウン (円)");
        // The dates below the lowest drawdown label, within the picture.
        ASSERT_FALSE(chart.drawdownLabels.empty());
        for (const ChartLabel& label : chart.xLabels) {
            // Every date label lies below the lowest drawdown label and stays within the 300-unit
            // picture.
            EXPECT_GE(label.y - 8, chart.drawdownLabels.back().y + 8);
            EXPECT_LE(label.y + 8, 300.0);
        }
        // The scale: 0円 at the top, the deepest fall enclosed, labels a text line apart and
        // within the picture.
        ASSERT_GE(chart.drawdownLabels.size(), 2U);
        EXPECT_EQ(chart.drawdownLabels.front().text, "0円");
        // The drawdown scale hangs down from zero: its first grid line is the plot's top and its
        // last is the plot's bottom.
        EXPECT_DOUBLE_EQ(chart.drawdownGrid.front(), down.y);
        EXPECT_DOUBLE_EQ(chart.drawdownGrid.back(), down.y + down.height);
        for (std::size_t i = 1; i < chart.drawdownGrid.size(); ++i)
            EXPECT_GE(chart.drawdownGrid[i] - chart.drawdownGrid[i - 1], 16.0);
        for (const ChartLabel& label : chart.drawdownLabels)
            EXPECT_GE(label.x - SevenPerChar(label.text), 0.0) << label.text;
        const std::string& lowest = chart.drawdownLabels.back().text;
        // Reads the yen figure of the lowest label. The first comma is removed, the first byte is
        // dropped, and stod stops at 円, so this label must contain a comma.
        const double bottomYen = std::stod(std::string(lowest).erase(lowest.find(','), 1).substr(1));
        EXPECT_EQ(result.series.back().drawdown, 2100);
        EXPECT_GE(bottomYen, 2100.0);
        // The area: the zero line under the first and last days, each day's fall between.
        ASSERT_EQ(chart.drawdownArea.size(), result.series.size() + 2);
        EXPECT_EQ(chart.drawdownArea.front(), std::make_pair(chart.points.front().first, down.y));
        EXPECT_EQ(chart.drawdownArea.back(), std::make_pair(chart.points.back().first, down.y));
        for (std::size_t i = 0; i < result.series.size(); ++i) {
            const auto& [x, y] = chart.drawdownArea[i + 1];
            EXPECT_DOUBLE_EQ(x, chart.points[i].first);
            // A day's depth is its drawdown's share of the scale's bottom. For instance, day 3's
            // 1200 yen on a 2400-yen scale sits halfway down.
            EXPECT_NEAR(y - down.y, down.height * static_cast<double>(result.series[i].drawdown) / bottomYen,
                        1e-6)
                << result.series[i].date;
        }
    }
    // A picture too low for two plots keeps the return's alone.
    const ReturnChartLayout low = LayoutReturnChart(result, 640, 150, 16, SevenPerChar);
    EXPECT_FALSE(low.points.empty());
    EXPECT_EQ(low.drawdownPlot.height, 0.0);
    EXPECT_TRUE(low.drawdownArea.empty());
    EXPECT_TRUE(low.drawdownLabels.empty());
    ASSERT_FALSE(low.xLabels.empty());
    EXPECT_GE(low.xLabels.front().y - 8, low.yLabels.front().y + 8);
    EXPECT_LE(low.xLabels.front().y + 8, 150.0);
}

TEST(ReturnChart, OneRaceDay) {
    const ReturnChartLayout chart = LayoutReturnChart(Series({"20100109"}), 400, 300, 16, SevenPerChar);
    ASSERT_EQ(chart.points.size(), 1U);
    // With one date there is no span to spread across, so the point sits at the plot's horizontal
    // middle.
    EXPECT_NEAR(chart.points[0].first, chart.plot.x + chart.plot.width / 2, 1e-6);
    ASSERT_FALSE(chart.xLabels.empty());
    ExpectApart(chart.xLabels, 400);
}

TEST(BacktestTable, CellsSayTheirCounts) {
    // The figures: 150 runs, 30 wins, 140 known finishes, top-2 total 50, top-3 total 70, 148 runs
    // with odds, and a return of 85.0. Risky adds a streak of 23, a drawdown of 12,300 yen at
    // 8.26%, a best payout of 3,450, and 72.43 without it.
    BacktestGroup g = Risky(Group("◎", 150, 30, 140, 50, 70, 148, 85.0), 23, 12300, 8.26, 3450, 72.43);
    // Four of the wins are known only from other runners' records: no place of their own, so the
    // seconds are the places after the 26 own 1sts.
    g.top1 = 26;
    struct Case {
        BacktestColumn column;
        std::string text;
    };
    // Worked cells. Second is top2 − top1 = 50 − 26 = 24, and Third is top3 − top2 = 70 − 50 = 20.
    // The win rate is 30/150 = 20.0% and the top-3 rate is 70/140 = 50.0%. Percentages are shown
    // to one decimal and yen with thousands commas.
    const Case cases[] = {
        {BacktestColumn::Key, "◎"},
        {BacktestColumn::Runs, "150"},
        {BacktestColumn::Wins, "30"},
        {BacktestColumn::Second, "24"},
        {BacktestColumn::Third, "20"},
        {BacktestColumn::WinRate, "20.0% (14.4–27.1) n=150"},
        {BacktestColumn::Top3Rate, "50.0% (41.8–58.2) n=140"},
        {BacktestColumn::Return, "85.0% (51.0–127.5) n=148"},
        {BacktestColumn::ReturnWithoutBest, "72.4%"},
        {BacktestColumn::LosingStreak, "23"},
        {BacktestColumn::Drawdown, "12,300円 (8.3%)"},
        {BacktestColumn::NoOdds, "2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BacktestCellText(g, c.column), c.text) << BacktestHeading(c.column);
    // One case per column, so every column's text is covered.
    EXPECT_EQ(std::size(cases), static_cast<std::size_t>(kBacktestColumns));
    // Without a bet there is no risk to tell; without a hit, no payout to leave out.
    const BacktestGroup none = Group("D", 0, 0, 0, 0, 0, 0, 0);
    for (const BacktestColumn c :
         {BacktestColumn::ReturnWithoutBest, BacktestColumn::LosingStreak, BacktestColumn::Drawdown})
        EXPECT_EQ(BacktestCellText(none, c), "—") << BacktestHeading(c);
    // A rate cell with no runs still gives its count after the dash.
    EXPECT_EQ(BacktestCellText(none, BacktestColumn::WinRate), "— n=0");
    // The payout left out is named in the cell's tip; no other cell has one.
    EXPECT_EQ(BacktestCellTip(g, BacktestColumn::ReturnWithoutBest),
              "いちばん大きな払戻 3,450円 の1回を除いた回収率");
    // Five runs and no win leave the best payout at 0, and the tip says there is nothing to leave
    // out. With no runs at all, there is no tip.
    EXPECT_EQ(BacktestCellTip(Risky(Group("M", 5, 0, 5, 0, 1, 5, 0), 3, 500, 100.0, 0, 0),
                              BacktestColumn::ReturnWithoutBest),
              "的中がないため、除く配当はありません");
    EXPECT_EQ(BacktestCellTip(none, BacktestColumn::ReturnWithoutBest), "");
    EXPECT_EQ(BacktestCellTip(g, BacktestColumn::Return), "");
    // Commas are inserted every three digits, even in seven-digit sums.
    EXPECT_EQ(BacktestCellText(Risky(g, 0, 1234567, 0.5, 0, 0), BacktestColumn::Drawdown),
              "1,234,567円 (0.5%)");
}

TEST(BacktestTable, HeadingsAndLinesSayTheIntervalLevel) {
    struct Case {
        double level;
        std::string text;
    };
    // Each level is written with as many decimals as needed to tell it apart from its neighbours.
    // As the last case shows, even 100 − 1e-7 never reads as 100.
    const Case levels[] = {{95.0, "95"},
                           {98.75, "98.8"},
                           {100 - 5.0 / 12, "99.6"},
                           {100 - 5.0 / 200, "99.97"},
                           {100 - 5.0 / 20000, "99.9998"},
                           {100 - 1e-7, "99.9999"}};
    for (const Case& c : levels) {
        EXPECT_EQ(LevelText(c.level), c.text);
        EXPECT_EQ(BacktestHeading(BacktestColumn::WinRate, c.level), "勝率 (" + c.text + "%区間)");
        EXPECT_EQ(BacktestHeading(BacktestColumn::Return, c.level), "回収率 (" + c.text + "%区間)");
    }
    // Without a level argument, headings say 95%.
    EXPECT_EQ(BacktestHeading(BacktestColumn::Top3Rate), "複勝率 (95%区間)");

    struct Lines {
        int comparisons;
        double level;
        std::string comparison;  // "" or what the line says
        bool warns;
    };
    // For n groups, each group's interval uses 100 − 5/n percent, so that all n together keep 95%.
    // For example, 4 groups gives 98.75, written "98.8". With 0 or 1 comparisons there is no line.
    const Lines lines[] = {
        {0, 95.0, "", false},
        {1, 95.0, "", false},
        {4, 98.75, "4群を比較: 区間は4群まとめて95%（各群は98.8%）の幅にしてあります。", false},
        {9, 100 - 5.0 / 9, "9群を比較: 区間は9群まとめて95%（各群は99.4%）の幅にしてあります。", false},
        {kManyGroups, 99.5, "10群を比較: 区間は10群まとめて95%（各群は99.5%）の幅にしてあります。", true},
        {200, 100 - 5.0 / 200, "200群を比較: 区間は200群まとめて95%（各群は99.97%）の幅にしてあります。",
         true},
    };
    for (const Lines& c : lines) {
        BacktestResult r;
        r.comparisons = c.comparisons;
        r.intervalLevel = c.level;
        EXPECT_EQ(ComparisonText(r), c.comparison);
        EXPECT_EQ(ManyGroupsWarning(r).empty(), !c.warns) << c.comparisons;
    }
}

TEST(BacktestTable, TabAndCsvText) {
    BacktestResult result;
    // The ◎ row traced through: 1着 2, 2着 3 − 2 = 1, 3着 5 − 3 = 2, 9 known finishes, win 2/10 =
    // 20.0, and top-3 5/9 = 55.6. The return 123.0 has its interval from Group at 73.8–184.5. The
    // second key holds a comma and quotes to test CSV quoting.
    result.groups = {Risky(Group("◎", 10, 2, 9, 3, 5, 10, 123.0), 4, 800, 80.0, 1100, 23.0),
                     Group("a,\"b\"", 4, 0, 4, 1, 1, 3, 0.0)};
    // The total is set by hand; nothing in the test adds up the groups.
    result.total = Risky(Group("全体", 14, 2, 13, 4, 6, 13, 94.6), 6, 1000, 76.9, 1100, 9.1);
    result.comparisons = 2;
    result.intervalLevel = 97.5;
    const std::string tab = BacktestTabText(result);
    EXPECT_EQ(
        tab.substr(0, tab.find('\n')),
        "区分\t出走\t1着\t2着\t3着\t着順判明\t勝率(%)\t勝率下限(%)\t勝率上限(%)\t複勝率(%)\t複勝率下限(%)\t"
        "複勝率上限(%)\t回収率(%)\t回収率下限(%)\t回収率上限(%)\t回収対象\tオッズなし\t"
        "最高配当を除く回収率(%)\t最長連敗(レース)\t最大ドローダウン(円)\t最大ドローダウン(%)\t最高配当(円)\t"
        "区間の水準(%)");
    // Tab-separated numbers carry no thousands commas and no unit. The interval level closes every
    // row.
    EXPECT_NE(tab.find("\n◎\t10\t2\t1\t2\t9\t20.0\t5.7\t51.0\t55.6\t26.7\t81.1\t123.0\t73.8\t184.5\t10\t0\t"
                       "23.0\t4\t800\t80.0\t1100\t97.5\n"),
              std::string::npos)
        << tab;
    // The total is the last row.
    EXPECT_TRUE(
        tab.ends_with("\n全体\t14\t2\t2\t2\t13\t14.3\t4.0\t39.9\t46.2\t23.2\t70.9\t94.6\t56.8\t141.9\t13\t1\t"
                      "9.1\t6\t1000\t76.9\t1100\t97.5\n"))
        << tab;

    const std::string csv = BacktestCsvBytes(result);
    // The CSV is bytes in CP932. Decoding and re-encoding them must give the same bytes.
    const std::string text = DecodeCp932(csv);
    EXPECT_EQ(csv, EncodeCp932(text));  // CP932 all through
    // The first line break is preceded by CR, so lines end in CR LF.
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_NE(
        text.find("\r\n◎,10,2,1,2,9,20.0,5.7,51.0,55.6,26.7,81.1,123.0,73.8,184.5,10,0,23.0,4,800,80.0,1100,"
                  "97.5\r\n"),
        std::string::npos);
    // A field with a comma or quote is wrapped in quotes, and its inner quotes are doubled. Its
    // counts give 2着 1 − 0 = 1 and 3着 1 − 1 = 0.
    EXPECT_NE(text.find("\r\n\"a,\"\"b\"\"\",4,0,1,0,4,"), std::string::npos) << text;
    // The heading, two groups and the total, each ended with CR LF.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 4);
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\r'), 4);

    // Rows: the groups, then the total; none at all without groups.
    const std::vector<const BacktestGroup*> rows = BacktestTableGroups(result);
    ASSERT_EQ(rows.size(), 3U);
    // The rows are pointers into the result itself, not copies.
    EXPECT_EQ(rows[0], &result.groups[0]);
    EXPECT_EQ(rows[2], &result.total);
    EXPECT_TRUE(BacktestTableGroups(BacktestResult{}).empty());
    // Unlike BacktestTableGroups, BacktestTableRows gives one row even for an empty result.
    EXPECT_EQ(BacktestTableRows(BacktestResult{}).size(), 1U);
}

TEST(BacktestTable, LinesAndMessages) {
    BacktestResult result;
    // Each ticket figure is races, hits and percentage, shown as "12.5% (5/40レース)". Ticket kinds
    // left unset show a dash.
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
        bool built;
        std::string starts;
    };
    // The message is chosen in this order. First come no race days, whatever the database state.
    // Then come unknown results with no groups, then no match when the database is built, then a
    // database not yet built. Any group means no message.
    const Case cases[] = {
        {0, 0, 0, true, "検証する開催日がありません。"},
        {0, 0, 0, false, "検証する開催日がありません。"},
        {0, 50, 1, true, "この期間の出走馬の結果はまだ分かりません。"},
        {0, 0, 3, true, "条件に合う出走がありません。"},
        // The first update stopped: an empty database is no finding about the filters.
        {0, 0, 3, false, "成績のデータベースがまだできていないため、成績は分かりません。"},
        {1, 5, 3, true, ""},
    };
    for (const Case& c : cases) {
        BacktestResult r;
        r.unknown = c.unknown;
        if (c.groups > 0) r.groups.push_back(Group("◎", 1, 1, 1, 1, 1, 1, 100));
        const std::string message = BacktestEmptyMessage(r, c.days, c.built);
        // Only the message's start is fixed, so more text may follow.
        EXPECT_EQ(message.substr(0, c.starts.size()), c.starts) << c.days << " " << c.built;
        EXPECT_EQ(message.empty(), c.starts.empty());
    }
    BacktestQuery period;
    period.from = "20100109";
    period.to = "20100530";
    // The period's from and to dates go into the proposed name. Without a period, the name has no
    // dates.
    EXPECT_EQ(ProposedBacktestFileName(period), "成績検証_20100109-20100530.csv");
    EXPECT_EQ(ProposedBacktestFileName({}), "成績検証.csv");
}

TEST(BacktestChoices, RangesAndLists) {
    // Each band list starts with すべて and joins without a gap or an overlap.
    for (const std::span<const RangeChoice> bands : {DistanceBands(), RunnersBands()}) {
        ASSERT_GE(bands.size(), 3U);
        // Index 0 is "all", with 0 for both bounds. Elsewhere, 0 leaves a side open: the first
        // band has no lower bound and the last has no upper bound.
        EXPECT_EQ(bands[0].label, "すべて");
        EXPECT_EQ(bands[0].min, 0);
        EXPECT_EQ(bands[0].max, 0);
        EXPECT_EQ(bands[1].min, 0) << bands[1].label;
        EXPECT_EQ(bands.back().max, 0) << bands.back().label;
        for (std::size_t i = 2; i < bands.size(); ++i)
            EXPECT_EQ(bands[i].min, bands[i - 1].max + 1) << bands[i].label;
    }
    // The last popularity band is 10th favourite and below, with no upper limit.
    EXPECT_EQ(PopularityBands().back().min, 10);
    EXPECT_EQ(PopularityBands().back().max, 0);
    EXPECT_EQ(FrameLabels().size(), 9U);
    // The label at index 8 is "8枠", so an index counts as that frame.
    EXPECT_EQ(FrameLabels()[8], "8枠");
    const std::vector<std::string> courses = CourseChoices();
    EXPECT_EQ(courses.size(), 10U);
    EXPECT_NE(std::find(courses.begin(), courses.end(), "東京"), courses.end());
}

TEST(BacktestChoices, EveryChoiceMakesAGoodQuery) {
    // The window's controls cannot express a bad query: every single choice passes the check.
    std::vector<std::pair<std::string, BacktestQuery>> queries;
    // Each query has a fixed period and exactly one choice set. set runs at once, so the captures
    // by reference are still alive when it runs.
    const auto add = [&](const std::string& what, const std::function<void(BacktestQuery&)>& set) {
        BacktestQuery q;
        q.from = "20100109";
        q.to = "20100207";
        set(q);
        queries.emplace_back(what, q);
    };
    for (const std::string& c : CourseChoices())
        add(c, [&](BacktestQuery& q) { q.course = c; });
    for (std::size_t i = 0; i < SurfaceLabels().size(); ++i)
        add(std::string(SurfaceLabels()[i]), [&](BacktestQuery& q) { q.surface = static_cast<int>(i); });
    for (const RangeChoice& b : DistanceBands())
        add(std::string(b.label), [&](BacktestQuery& q) { q.minDistance = b.min, q.maxDistance = b.max; });
    for (const RangeChoice& b : PopularityBands())
        add(std::string(b.label),
            [&](BacktestQuery& q) { q.minPopularity = b.min, q.maxPopularity = b.max; });
    for (const RangeChoice& b : RunnersBands())
        add(std::string(b.label), [&](BacktestQuery& q) { q.minRunners = b.min, q.maxRunners = b.max; });
    for (const std::string_view c : ClassChoices())
        add(std::string(c), [&](BacktestQuery& q) { q.raceClass = c; });
    for (const std::string_view c : GoingChoices())
        add(std::string(c), [&](BacktestQuery& q) { q.going = c; });
    for (const std::string_view c : StyleChoices())
        add(std::string(c), [&](BacktestQuery& q) { q.style = c; });
    for (const std::string_view c : ChangeChoices())
        add(std::string(c), [&](BacktestQuery& q) { q.change = c; });
    for (std::size_t i = 0; i < FrameLabels().size(); ++i)
        add(std::string(FrameLabels()[i]), [&](BacktestQuery& q) { q.frame = static_cast<int>(i); });
    for (const BacktestGrouping by : AllGroupings())
        add(GroupingName(by), [&](BacktestQuery& q) { q.by = by; });
    // A floor on the count, so that a choice list turning up empty would fail here.
    EXPECT_GT(queries.size(), 60U);
    for (const auto& [what, q] : queries)
        EXPECT_EQ(BacktestQueryProblem(q), "") << what;
}

TEST(BacktestChoices, GroupingLabelsFollowTheGroupings) {
    // One label per grouping. Labels are looked up by the enum's value.
    ASSERT_EQ(GroupingLabels().size(), AllGroupings().size());
    struct Case {
        BacktestGrouping by;
        std::string_view label;
    };
    const Case cases[] = {{BacktestGrouping::Mark, "印"},     {BacktestGrouping::Course, "競馬場"},
                          {BacktestGrouping::Going, "馬場"},  {BacktestGrouping::Runners, "頭数"},
                          {BacktestGrouping::Frame, "枠"},    {BacktestGrouping::Change, "距離変化"},
                          {BacktestGrouping::Jockey, "騎手"}, {BacktestGrouping::Trainer, "調教師"},
                          {BacktestGrouping::Year, "年"}};
    for (const Case& c : cases)
        EXPECT_EQ(GroupingLabels()[static_cast<std::size_t>(c.by)], c.label) << GroupingName(c.by);
    // AllGroupings is in enum order, so a combo's index is the grouping.
    for (std::size_t i = 0; i < AllGroupings().size(); ++i)
        EXPECT_EQ(static_cast<std::size_t>(AllGroupings()[i]), i);
}

}  // namespace
}  // namespace lunavel
