/*
 * Turns a backtest result into pixel layouts for two charts: a rate chart with a win bar and a
 * top-3 bar, each with its interval whisker, per group, and a cumulative return line with a
 * drawdown strip beneath it when there is room. NiceAxis picks round tick steps for the value
 * axes, DayNumber turns yyyymmdd texts into day counts for the time axis, and the helpers place
 * labels and grid lines, leaving out those that would overlap or leave the picture. Text size
 * comes in through textWidth and lineHeight, so the layout measures no font itself; a result with
 * nothing to draw yields only a message.
 */
#include "core/results_view/backtest_chart.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>

#include "core/results_view/backtest_table.h"
#include "core/text/strings.h"

namespace lunavel {

namespace {

namespace chr = std::chrono;

constexpr double kGap = 8.0;  // the least room between two labels, and around the plot

std::string PercentLabel(double value) {
    char text[32];
    // Steps below 1 show one decimal; whole percents none.
    if (std::fabs(value - std::round(value)) < 1e-9)
        std::snprintf(text, sizeof text, "%.0f%%", value);
    else
        std::snprintf(text, sizeof text, "%.1f%%", value);
    return text;
}

double YPixel(const ChartRect& plot, const ChartAxis& axis, double value) {
    // A share of 0 (axis.lo) maps to the plot's foot and 1 to its top; the clamp keeps values
    // outside the axis inside the plot. With lo 0, hi 20, plot y 10 and height 200, the value 5
    // gives 10 + 200 - 50 = 160.
    const double share = (value - axis.lo) / (axis.hi - axis.lo);
    return plot.y + plot.height - std::clamp(share, 0.0, 1.0) * plot.height;
}

// The y labels and grid of `axis` left of the plot; returns the width the labels need.
double YLabelWidth(const ChartAxis& axis, const TextWidth& textWidth) {
    double widest = 0.0;
    for (const double tick : axis.ticks)
        widest = std::max(widest, textWidth(PercentLabel(tick)));
    return widest;
}

void PlaceYLabels(const ChartRect& plot, const ChartAxis& axis, std::vector<ChartLabel>& labels,
                  std::vector<double>& grid) {
    for (const double tick : axis.ticks) {
        const double y = YPixel(plot, axis, tick);
        labels.push_back({PercentLabel(tick), plot.x - kGap / 2, y});
        grid.push_back(y);
    }
}

// A fall of the balance: "0円", "-5,000円".
std::string DrawdownLabel(double yen) {
    // Commas go in every three digits from the right of the rounded magnitude: 1234567 gets one at
    // 4, then at 1, giving "1,234,567".
    std::string digits = std::to_string(std::llround(std::fabs(yen)));
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<std::size_t>(i), ",");
    // Zero carries no minus sign; every other amount is shown as a fall, whatever its sign.
    return (digits == "0" ? "" : "-") + digits + "円";
}

int MaxTicks(double plotHeight, double lineHeight) {
    // One tick per 1.8 lines of height, plus one, at least two: a plot of 180 with lines of 20
    // gives 180 / 36 + 1 = 6.
    return std::max(2, static_cast<int>(plotHeight / (lineHeight * 1.8)) + 1);
}

chr::year_month_day DateOf(int dayNumber) {
    // The day number counts days from 1970-01-01, the inverse of DayNumber.
    return chr::year_month_day(chr::sys_days(chr::days(dayNumber)));
}

std::string DateLabel(int dayNumber, bool withYear) {
    const chr::year_month_day d = DateOf(dayNumber);
    const std::string md = std::to_string(static_cast<unsigned>(d.month())) + "/" +
                           std::to_string(static_cast<unsigned>(d.day()));
    return withYear ? std::to_string(static_cast<int>(d.year())) + "/" + md : md;
}

// The date ticks of one kind of step: every `days` days from `first`, or (with `months`) the first
// of every `months`th month.
std::vector<int> DateTicks(int first, int lo, int hi, int days, int months) {
    std::vector<int> ticks;
    // Day steps count from `first`, so weekly ticks share its weekday; ticks before `lo` are
    // skipped.
    if (days > 0) {
        for (int d = first; d <= hi; d += days)
            if (d >= lo) ticks.push_back(d);
        return ticks;
    }
    const chr::year_month_day start = DateOf(lo);
    // Month steps walk from lo's month and keep the months whose number minus one divides by
    // `months`: with 3 that is January, April, July and October; with 12 January alone.
    chr::year_month ym = start.year() / start.month();
    for (;;) {
        const int d = static_cast<int>(chr::sys_days(ym / chr::day(1)).time_since_epoch().count());
        if (d > hi) break;
        if (d >= lo && (static_cast<unsigned>(ym.month()) - 1) % static_cast<unsigned>(months) == 0)
            ticks.push_back(d);
        ym += chr::months(1);
    }
    return ticks;
}

}  // namespace

