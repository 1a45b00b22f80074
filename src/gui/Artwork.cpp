/*
 * Small painting helpers for the GUI. ToQColor turns the core's 0xRRGGBB colours into Qt colours,
 * PaintGoldCrescent cuts a gold crescent out of two discs, and PaintHomeLink draws that crescent
 * beside the program's name.
 */
#include "gui/Artwork.h"

#include <QLinearGradient>
#include <QPainterPath>

namespace lunavel::gui {

// The masks keep 8 bits per channel, so 0x1A4C9A gives red 0x1A, green 0x4C and blue 0x9A, and any
// bits above the low 24 are dropped.
QColor ToQColor(Rgb rgb) {
    return QColor(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                  static_cast<int>(rgb & 0xFF));
}

void PaintGoldCrescent(QPainter& painter, QPointF centre) {
    QPainterPath moon;
    moon.addEllipse(centre, 13, 13);
    QPainterPath bite;
    // The bite disc sits up and to the right of the moon's centre, so the lit part is left on the
    // lower left.
    bite.addEllipse(centre + QPointF(6, -5), 11, 11);
    QLinearGradient gold(centre - QPointF(13, 13), centre + QPointF(13, 13));
    gold.setColorAt(0, QColor(0xFF, 0xE0, 0x70));
    gold.setColorAt(1, QColor(0xE8, 0xA8, 0x20));
    painter.fillPath(moon.subtracted(bite), gold);
}

void PaintHomeLink(QPainter& painter, QSize size) {
    painter.setRenderHint(QPainter::Antialiasing);
    // The crescent's centre is 19 pixels from the left edge; with its radius of 13 it reaches x
    // 32, just before the text box that starts at 36.
    PaintGoldCrescent(painter, QPointF(19, size.height() / 2.0));
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPixelSize(15);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(0x1A, 0x4C, 0x9A));
    painter.drawText(QRect(36, 0, size.width() - 36, size.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("ルナヴェル"));
}

}  // namespace lunavel::gui
