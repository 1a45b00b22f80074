/*
 * Paints the backtest's two pictures from layouts the core computes. LayoutRateChart and
 * LayoutReturnChart turn a result into pixel positions, labels, grid lines and an optional
 * message; the functions here only draw what those layouts hold. PaintBacktestPicture fills the
 * target white, moves the origin to the target's corner and sets the chart font. It also hands the
 * core a text-width measure taken from that font, so the layout makes room for labels at the size
 * they are drawn. A message, passed in or set by the layout, is drawn in place of the picture.
 * BacktestChart is the widget around this: it repaints with the result it was given, or an empty
 * one, and adds a frame.
 */
#include "gui/BacktestChart.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include "core/results_view/backtest_chart.h"

namespace lunavel::gui {

namespace {

const QColor kWinColour(0x2B, 0x6C, 0xB8);
const QColor kTop3Colour(0xE8, 0x8A, 0x2E);
const QColor kGridColour(0xE2, 0xE6, 0xEC);
const QColor kAxisColour(0x55, 0x5B, 0x66);
const QColor kTextColour(0x22, 0x22, 0x22);
const QColor kDrawdownColour(0xC0, 0x39, 0x2B);

QFont ChartFont() {
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPixelSize(12);
    return font;
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

void DrawCentred(QPainter& painter, const lunavel::ChartLabel& label, double lineHeight) {
    // The box is 400 wide and one line high, centred on the label's point. A label at (150, 30)
    // with a line height of 16 gets the box (−50, 22, 400, 16).
    const QRectF box(label.x - 200, label.y - lineHeight / 2, 400, lineHeight);
    painter.drawText(box, Qt::AlignCenter, Q(label.text));
}

void DrawRight(QPainter& painter, const lunavel::ChartLabel& label, double lineHeight) {
    // The box ends at label.x, so right-aligned text ends exactly at the axis-side point the
    // layout gave.
    const QRectF box(label.x - 200, label.y - lineHeight / 2, 200, lineHeight);
    painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, Q(label.text));
}

void DrawLeft(QPainter& painter, const lunavel::ChartLabel& label, double lineHeight) {
    // The box is 2000 wide, so long titles run to the right without being cut or wrapped.
    const QRectF box(label.x, label.y - lineHeight / 2, 2000, lineHeight);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, Q(label.text));
}

void DrawMessage(QPainter& painter, const QRectF& area, const std::string& message) {
    painter.setPen(QColor(0x66, 0x66, 0x66));
    // The text is kept 16 pixels inside the area and wrapped to fit.
    painter.drawText(area.adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap, Q(message));
}

void DrawYAxis(QPainter& painter, const lunavel::ChartRect& plot,
               const std::vector<lunavel::ChartLabel>& labels, const std::vector<double>& grid,
               double lineHeight) {
    // Grid lines go down first, so labels and axes are drawn over them.
    painter.setPen(QPen(kGridColour, 1));
    for (const double y : grid)
        painter.drawLine(QPointF(plot.x, y), QPointF(plot.x + plot.width, y));
    painter.setPen(kTextColour);
    for (const lunavel::ChartLabel& label : labels)
        DrawRight(painter, label, lineHeight);
    painter.setPen(QPen(kAxisColour, 1));
    // The left axis and the bottom axis share the plot's lower-left corner.
    painter.drawLine(QPointF(plot.x, plot.y), QPointF(plot.x, plot.y + plot.height));
    painter.drawLine(QPointF(plot.x, plot.y + plot.height),
                     QPointF(plot.x + plot.width, plot.y + plot.height));
}

void DrawBar(QPainter& painter, const lunavel::ChartBar& bar, double foot, const QColor& colour) {
    QColor fill = colour;
    fill.setAlpha(170);
    // bar.value is the bar's top as a y pixel and foot is the plot's bottom, so a value of 80 with
    // a foot of 200 gives a bar 120 pixels tall.
    painter.fillRect(QRectF(bar.centre - bar.halfWidth, bar.value, 2 * bar.halfWidth, foot - bar.value),
                     fill);
    // The interval: a whisker with caps, over the bar.
    painter.setPen(QPen(QColor(0x1B, 0x1B, 0x1B), 1.5));
    // Each cap's half-length is 60% of the bar's half-width, but never under 2 pixels: a
    // half-width of 10 gives caps 6 pixels each side of centre.
    const double cap = std::max(2.0, bar.halfWidth * 0.6);
    painter.drawLine(QPointF(bar.centre, bar.lo), QPointF(bar.centre, bar.hi));
    painter.drawLine(QPointF(bar.centre - cap, bar.lo), QPointF(bar.centre + cap, bar.lo));
    painter.drawLine(QPointF(bar.centre - cap, bar.hi), QPointF(bar.centre + cap, bar.hi));
}

void PaintRates(QPainter& painter, const QRectF& area, const lunavel::BacktestResult& result,
                const lunavel::TextWidth& width, double lineHeight) {
    const lunavel::RateChartLayout chart =
        lunavel::LayoutRateChart(result, area.width(), area.height(), lineHeight, width);
    if (!chart.message.empty()) {
        DrawMessage(painter, QRectF(0, 0, area.width(), area.height()), chart.message);
        return;
    }
    DrawYAxis(painter, chart.plot, chart.yLabels, chart.yGrid, lineHeight);
    painter.setPen(kTextColour);
    DrawLeft(painter, chart.yTitle, lineHeight);
    // The legend, right-aligned on the first line.
    const double box = lineHeight * 0.7;
    struct Entry {
        QString text;
        QColor colour;
    };
    const Entry entries[] = {{QStringLiteral("勝率"), kWinColour},
                             {QStringLiteral("複勝率(3着内率)"), kTop3Colour},
                             {Q(chart.whiskerNote), QColor()}};
    // The legend is laid out from the right, starting 8 pixels in: each entry's text first, then
    // its swatch 4 pixels to the text's left, then a 14-pixel gap before the next entry. The
    // whisker note has an invalid colour, so it gets no swatch.
    double x = area.width() - 8;
    for (auto it = std::rbegin(entries); it != std::rend(entries); ++it) {
        // The width comes from the same font metrics the text is drawn with, so the text fits the
        // box just measured.
        const double w = width(it->text.toStdString());
        x -= w;
        painter.setPen(kTextColour);
        painter.drawText(QRectF(x, 0, w + 1, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, it->text);
        if (it->colour.isValid()) {
            x -= box + 4;
            painter.fillRect(QRectF(x, (lineHeight - box) / 2, box, box), it->colour);
        }
        x -= 14;
    }
    if (!chart.shownNote.text.empty()) {
        painter.setPen(QColor(0x66, 0x66, 0x66));
        DrawLeft(painter, chart.shownNote, lineHeight);
    }
    const double foot = chart.plot.y + chart.plot.height;
    // Each group draws its win bar, then its top-3 bar; the loop takes its count from winBars.
    for (std::size_t i = 0; i < chart.winBars.size(); ++i) {
        DrawBar(painter, chart.winBars[i], foot, kWinColour);
        DrawBar(painter, chart.top3Bars[i], foot, kTop3Colour);
    }
    painter.setPen(kTextColour);
    for (const lunavel::ChartLabel& label : chart.groupLabels)
        DrawCentred(painter, label, lineHeight);
    painter.setPen(QColor(0x66, 0x66, 0x66));
    for (const lunavel::ChartLabel& label : chart.countLabels)
        DrawCentred(painter, label, lineHeight);
}

void PaintReturn(QPainter& painter, const QRectF& area, const lunavel::BacktestResult& result,
                 const lunavel::TextWidth& width, double lineHeight) {
    const lunavel::ReturnChartLayout chart =
        lunavel::LayoutReturnChart(result, area.width(), area.height(), lineHeight, width);
    if (!chart.message.empty()) {
        DrawMessage(painter, QRectF(0, 0, area.width(), area.height()), chart.message);
        return;
    }
    DrawYAxis(painter, chart.plot, chart.yLabels, chart.yGrid, lineHeight);
    const lunavel::ChartRect& down = chart.drawdownPlot;
    painter.setPen(QPen(kGridColour, 1));
    // Vertical grid lines run through both plots at the same x positions; the drawdown plot is
    // drawn only when the layout gave it a height.
    for (const double x : chart.xGrid) {
        painter.drawLine(QPointF(x, chart.plot.y), QPointF(x, chart.plot.y + chart.plot.height));
        if (down.height > 0) painter.drawLine(QPointF(x, down.y), QPointF(x, down.y + down.height));
    }
    if (down.height > 0) {
        DrawYAxis(painter, down, chart.drawdownLabels, chart.drawdownGrid, lineHeight);
        // The fall below the best balance hangs from the zero line: shaded, edged where it ends.
        QPolygonF fall;
        for (const auto& [x, y] : chart.drawdownArea)
            fall << QPointF(x, y);
        QColor fill = kDrawdownColour;
        fill.setAlpha(70);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawPolygon(fall);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(kDrawdownColour, 1.2));
        // The fill is closed by drawPolygon, while the edge leaves out the polygon's first and
        // last points: five points give an edge through the middle three. Polygons of two points
        // or fewer get no edge.
        if (fall.size() > 2) painter.drawPolyline(fall.mid(1, fall.size() - 2));
        painter.setPen(QPen(kAxisColour, 1));
        // The zero line is drawn after the fill, so the shading never covers it.
        painter.drawLine(QPointF(down.x, down.y), QPointF(down.x + down.width, down.y));
        painter.setPen(kTextColour);
        DrawLeft(painter, chart.drawdownTitle, lineHeight);
    }
    painter.setPen(kTextColour);
    DrawLeft(painter, chart.yTitle, lineHeight);
    DrawLeft(painter, chart.title, lineHeight);
    for (const lunavel::ChartLabel& label : chart.xLabels)
        DrawCentred(painter, label, lineHeight);
    // Break-even: 100% back.
    painter.setPen(QPen(QColor(0xC0, 0x39, 0x2B), 1.2, Qt::DashLine));
    // evenLine is the y pixel the layout gave for a 100% return.
    painter.drawLine(QPointF(chart.plot.x, chart.evenLine),
                     QPointF(chart.plot.x + chart.plot.width, chart.evenLine));
    QPainterPath line;
    // The first point starts the path and each later point extends it, so the line follows the
    // layout's order of points.
    for (std::size_t i = 0; i < chart.points.size(); ++i) {
        const QPointF p(chart.points[i].first, chart.points[i].second);
        if (i == 0)
            line.moveTo(p);
        else
            line.lineTo(p);
    }
    painter.setPen(QPen(kWinColour, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(line);
    painter.setBrush(kWinColour);
    painter.setPen(Qt::NoPen);
    // Dots go on after the line, so each point stays visible over it.
    for (const auto& [x, y] : chart.points)
        painter.drawEllipse(QPointF(x, y), 2.5, 2.5);
    painter.setBrush(Qt::NoBrush);
}

}  // namespace

void PaintBacktestPicture(QPainter& painter, const QRectF& target, BacktestPicture picture,
                          const lunavel::BacktestResult& result, const QString& message) {
    // save and restore keep the translation, font and render hints from reaching the caller;
    // paintEvent then draws its frame in widget coordinates.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(target, Qt::white);
    painter.translate(target.topLeft());
    painter.setFont(ChartFont());
    const QFontMetricsF metrics(painter.font());
    // The core measures UTF-8 text; the view is converted to a QString without needing a
    // terminator, using the size it carries.
    const lunavel::TextWidth width = [&metrics](std::string_view text) {
        return metrics.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    };
    // Two pixels are added to the font's height, so stacked labels keep a small gap.
    const double lineHeight = metrics.height() + 2;
    const QRectF area(0, 0, target.width(), target.height());
    if (!message.isEmpty())
        DrawMessage(painter, area, message.toStdString());
    else if (picture == BacktestPicture::Rates)
        PaintRates(painter, area, result, width, lineHeight);
    else
        PaintReturn(painter, area, result, width, lineHeight);
    painter.restore();
}

// The minimum size keeps axes, labels and legend from running into each other on a shrunk window.
BacktestChart::BacktestChart(BacktestPicture picture, QWidget* parent) : QWidget(parent), picture_(picture) {
    setMinimumSize(320, 220);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void BacktestChart::SetResult(const lunavel::BacktestResult* result, const QString& message) {
    result_ = result;
    message_ = message;
    update();
}

void BacktestChart::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // With no result set, an empty result stands in; the core's layout then gives its own message
    // for it.
    static const lunavel::BacktestResult kNone;
    PaintBacktestPicture(painter, QRectF(rect()), picture_, result_ != nullptr ? *result_ : kNone, message_);
    painter.setPen(QColor(0xB8, 0xC0, 0xCC));
    // Adjusted by one pixel on the right and bottom, so the 1-pixel frame falls inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace lunavel::gui