ChartAxis NiceAxis(double lo, double hi, int maxTicks) {
    // At least two ticks keep the division by maxTicks - 1 sound; a reversed range is swapped and
    // an empty one widened to 1 so log10 gets a positive step.
    maxTicks = std::max(2, maxTicks);
    if (hi < lo) std::swap(lo, hi);
    if (hi - lo < 1e-9) hi = lo + 1.0;
    ChartAxis axis;
    const double rough = (hi - lo) / (maxTicks - 1);
    // The search starts one decade below the rough step's power of ten and tries 1, 2 and 5 times
    // each power, taking the first step whose rounded-out range needs at most maxTicks ticks. For
    // 0 to 23 with 6 ticks: rough 4.6, start 0.1; steps 1 and 2 need 24 and 13 ticks, step 5 gives
    // 0 to 25 with 6.
    double power = std::pow(10.0, std::floor(std::log10(rough)) - 1);
    for (;; power *= 10) {
        for (const double mult : {1.0, 2.0, 5.0}) {
            const double step = mult * power;
            // The 1e-9 nudges stop a bound that already lies on a step from being pushed out one
            // step by float error.
            const double a = std::floor(lo / step + 1e-9) * step;
            const double b = std::ceil(hi / step - 1e-9) * step;
            const int n = static_cast<int>(std::lround((b - a) / step)) + 1;
            if (n > maxTicks) continue;
            axis.lo = a;
            axis.hi = b;
            axis.step = step;
            for (int i = 0; i < n; ++i) {
                const double tick = a + i * step;
                // A tick within rounding of zero is set to exactly 0, so it prints as "0%" and not
                // "-0%".
                axis.ticks.push_back(std::fabs(tick) < step * 1e-9 ? 0.0 : tick);
            }
            return axis;
        }
    }
}

int DayNumber(std::string_view yyyymmdd) {
    // A text that is not eight characters long, that ParseDecimalInt rejects, or that names no
    // real date such as month 13 gives 0.
    if (yyyymmdd.size() != 8) return 0;
    const std::optional<int> value = ParseDecimalInt(yyyymmdd);
    if (!value) return 0;
    const chr::year_month_day d{chr::year(*value / 10000),
                                chr::month(static_cast<unsigned>(*value / 100 % 100)),
                                chr::day(static_cast<unsigned>(*value % 100))};
    if (!d.ok()) return 0;
    return static_cast<int>(chr::sys_days(d).time_since_epoch().count());
}

