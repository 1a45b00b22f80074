/*
 * Paints the map chart with QPainter onto any target rectangle. A Scale maps axis units to target
 * pixels, with y growing upwards, and converts sizes given for the 550-pixel picture to the
 * target's size, so one set of routines draws both the 550-pixel widget and a printed square.
 * PaintMapChart draws the background, then the axes, then the points, each layer over the earlier
 * ones, inside a saved and clipped painter state. MapChart keeps the entries and view flag last
 * given to SetMap and repaints them through the same function.
 */
#include "gui/MapChart.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QFont>
#include <QFontMetricsF>
#include <QLineF>
#include <QPainter>

#include "gui/Artwork.h"

namespace lunavel::gui {

namespace {

constexpr double kAxisMax = lunavel::kMapAxisMax;
constexpr double kDesignSize = 550.0;  // the picture's size on screen; text sizes are given for it
// Half a marker in pixels of the 550-pixel picture: kMapMarkerHalf axis units of 50 pixels.
constexpr double kMarkerHalfPx = lunavel::kMapMarkerHalf * kDesignSize / kAxisMax;

// One coloured rectangle of the background in axis units; an empty letter means no text is drawn
// over it.
struct Region {
    double x0, x1, y0, y1;
    QColor colour;
    const char* letter;
};

// Drawn in this order, so where two regions share an edge the later one paints over it.
const Region kRegions[] = {
    {1, 5, 1, 5, QColor(0xCC, 0xCC, 0xCC), ""},   {1, 5, 5, 10, QColor(0xFF, 0xD1, 0x33), "M"},
    {5, 8, 5, 10, QColor(0x99, 0xCC, 0x33), "S"}, {8, 10, 5, 10, QColor(0x33, 0x99, 0x00), "SS"},
    {5, 10, 1, 5, QColor(0x99, 0x99, 0xCC), "D"},
};

// A region's letter: the region's colour halfway to white.
QColor Lighter(const QColor& colour) {
    // Each channel moves halfway towards 255; for example 0xCC (204) becomes (204 + 255) / 2 =
    // 229.
    return QColor((colour.red() + 255) / 2, (colour.green() + 255) / 2, (colour.blue() + 255) / 2);
}

// Axis units to target pixels. unit_ is the target's width over kAxisMax, and the height is taken
// to match, since only the width is used.
class Scale {
public:
    explicit Scale(const QRectF& target) : target_(target), unit_(target.width() / kAxisMax) {}
    QPointF At(double x, double y) const {
        // y is measured from the top edge downwards, so At(x, kAxisMax) lies on the top edge and
        // At(x, 0) on the bottom edge.
        return {target_.left() + x * unit_, target_.top() + (kAxisMax - y) * unit_};
    }
    // The top-left corner comes from (x0, y1) and the bottom-right from (x1, y0), because y is
    // flipped.
    QRectF Area(double x0, double x1, double y0, double y1) const { return QRectF(At(x0, y1), At(x1, y0)); }
    // A length in pixels of the target, in axis units.
    double Units(double pixels) const { return pixels / unit_; }
    // A length given in pixels of the 550-pixel picture.
    double Px(double pixels) const { return pixels * target_.width() / kDesignSize; }

private:
    QRectF target_;
    double unit_;
};

QFont ChartFont(const Scale& scale, double pixels, bool bold) {
    QFont font(QStringLiteral("IPAPGothic"));
    // The size is rounded to the nearest whole pixel (10.6 becomes 11) and never drops below 1, so
    // very small targets still get a valid font.
    font.setPixelSize(std::max(1, static_cast<int>(scale.Px(pixels) + 0.5)));
    font.setBold(bold);
    return font;
}

void PaintBackground(QPainter& painter, const Scale& scale, const QRectF& target) {
    painter.fillRect(target, Qt::white);
    for (const Region& region : kRegions) {
        const QRectF area = scale.Area(region.x0, region.x1, region.y0, region.y1);
        painter.fillRect(area, region.colour);
        // Only the first character is tested, so an empty letter skips the text.
        if (*region.letter == '\0') continue;
        painter.setFont(ChartFont(scale, 64, true));
        painter.setPen(Lighter(region.colour));
        painter.drawText(area, Qt::AlignCenter, QString::fromLatin1(region.letter));
    }
}

void PaintAxes(QPainter& painter, const Scale& scale) {
    painter.setPen(QPen(QColor(0x33, 0x33, 0x33), scale.Px(1.5)));
    // The two axes run from 0.5 to 10.5 and cross at (5, 5).
    painter.drawLine(scale.At(0.5, 5), scale.At(10.5, 5));
    painter.drawLine(scale.At(5, 0.5), scale.At(5, 10.5));
    painter.setFont(ChartFont(scale, 11, false));
    const double tick = scale.Px(4);
    const double gap = scale.Px(14);
    for (int v = 1; v <= 10; ++v) {
        const QPointF across = scale.At(v, 5);
        painter.drawLine(across - QPointF(0, tick), across + QPointF(0, tick));
        const QPointF up = scale.At(5, v);
        painter.drawLine(up - QPointF(tick, 0), up + QPointF(tick, 0));
        const QString number = QString::number(v);
        // Numbers other than 5 sit centred under the horizontal tick and right-aligned left of the
        // vertical tick. The 5 of both axes meets at the crossing, so it is drawn once, below and
        // to the left of it.
        if (v != 5) {
            painter.drawText(QRectF(across.x() - gap, across.y() + tick, 2 * gap, gap), Qt::AlignCenter,
                             number);
            painter.drawText(QRectF(up.x() - tick - 2 * gap, up.y() - gap / 2, 2 * gap - scale.Px(2), gap),
                             Qt::AlignRight | Qt::AlignVCenter, number);
        } else {
            painter.drawText(QRectF(across.x() - 2 * gap, across.y() + tick, 2 * gap - scale.Px(2), gap),
                             Qt::AlignRight | Qt::AlignVCenter, number);
        }
    }
    painter.setFont(ChartFont(scale, 13, true));
    painter.setPen(QColor(0x1A, 0x3F, 0x7A));
    const QPointF top = scale.At(5, 10.5);
    painter.drawText(QRectF(top.x() + scale.Px(6), top.y() - scale.Px(2), scale.Px(120), scale.Px(18)),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("勝利ポイント"));
    // The horizontal axis's caption stands under the axis's right end, below the tick numbers.
    const QPointF right = scale.At(10.5, 5);
    painter.drawText(QRectF(right.x() - scale.Px(120), right.y() + scale.Px(21), scale.Px(120), scale.Px(18)),
                     Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("回収ポイント"));
}

// A small triangle beside the marker, pointing the way a point beyond the axes lies.
void PaintBeyondArrow(QPainter& painter, const Scale& scale, const QPointF& at, int dx, int dy) {
    // kMarkerHalfPx is in pixels of the 550-pixel picture, so Px brings it to the target's size.
    const double half = scale.Px(kMarkerHalfPx);
    // Screen y runs downwards.
    const QPointF way(dx, -dy);
    const double length = std::hypot(way.x(), way.y());
    // dx and dy must not both be zero, or length is zero and the division fails; the caller checks
    // this before calling. For example dx = 1, dy = 1 gives way (1, -1), length √2 and unit
    // (0.707, -0.707), which points up and to the right on screen.
    const QPointF unit(way.x() / length, way.y() / length);
    const QPointF across(-unit.y(), unit.x());
    // The triangle's base starts 2 pixels past the marker's edge, and its tip lies 7 pixels
    // further out along the same direction.
    const QPointF base = at + unit * (half + scale.Px(2));
    const QPointF tip = base + unit * scale.Px(7);
    const QPointF points[] = {tip, base + across * scale.Px(5), base - across * scale.Px(5)};
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xCC, 0x00, 0x00));
    painter.drawPolygon(points, 3);
}

