#include "gui/ImageButton.h"

#include <cmath>
#include <numbers>

#include <QEnterEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace lunavel::gui {

namespace {

constexpr int kButtonWidth = 62;
constexpr int kButtonHeight = 42;

struct Look {
    QColor top;
    QColor bottom;
    QColor border;
    QColor ink;
};

Look LookOf(ImageButton::Picture picture) {
    switch (picture) {
        case ImageButton::Picture::Hover:
            return {QColor(0xFF, 0xFF, 0xFF), QColor(0xCF, 0xE3, 0xFA), QColor(0x5B, 0x8E, 0xD6),
                    QColor(0x12, 0x4A, 0x9A)};
        case ImageButton::Picture::Pressed:
            return {QColor(0xB4, 0xCD, 0xEE), QColor(0xE0, 0xEB, 0xF8), QColor(0x3C, 0x6F, 0xB5),
                    QColor(0x0C, 0x3A, 0x7C)};
        case ImageButton::Picture::Normal:
        default:
            return {QColor(0xF7, 0xFA, 0xFE), QColor(0xDD, 0xE7, 0xF3), QColor(0xA3, 0xB8, 0xD3),
                    QColor(0x1F, 0x4E, 0x8C)};
    }
}

// Glyphs are drawn on a 20 × 20 grid scaled into the box.
void Gear(QPainterPath& path) {
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        const double angle = i * std::numbers::pi / teeth;
        const double r = i % 2 == 0 ? 8.5 : 6.2;
        const QPointF p(10 + r * std::cos(angle), 10 + r * std::sin(angle));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    path.addEllipse(QPointF(10, 10), 2.6, 2.6);
}

}  // namespace

void PaintGlyph(QPainter& painter, ImageButton::Glyph glyph, const QRectF& box, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    painter.scale(box.width() / 20.0, box.height() / 20.0);
    QPen pen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QPainterPath path;
    using G = ImageButton::Glyph;
    switch (glyph) {
        case G::Download:
            painter.drawLine(QPointF(10, 2), QPointF(10, 12));
            path.moveTo(5.5, 8);
            path.lineTo(10, 12.5);
            path.lineTo(14.5, 8);
            painter.drawPath(path);
            path = {};
            path.moveTo(3, 12.5);
            path.lineTo(3, 17);
            path.lineTo(17, 17);
            path.lineTo(17, 12.5);
            painter.drawPath(path);
            break;
        case G::Open:
            path.moveTo(2.5, 16.5);
            path.lineTo(2.5, 4);
            path.lineTo(7.5, 4);
            path.lineTo(9.5, 6);
            path.lineTo(16, 6);
            path.lineTo(16, 8.5);
            painter.drawPath(path);
            path = {};
            path.moveTo(2.5, 16.5);
            path.lineTo(5.5, 8.5);
            path.lineTo(18.5, 8.5);
            path.lineTo(15.5, 16.5);
            path.closeSubpath();
            painter.setBrush(QColor(colour.red(), colour.green(), colour.blue(), 60));
            painter.drawPath(path);
            break;
        case G::RaceList:
            for (int i = 0; i < 3; ++i) {
                const double y = 4.5 + i * 5.5;
                painter.setBrush(colour);
                painter.drawEllipse(QPointF(3.5, y), 0.9, 0.9);
                painter.setBrush(Qt::NoBrush);
                painter.drawLine(QPointF(7, y), QPointF(17.5, y));
            }
            break;
        case G::Previous:
        case G::Next: {
            const bool next = glyph == G::Next;
            path.moveTo(next ? 6 : 14, 3.5);
            path.lineTo(next ? 15 : 5, 10);
            path.lineTo(next ? 6 : 14, 16.5);
            path.closeSubpath();
            painter.setBrush(colour);
            painter.drawPath(path);
            break;
        }
        case G::Map:
            painter.drawLine(QPointF(3, 2.5), QPointF(3, 17));
            painter.drawLine(QPointF(3, 17), QPointF(18, 17));
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0xFF, 0x33, 0x33));
            painter.drawEllipse(QPointF(7.5, 11), 1.8, 1.8);
            painter.setBrush(QColor(0x00, 0x99, 0x00));
            painter.drawEllipse(QPointF(11.5, 6.5), 1.8, 1.8);
            painter.setBrush(QColor(0xFF, 0x99, 0x00));
            painter.drawEllipse(QPointF(15, 12), 1.8, 1.8);
            break;
        case G::Pen:
            path.moveTo(4, 16);
            path.lineTo(5, 12);
            path.lineTo(13.5, 3.5);
            path.lineTo(16.5, 6.5);
            path.lineTo(8, 15);
            path.closeSubpath();
            painter.setBrush(QColor(colour.red(), colour.green(), colour.blue(), 60));
            painter.drawPath(path);
            painter.drawLine(QPointF(11.5, 5.5), QPointF(14.5, 8.5));
            painter.drawLine(QPointF(10, 17.5), QPointF(17.5, 17.5));
            break;
        case G::Output:
            painter.drawRect(QRectF(6, 2.5, 8, 5));
            path.addRoundedRect(QRectF(2.5, 7.5, 15, 7), 1.5, 1.5);
            painter.setBrush(QColor(colour.red(), colour.green(), colour.blue(), 60));
            painter.drawPath(path);
            painter.setBrush(Qt::white);
            painter.drawRect(QRectF(6, 12, 8, 5.5));
            break;
        case G::Tools:
            Gear(path);
            painter.setBrush(QColor(colour.red(), colour.green(), colour.blue(), 60));
            path.setFillRule(Qt::OddEvenFill);
            painter.drawPath(path);
            break;
        case G::Help: {
            painter.drawEllipse(QPointF(10, 10), 8, 8);
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPixelSize(12);
            font.setBold(true);
            painter.setFont(font);
            painter.drawText(QRectF(2, 2, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
            break;
        }
    }
    painter.restore();
}

ImageButton::ImageButton(Glyph glyph, const QString& caption, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph) {
    setText(caption);
    // Reached with Tab (Space presses it), but a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

void ImageButton::SetLatched(bool latched) {
    latched_ = latched;
    update();
}

ImageButton::Picture ImageButton::CurrentPicture() const {
    if (latched_ || isDown()) return Picture::Pressed;
    if (hovered_) return Picture::Hover;
    return Picture::Normal;
}

QSize ImageButton::sizeHint() const {
    return {kButtonWidth, kButtonHeight};
}

void ImageButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ImageButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ImageButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Picture picture = CurrentPicture();
    const Look look = LookOf(picture);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient gradient(frame.topLeft(), frame.bottomLeft());
    gradient.setColorAt(0, look.top);
    gradient.setColorAt(1, look.bottom);
    painter.setPen(QPen(look.border, 1));
    painter.setBrush(gradient);
    painter.drawRoundedRect(frame, 4, 4);

    const qreal shift = picture == Picture::Pressed ? 1.0 : 0.0;
    const qreal glyphSize = 20;
    const QRectF glyphBox((width() - glyphSize) / 2.0 + shift, 3 + shift, glyphSize, glyphSize);
    PaintGlyph(painter, glyph_, glyphBox, look.ink);

    QFont font(QStringLiteral("IPAPGothic"));
    font.setPixelSize(10);
    painter.setFont(font);
    painter.setPen(look.ink);
    painter.drawText(QRectF(shift, 24 + shift, width(), height() - 25), Qt::AlignHCenter | Qt::AlignTop,
                     text());
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(look.ink, 1, Qt::DotLine));
        painter.drawRoundedRect(frame.adjusted(2, 2, -2, -2), 3, 3);
    }
}

}  // namespace lunavel::gui
