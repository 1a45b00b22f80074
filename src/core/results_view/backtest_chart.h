#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/results/backtest.h"

// The two pictures of the backtest as geometry: where the axes, ticks, labels, bars, whiskers and
// the return line lie inside a picture of a given size, so the window only paints what is laid out
// here. Sizes are in the painter's units (logical pixels); a label never overlaps another.
namespace lunavel {

// The width of a text in the painter's font; the window passes its font metrics.
using TextWidth = std::function<double(std::string_view)>;

// An axis running from `lo` to `hi` with ticks at a step of 1, 2 or 5 times a power of ten; `lo`
// and `hi` are multiples of the step and enclose the values asked for. At most `maxTicks` ticks
// (at least 2). A span of 0 is widened to one step.
struct ChartAxis {
    double lo = 0.0;
    double hi = 1.0;
    double step = 1.0;
    std::vector<double> ticks;
};
ChartAxis NiceAxis(double lo, double hi, int maxTicks);

struct ChartRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

// A label drawn centred on (x, y) (x labels) or right-aligned at x, centred on y (y labels).
struct ChartLabel {
    std::string text;
    double x = 0.0;
    double y = 0.0;
};

// A bar from the plot's foot up to `value` with its interval as a whisker, all as y pixels.
struct ChartBar {
    double centre = 0.0;  // x
    double halfWidth = 0.0;
    double value = 0.0;
    double lo = 0.0;
    double hi = 0.0;
};

// Picture 1: win rate and top-3 rate per group, bars with their intervals as whiskers (at the
// result's level).
struct RateChartLayout {
    std::string message;      // not empty: nothing to draw; the picture says this in words
    std::string whiskerNote;  // the legend's word on the whiskers: "縦線: 98.8%区間"
    // Not empty when only the first groups fit (bars at least kMinBand wide): "先頭の40群 (全200群)",
    // left-aligned on the second text line.
    ChartLabel shownNote;
    ChartRect plot;
    std::vector<ChartLabel> yLabels;  // "20%" …, right-aligned left of the plot
    std::vector<double> yGrid;        // y pixels of the ticks
    std::vector<ChartBar> winBars;    // per group shown, in the result's order
    std::vector<ChartBar> top3Bars;
    std::vector<ChartLabel> groupLabels;  // the key, and below it the runs ("n=150"); only those that fit
    std::vector<ChartLabel> countLabels;
    ChartLabel yTitle;  // "率 (%)", left-aligned on the first text line; the legend goes right of it
};

// The least width of a group's pair of bars; groups beyond those that fit are left out of picture 1.
inline constexpr double kMinBand = 24.0;

// Lays out picture 1 for `result` in a picture of `width` × `height` with text lines `lineHeight`
// high. A result without groups gives only a message.
RateChartLayout LayoutRateChart(const BacktestResult& result, double width, double height, double lineHeight,
                                const TextWidth& textWidth);

// Picture 2: the cumulative return of the traced group over the race days, and below it on the
// same dates its drawdown: how far the balance of the flat stakes stood below its best so far, a
// shaded area hanging from a zero line.
struct ReturnChartLayout {
    std::string message;
    ChartRect plot;
    std::vector<ChartLabel> yLabels;
    std::vector<double> yGrid;
    std::vector<ChartLabel> xLabels;                // dates, centred under the lower plot
    std::vector<double> xGrid;                      // x pixels of the date ticks, through both plots
    double evenLine = 0.0;                          // y pixel of 100%
    std::vector<std::pair<double, double>> points;  // one per race day, oldest first
    ChartLabel title;  // "◎ の累積回収率 (148走)", left-aligned right of yTitle on the first line
    ChartLabel yTitle;
    // The drawdown's plot under the return's, as wide and as far left; height 0 when the picture is
    // too low for both (then the drawdown fields are empty).
    ChartRect drawdownPlot;
    std::vector<ChartLabel> drawdownLabels;  // "0円" at the top, "-5,000円" … below, right-aligned
    std::vector<double> drawdownGrid;
    // The shaded area: along the zero line from the first day's x, down through each day's
    // drawdown, and back up to the zero line at the last day's x.
    std::vector<std::pair<double, double>> drawdownArea;
    ChartLabel
        drawdownTitle;  // "ドローダウン (円)", left-aligned in the gap above its plot, right of the y labels
};

// Lays out picture 2; the drawdown's plot takes about a third of the height when the picture has
// room for eight text lines between its title and its dates.
ReturnChartLayout LayoutReturnChart(const BacktestResult& result, double width, double height,
                                    double lineHeight, const TextWidth& textWidth);

// The day number (days since 1970-01-01) of a date yyyymmdd; 0 for a text that is not a date.
int DayNumber(std::string_view yyyymmdd);

}  // namespace lunavel