// Where the pattern view's labels go, placed so that none covers another or a marker; empty boxes
// with the view off.
std::vector<MapBox> LabelPlaces(const Scale& scale, const std::vector<MapEntry>& entries, const QFont& font,
                                bool patternView) {
    // Default boxes mean "no label"; PaintPoints skips any entry whose box equals MapBox{}.
    if (!patternView) return std::vector<MapBox>(entries.size());
    const QFontMetricsF metrics(font);
    std::vector<std::pair<double, double>> sizes;
    for (const MapEntry& entry : entries) {
        const QString label = QString::fromStdString(entry.label);
        // Sizes are given in axis units: the text width plus 6 design pixels, and the line height
        // plus 2.
        sizes.emplace_back(scale.Units(metrics.horizontalAdvance(label) + scale.Px(6)),
                           scale.Units(metrics.height() + scale.Px(2)));
    }
    return PlaceMapLabels(entries, sizes);
}

void PaintPoints(QPainter& painter, const Scale& scale, const std::vector<MapEntry>& entries,
                 bool patternView) {
    const double half = scale.Px(kMarkerHalfPx);
    const QFont labelFont = ChartFont(scale, 12, false);
    const std::vector<MapBox> boxes = LabelPlaces(scale, entries, labelFont, patternView);
    // Turns entry k's placed box from axis units into a target rectangle.
    const auto boxOf = [&](std::size_t k) {
        const MapBox& place = boxes[k];
        return scale.Area(place.x0, place.x1, place.y0, place.y1);
    };
    // A label pushed away from its marker by others is tied to it by a thin line, under the markers.
    painter.setPen(QPen(QColor(0x55, 0x55, 0x55), scale.Px(0.75)));
    for (std::size_t k = 0; k < entries.size(); ++k) {
        if (!entries[k].placed || boxes[k] == MapBox{}) continue;
        const QPointF at = scale.At(entries[k].shownX, entries[k].shownY);
        const QRectF box = boxOf(k);
        // This is the point of the box nearest the marker's centre; it equals the centre when the
        // centre lies inside the box.
        const QPointF near(std::clamp(at.x(), box.left(), box.right()),
                           std::clamp(at.y(), box.top(), box.bottom()));
        // A leader line is drawn only when the box lies more than 2.5 marker half-widths away;
        // with a half of 5 pixels that is 12.5 pixels.
        if (QLineF(at, near).length() > 2.5 * half) painter.drawLine(at, near);
    }

    const QFont numberFont = ChartFont(scale, 10, true);
    // The larger x drawn last, on top where markers meet.
    for (const std::size_t k : MapDrawingOrder(entries)) {
        const MapEntry& entry = entries[k];
        const QPointF at = scale.At(entry.shownX, entry.shownY);
        const QRectF marker(at.x() - half, at.y() - half, 2 * half, 2 * half);
        // A hairline keeps white markers visible outside the coloured regions.
        painter.setPen(QPen(QColor(0x66, 0x66, 0x66), scale.Px(0.5)));
        painter.setBrush(Qt::NoBrush);
        // The grey outline is 1.5 pixels larger on every side than the filled square drawn next.
        painter.drawRect(marker.adjusted(-scale.Px(1.5), -scale.Px(1.5), scale.Px(1.5), scale.Px(1.5)));
        painter.setPen(QPen(Qt::white, scale.Px(1)));
        painter.setBrush(ToQColor(entry.colour));
        painter.drawRect(marker);
        painter.setFont(numberFont);
        // The number colour is derived from the marker's fill colour.
        painter.setPen(ToQColor(MapNumberColour(entry.colour)));
        painter.drawText(marker, Qt::AlignCenter, QString::number(entry.horse));
        if (entry.beyondX != 0 || entry.beyondY != 0)
            PaintBeyondArrow(painter, scale, at, entry.beyondX, entry.beyondY);
    }
    painter.setBrush(Qt::NoBrush);

    painter.setFont(labelFont);
    // Labels come last, filled white, so they cover any marker or leader line beneath them.
    for (std::size_t k = 0; k < entries.size(); ++k) {
        if (!entries[k].placed || boxes[k] == MapBox{}) continue;
        const QRectF box = boxOf(k);
        painter.fillRect(box, Qt::white);
        painter.setPen(QPen(QColor(0x99, 0x99, 0x99), scale.Px(0.75)));
        painter.drawRect(box);
        painter.setPen(Qt::black);
        painter.drawText(box, Qt::AlignCenter, QString::fromStdString(entries[k].label));
    }
}

}  // namespace

void PaintMapChart(QPainter& painter, const QRectF& target, const std::vector<MapEntry>& entries,
                   bool patternView) {
    // Save and restore return the caller's clip, render hints, pen, brush and font unchanged,
    // which matters when the same painter goes on to print other content.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The clip keeps axis captions and labels that overrun inside the target.
    painter.setClipRect(target);
    const Scale scale(target);
    PaintBackground(painter, scale, target);
    PaintAxes(painter, scale);
    PaintPoints(painter, scale, entries, patternView);
    painter.restore();
}

MapChart::MapChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Chart1"));
    // A fixed 550-pixel square makes Scale::Px return its argument unchanged on screen.
    setFixedSize(static_cast<int>(kDesignSize), static_cast<int>(kDesignSize));
}

void MapChart::SetMap(std::vector<MapEntry> entries, bool patternView) {
    entries_ = std::move(entries);
    patternView_ = patternView;
    // Only schedules a repaint; paintEvent does the drawing.
    update();
}

void MapChart::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    PaintMapChart(painter, QRectF(rect()), entries_, patternView_);
}

}  // namespace lunavel::gui
