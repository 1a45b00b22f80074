#pragma once

#include <QAbstractButton>
#include <QByteArray>
#include <QColor>

namespace lunavel::gui {

// A toolbar button with three pictures — normal, hover (mouse over it) and pressed (left button down
// over it) — its glyph an SVG picture of the resources, so it stays sharp at any scale. A latched
// button shows its pressed picture and stops switching pictures until it is released.
class ImageButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Glyph { Download, Open, RaceList, Previous, Next, Map, Pen, Output, Tools, Help };
    enum class Picture { Normal, Hover, Pressed };

    ImageButton(Glyph glyph, const QString& caption, QWidget* parent = nullptr);

    void SetLatched(bool latched);
    bool IsLatched() const { return latched_; }
    // The picture shown now.
    Picture CurrentPicture() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Glyph glyph_;
    bool latched_ = false;
    bool hovered_ = false;
};

// The glyph's SVG picture with `colour` as its ink; empty when the resource is missing.
QByteArray GlyphSvg(ImageButton::Glyph glyph, const QColor& colour);

// Draws a glyph of the toolbar into `box` with `colour`.
void PaintGlyph(QPainter& painter, ImageButton::Glyph glyph, const QRectF& box, const QColor& colour);

}  // namespace lunavel::gui
