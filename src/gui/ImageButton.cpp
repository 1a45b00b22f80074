/*
 * Paints a toolbar button by hand: a rounded frame filled with a vertical gradient, an SVG glyph
 * recoloured to the state's ink, and a caption under it. CurrentPicture chooses the state (latched
 * or held down first, then hovered, else normal), and LookOf turns that state into four colours.
 * The enter and leave events keep the hover flag and repaint. Each paint reads the glyph's
 * resource file again and writes the ink over currentColor before rendering it.
 */
#include "gui/ImageButton.h"

#include <QEnterEvent>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QSvgRenderer>

namespace lunavel::gui {

namespace {

// The fixed size sizeHint gives every button. The 20-pixel glyph at y 3 and the caption from y 24
// down are laid out inside these 42 pixels.
constexpr int kButtonWidth = 62;
constexpr int kButtonHeight = 42;

// The colours of one picture: the gradient's top and bottom, the frame's border, and the ink used
// for the glyph, the caption and the focus ring.
struct Look {
    QColor top;
    QColor bottom;
    QColor border;
    QColor ink;
};

// Any value not listed falls to the normal look.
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

// The glyph's picture in the resources: a 20 × 20 SVG drawn in currentColor.
QString GlyphFile(ImageButton::Glyph glyph) {
    using G = ImageButton::Glyph;
    switch (glyph) {
        case G::Download:
            return QStringLiteral(":/icons/download.svg");
        case G::Open:
            return QStringLiteral(":/icons/open.svg");
        case G::RaceList:
            return QStringLiteral(":/icons/race-list.svg");
        case G::Previous:
            return QStringLiteral(":/icons/previous.svg");
        case G::Next:
            return QStringLiteral(":/icons/next.svg");
        case G::Map:
            return QStringLiteral(":/icons/map.svg");
        case G::Pen:
            return QStringLiteral(":/icons/pen.svg");
        case G::Output:
            return QStringLiteral(":/icons/output.svg");
        case G::Tools:
            return QStringLiteral(":/icons/tools.svg");
        case G::Help:
        default:
            return QStringLiteral(":/icons/help.svg");
    }
}

}  // namespace

// QColor::name(HexRgb) gives "#rrggbb", so every currentColor in the file becomes, for the hover
// ink, "#124a9a".
QByteArray GlyphSvg(ImageButton::Glyph glyph, const QColor& colour) {
    QFile file(GlyphFile(glyph));
    if (!file.open(QIODevice::ReadOnly)) return {};
    // The pictures stay plain SVG files (currentColor is black elsewhere); the ink of the button's
    // state is written in its place.
    return file.readAll().replace("currentColor", colour.name(QColor::HexRgb).toLatin1());
}

void PaintGlyph(QPainter& painter, ImageButton::Glyph glyph, const QRectF& box, const QColor& colour) {
    QSvgRenderer renderer(GlyphSvg(glyph, colour));
    renderer.render(&painter, box);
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
    // Set again at every race: only a change is painted.
    if (latched == latched_) return;
    latched_ = latched;
    update();
}

// A latched button shows Pressed whether or not the mouse is over it; isDown holds only while the
// mouse button is down over it.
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
    // A command that cannot run now is drawn faded, so the toolbar shows what is at hand.
    if (!isEnabled()) painter.setOpacity(0.4);
    const Picture picture = CurrentPicture();
    const Look look = LookOf(picture);
    // The half-pixel inset puts the 1-pixel border on pixel centres, so antialiasing draws it
    // sharp rather than spread over two pixels.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient gradient(frame.topLeft(), frame.bottomLeft());
    gradient.setColorAt(0, look.top);
    gradient.setColorAt(1, look.bottom);
    painter.setPen(QPen(look.border, 1));
    painter.setBrush(gradient);
    painter.drawRoundedRect(frame, 4, 4);

    // A pressed button moves its glyph and caption 1 pixel right and down.
    const qreal shift = picture == Picture::Pressed ? 1.0 : 0.0;
    const qreal glyphSize = 20;
    // With the 62-pixel width the glyph starts at x (62 − 20) / 2 = 21, or at 22 when pressed.
    const QRectF glyphBox((width() - glyphSize) / 2.0 + shift, 3 + shift, glyphSize, glyphSize);
    PaintGlyph(painter, glyph_, glyphBox, look.ink);

    QFont font(QStringLiteral("IPAPGothic"));
    font.setPixelSize(10);
    painter.setFont(font);
    painter.setPen(look.ink);
    // The caption's box runs from y 24 and is height − 25 high, which is 17 pixels on a 42-pixel
    // button.
    painter.drawText(QRectF(shift, 24 + shift, width(), height() - 25), Qt::AlignHCenter | Qt::AlignTop,
                     text());
    // The keyboard focus is drawn as a dotted ring 2 pixels inside the frame, in the state's ink.
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(look.ink, 1, Qt::DotLine));
        painter.drawRoundedRect(frame.adjusted(2, 2, -2, -2), 3, 3);
    }
}

}  // namespace lunavel::gui