RateChartLayout LayoutRateChart(const BacktestResult& result, double width, double height, double lineHeight,
                                const TextWidth& textWidth) {
    RateChartLayout out;
    if (result.groups.empty()) {
        // With no group the message tells whether runs were left out because their result is
        // unknown or none met the conditions.
        out.message = result.unknown > 0 ? "結果の分かった出走がないので、率を描けません。"
                                         : "条件に合う出走がありません。";
        return out;
    }
    out.whiskerNote = "縦線: " + LevelText(result.intervalLevel) + "%区間";
    // Two lines above the plot hold the titles and the shown note; two lines and a gap below it
    // hold each group's key and count.
    const double top = lineHeight * 2;
    const double bottom = lineHeight * 2 + kGap;
    const double plotHeight = std::max(lineHeight, height - top - bottom);
    const auto axisOf = [&](std::size_t count) {
        // The scale reaches the highest upper interval bound, win or top-3, of the first `count`
        // groups, but at least 5% and at most 100%, so small rates still get a readable scale.
        double highest = 5.0;
        for (std::size_t i = 0; i < count; ++i)
            highest = std::max({highest, result.groups[i].winRateCI.hi, result.groups[i].top3RateCI.hi});
        return NiceAxis(0.0, std::min(highest, 100.0), MaxTicks(plotHeight, lineHeight));
    };
    // Bars thinner than a few pixels tell nothing: only the first groups that fit are drawn (a
    // grouping by jockey can have hundreds), and the picture says so.
    const double roughWidth = width - YLabelWidth(axisOf(result.groups.size()), textWidth) - 2 * kGap;
    // As many bands of kMinBand as fit, at least one and no more than there are groups.
    const std::size_t shown = std::clamp<std::size_t>(
        static_cast<std::size_t>(std::max(0.0, roughWidth) / kMinBand), 1, result.groups.size());
    const ChartAxis axis = axisOf(shown);
    const double left = YLabelWidth(axis, textWidth) + kGap;
    out.plot = {left, top, std::max(1.0, width - left - kGap), plotHeight};
    PlaceYLabels(out.plot, axis, out.yLabels, out.yGrid);
    out.yTitle = {"率 (%)", 0.0, lineHeight / 2};
    if (shown < result.groups.size())
        out.shownNote = {
            "先頭の" + std::to_string(shown) + "群を表示 (全" + std::to_string(result.groups.size()) + "群)",
            out.plot.x + kGap, lineHeight * 1.5};

    const double band = out.plot.width / static_cast<double>(shown);
    // Each shown group gets an equal band; its win bar sits 0.17 band left of the centre and its
    // top-3 bar as far right, each half 14% of the band wide, at most 18.
    const double half = std::min(band * 0.14, 18.0);
    // Labels of every k-th group only, where one label is wider than its band.
    std::size_t every = 1;
    // `every` is the largest ratio of a label's need to the band, rounded up: a need of 70 on
    // bands of 30 gives 3, so only groups 0, 3, 6 and so on are labelled.
    for (std::size_t i = 0; i < shown; ++i) {
        const BacktestGroup& g = result.groups[i];
        const double need = std::max(textWidth(g.key), textWidth("n=" + std::to_string(g.winRuns))) + kGap;
        every = std::max(every, static_cast<std::size_t>(std::ceil(need / band)));
    }
    for (std::size_t i = 0; i < shown; ++i) {
        const BacktestGroup& g = result.groups[i];
        const double centre = out.plot.x + band * (static_cast<double>(i) + 0.5);
        out.winBars.push_back({centre - band * 0.17, half, YPixel(out.plot, axis, g.winRate),
                               YPixel(out.plot, axis, g.winRateCI.lo),
                               YPixel(out.plot, axis, g.winRateCI.hi)});
        out.top3Bars.push_back({centre + band * 0.17, half, YPixel(out.plot, axis, g.top3Rate),
                                YPixel(out.plot, axis, g.top3RateCI.lo),
                                YPixel(out.plot, axis, g.top3RateCI.hi)});
        if (i % every != 0) continue;
        // A label that would stick out of the picture is left out (the last one of a crowded row).
        const double reach = std::max(textWidth(g.key), textWidth("n=" + std::to_string(g.winRuns))) / 2;
        // The check is against the whole picture's width, not the plot's.
        if (centre - reach < 0 || centre + reach > width) continue;
        const double foot = out.plot.y + out.plot.height;
        out.groupLabels.push_back({g.key, centre, foot + kGap / 2 + lineHeight / 2});
        out.countLabels.push_back(
            {"n=" + std::to_string(g.winRuns), centre, foot + kGap / 2 + lineHeight * 1.5});
    }
    return out;
}

