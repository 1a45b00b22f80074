#include "gui/MapChart.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include "gui/Artwork.h"

namespace lunavel::gui {

namespace {

constexpr double kAxisMax = lunavel::kMapAxisMax;
constexpr double kDesignSize = 550.0;  // the picture's size on screen; text sizes are given for it

struct Region {
    double x0, x1, y0, y1;
    QColor colour;
    const char* letter;
};

const Region kRegions[] = {
    {1, 5, 1, 5, QColor(0xCC, 0xCC, 0xCC), ""},   {1, 5, 5, 10, QColor(0xFF, 0xD1, 0x33), "M"},
    {5, 8, 5, 10, QColor(0x99, 0xCC, 0x33), "S"}, {8, 10, 5, 10, QColor(0x33, 0x99, 0x00), "SS"},
    {5, 10, 1, 5, QColor(0x99, 0x99, 0xCC), "D"},
};

// A region's letter: the region's colour halfway to white.
QColor Lighter(const QColor& colour) {
    return QColor((colour.red() + 255) / 2, (colour.green() + 255) / 2, (colour.blue() + 255) / 2);
}

class Scale {
public:
    explicit Scale(const QRectF& target) : target_(target), unit_(target.width() / kAxisMax) {}
    QPointF At(double x, double y) const {
        return {target_.left() + x * unit_, target_.top() + (kAxisMax - y) * unit_};
    }
    QRectF Area(double x0, double x1, double y0, double y1) const { return QRectF(At(x0, y1), At(x1, y0)); }
    // A length given in pixels of the 550-pixel picture.
    double Px(double pixels) const { return pixels * target_.width() / kDesignSize; }

private:
    QRectF target_;
    double unit_;
};

QFont ChartFont(const Scale& scale, double pixels, bool bold) {
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPixelSize(std::max(1, static_cast<int>(scale.Px(pixels) + 0.5)));
    font.setBold(bold);
    return font;
}

void PaintBackground(QPainter& painter, const Scale& scale, const QRectF& target) {
    painter.fillRect(target, Qt::white);
    for (const Region& region : kRegions) {
        const QRectF area = scale.Area(region.x0, region.x1, region.y0, region.y1);
        painter.fillRect(area, region.colour);
        if (*region.letter == '\0') continue;
        painter.setFont(ChartFont(scale, 64, true));
        painter.setPen(Lighter(region.colour));
        painter.drawText(area, Qt::AlignCenter, QString::fromLatin1(region.letter));
    }
}

void PaintAxes(QPainter& painter, const Scale& scale) {
    painter.setPen(QPen(QColor(0x33, 0x33, 0x33), scale.Px(1.5)));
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
    // The horizontal axis's caption stands upright at its left end, one character under another.
    const QString across = QStringLiteral("回収ポイント");
    const double line = scale.Px(15);
    const QPointF left = scale.At(0.25, 5);
    const double first = left.y() - line * static_cast<double>(across.size()) / 2.0;
    for (qsizetype i = 0; i < across.size(); ++i)
        painter.drawText(QRectF(left.x() - line / 2, first + line * static_cast<double>(i), line, line),
                         Qt::AlignCenter, across.mid(i, 1));
}

void PaintPoints(QPainter& painter, const Scale& scale, const std::vector<MapEntry>& entries,
                 bool patternView) {
    const double half = scale.Px(5);
    painter.setFont(ChartFont(scale, 12, false));
    const QFontMetricsF metrics(painter.font());
    for (const MapEntry& entry : entries) {
        if (!entry.placed) continue;
        const QPointF at = scale.At(entry.x, entry.y);
        if (patternView) {
            const QString label = QString::fromStdString(entry.label);
            const QSizeF size(metrics.horizontalAdvance(label) + scale.Px(6), metrics.height() + scale.Px(2));
            const QRectF box(at.x() - size.width() / 2, at.y() - size.height() / 2, size.width(),
                             size.height());
            painter.fillRect(box, Qt::white);
            painter.setPen(QPen(QColor(0x99, 0x99, 0x99), scale.Px(0.75)));
            painter.drawRect(box);
            painter.setPen(Qt::black);
            painter.drawText(box, Qt::AlignCenter, label);
            continue;
        }
        const QRectF marker(at.x() - half, at.y() - half, 2 * half, 2 * half);
        // A hairline keeps white markers visible outside the coloured regions.
        painter.setPen(QPen(QColor(0x66, 0x66, 0x66), scale.Px(0.5)));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(marker.adjusted(-scale.Px(1.5), -scale.Px(1.5), scale.Px(1.5), scale.Px(1.5)));
        painter.setPen(QPen(Qt::white, scale.Px(1.5)));
        painter.setBrush(ToQColor(entry.colour));
        painter.drawRect(marker);
    }
    painter.setBrush(Qt::NoBrush);
}

}  // namespace

void PaintMapChart(QPainter& painter, const QRectF& target, const std::vector<MapEntry>& entries,
                   bool patternView) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(target);
    const Scale scale(target);
    PaintBackground(painter, scale, target);
    PaintAxes(painter, scale);
    PaintPoints(painter, scale, entries, patternView);
    painter.restore();
}

MapChart::MapChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Chart1"));
    setFixedSize(static_cast<int>(kDesignSize), static_cast<int>(kDesignSize));
}

void MapChart::SetMap(std::vector<MapEntry> entries, bool patternView) {
    entries_ = std::move(entries);
    patternView_ = patternView;
    update();
}

void MapChart::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    PaintMapChart(painter, QRectF(rect()), entries_, patternView_);
}

}  // namespace lunavel::gui