ReturnChartLayout LayoutReturnChart(const BacktestResult& result, double width, double height,
                                    double lineHeight, const TextWidth& textWidth) {
    ReturnChartLayout out;
    if (result.series.empty()) {
        // Without a series, the message names the series key only when there are groups and a key,
        // meaning that key's runs had no known odds.
        out.message =
            result.groups.empty() || result.seriesKey.empty()
                ? "回収率を描ける成績がありません。"
                : "「" + result.seriesKey + "」にはオッズの分かる出走がないので、回収率を描けません。";
        return out;
    }
    int runs = 0;
    // Starting at 100 keeps the even line on the return axis; `deepest` becomes the largest
    // drawdown of the series.
    double highest = 100.0;
    double deepest = 0.0;
    for (const ReturnPoint& p : result.series) {
        runs += p.runs;
        highest = std::max(highest, p.returnPct);
        deepest = std::max(deepest, static_cast<double>(p.drawdown));
    }
    const double top = lineHeight * 2;
    // The dates' line clears the lowest y label, which reaches half a line below the plot.
    const double bottom = lineHeight * 1.5 + kGap;
    const double room = std::max(lineHeight, height - top - bottom);
    // The drawdown's plot below the return's, with its title in the gap between them.
    const double titleGap = lineHeight + kGap;
    // The drawdown strip appears only when the room is at least eight lines; it takes 30% of the
    // room left after the title gap, but at least 2.5 lines. A room of 400 with lines of 20 gives
    // a gap of 28, a strip of 111.6 and a return plot of 260.4.
    const bool withDrawdown = room >= lineHeight * 8;
    const double drawdownHeight = withDrawdown ? std::max(lineHeight * 2.5, (room - titleGap) * 0.3) : 0.0;
    const double plotHeight = withDrawdown ? room - titleGap - drawdownHeight : room;
    const ChartAxis axis = NiceAxis(0.0, highest, MaxTicks(plotHeight, lineHeight));
    // At least a stake's fall on the scale: a group that never fell below its best still gets a
    // readable zero line.
    const ChartAxis downAxis =
        NiceAxis(0.0, std::max(deepest, 100.0), std::min(3, MaxTicks(drawdownHeight, lineHeight)));
    double labelWidth = YLabelWidth(axis, textWidth);
    if (withDrawdown)
        for (const double tick : downAxis.ticks)
            labelWidth = std::max(labelWidth, textWidth(DrawdownLabel(tick)));
    const double left = labelWidth + kGap;
    out.plot = {left, top, std::max(1.0, width - left - kGap), plotHeight};
    PlaceYLabels(out.plot, axis, out.yLabels, out.yGrid);
    if (withDrawdown) {
        out.drawdownPlot = {left, top + plotHeight + titleGap, out.plot.width, drawdownHeight};
        // Right of the y labels' column, whose lowest and highest labels reach into the gap.
        out.drawdownTitle = {"ドローダウン (円)", left + kGap / 2,
                             top + plotHeight + kGap / 2 + lineHeight / 2};
    }
    const ChartRect& down = out.drawdownPlot;
    // Zero at the top, the deepest fall at the foot.
    const auto downPixel = [&](double yen) {
        return down.y + std::clamp(yen / downAxis.hi, 0.0, 1.0) * down.height;
    };
    if (withDrawdown)
        for (const double tick : downAxis.ticks) {
            out.drawdownLabels.push_back({DrawdownLabel(tick), down.x - kGap / 2, downPixel(tick)});
            out.drawdownGrid.push_back(downPixel(tick));
        }
    out.yTitle = {"回収率 (%)", 0.0, lineHeight / 2};
    out.title = {result.seriesKey + " の累積回収率 (" + std::to_string(runs) + "走)",
                 textWidth(out.yTitle.text) + 2 * kGap, lineHeight / 2};
    // The even line always lies within the axis, since `highest` starts at 100.
    out.evenLine = YPixel(out.plot, axis, 100.0);

    const int first = DayNumber(result.series.front().date);
    const int last = DayNumber(result.series.back().date);
    // The padding is 3% of the span, at least one day; a series of one day gets three days on each
    // side, so xhi always exceeds xlo.
    const double pad = first == last ? 3.0 : std::max(1.0, (last - first) * 0.03);
    const double xlo = first - pad;
    const double xhi = last + pad;
    const auto xPixel = [&](double day) { return out.plot.x + (day - xlo) / (xhi - xlo) * out.plot.width; };
    for (const ReturnPoint& p : result.series)
        out.points.emplace_back(xPixel(DayNumber(p.date)), YPixel(out.plot, axis, p.returnPct));
    if (withDrawdown) {
        // The area starts and ends on the zero line at the first and last x, so the filled shape
        // closes along the strip's top.
        out.drawdownArea.emplace_back(out.points.front().first, down.y);
        for (std::size_t i = 0; i < result.series.size(); ++i)
            out.drawdownArea.emplace_back(out.points[i].first,
                                          downPixel(static_cast<double>(result.series[i].drawdown)));
        out.drawdownArea.emplace_back(out.points.back().first, down.y);
    }
    // The dates go under the lower plot.
    const double dateLine =
        (withDrawdown ? down.y + down.height : out.plot.y + out.plot.height) + kGap / 2 + lineHeight;

    // The densest date ticks whose labels all fit side by side within the picture.
    struct Step {
        int days;
        int months;
    };
    // Steps run from densest to sparsest; the first one whose labels neither overlap nor number
    // fewer than two is used.
    constexpr Step kSteps[] = {{1, 0}, {7, 0}, {14, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 6}, {0, 12}};
    for (const Step step : kSteps) {
        const std::vector<int> ticks = DateTicks(first, static_cast<int>(std::ceil(xlo)),
                                                 static_cast<int>(std::floor(xhi)), step.days, step.months);
        std::vector<ChartLabel> labels;
        std::vector<double> grid;
        int year = 0;
        double rightEdge = -1e9;
        bool fits = true;
        for (const int d : ticks) {
            const int y = static_cast<int>(DateOf(d).year());
            // The year is shown on the first placed label and wherever the year changes; `year`
            // follows placed labels only, so a skipped label does not hide a change.
            const std::string text = DateLabel(d, y != year);
            const double x = xPixel(d);
            const double w = textWidth(text);
            // A label that would stick out of the picture is left out with its tick.
            if (x - w / 2 < 0 || x + w / 2 > width) continue;
            // One overlap with the previous placed label, gap included, rejects the whole step.
            if (x - w / 2 < rightEdge + kGap) {
                fits = false;
                break;
            }
            year = y;
            rightEdge = x + w / 2;
            labels.push_back({text, x, dateLine});
            grid.push_back(x);
        }
        if (!fits || labels.size() < 2) continue;
        out.xLabels = std::move(labels);
        out.xGrid = std::move(grid);
        break;
    }
    if (out.xLabels.empty()) {
        // No two labels fit: the first race day alone.
        const std::string text = DateLabel(first, true);
        out.xLabels.push_back({text, xPixel(first), dateLine});
        out.xGrid.push_back(xPixel(first));
    }
    return out;
}

}  // namespace lunavel
