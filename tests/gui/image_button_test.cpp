// The toolbar's glyphs: every button's picture is in the resources and is drawn in the ink it is
// given, whatever colours of its own it has.
#include <cstdlib>

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>

#include "gui/ImageButton.h"

using Glyph = lunavel::gui::ImageButton::Glyph;

Q_DECLARE_METATYPE(Glyph)

class ImageButtonTest : public QObject {
    Q_OBJECT
private slots:
    void glyphDrawnInItsInk_data();
    void glyphDrawnInItsInk();
};

namespace {

// The glyph drawn on a clear 20 × 20 picture.
QImage Drawn(Glyph glyph, const QColor& ink) {
    QImage image(20, 20, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    lunavel::gui::PaintGlyph(painter, glyph, QRectF(0, 0, 20, 20), ink);
    return image;
}

// Mostly covered pixels whose colour lies within 40 of `ink` in every channel.
int PixelsOf(const QImage& image, const QColor& ink) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) >= 200 && std::abs(qRed(pixel) - ink.red()) <= 40 &&
                std::abs(qGreen(pixel) - ink.green()) <= 40 && std::abs(qBlue(pixel) - ink.blue()) <= 40)
                ++count;
        }
    }
    return count;
}

}  // namespace

void ImageButtonTest::glyphDrawnInItsInk_data() {
    QTest::addColumn<Glyph>("glyph");
    QTest::newRow("Download") << Glyph::Download;
    QTest::newRow("Open") << Glyph::Open;
    QTest::newRow("RaceList") << Glyph::RaceList;
    QTest::newRow("Previous") << Glyph::Previous;
    QTest::newRow("Next") << Glyph::Next;
    QTest::newRow("Map") << Glyph::Map;
    QTest::newRow("Pen") << Glyph::Pen;
    QTest::newRow("Output") << Glyph::Output;
    QTest::newRow("Tools") << Glyph::Tools;
    QTest::newRow("Help") << Glyph::Help;
}

void ImageButtonTest::glyphDrawnInItsInk() {
    QFETCH(Glyph, glyph);
    const QByteArray svg = lunavel::gui::GlyphSvg(glyph, Qt::red);
    QVERIFY2(!svg.isEmpty(), "the picture is missing from the resources");
    const QSvgRenderer renderer(svg);
    QVERIFY(renderer.isValid());
    QCOMPARE(renderer.viewBoxF(), QRectF(0, 0, 20, 20));

    // Two inks that none of the glyphs' own colours (the map's dots, the printer's white paper) is
    // near: each shows, and nothing is drawn in black, SVG's colour when the ink does not reach it.
    for (const QColor& ink : {QColor(Qt::red), QColor(Qt::blue)}) {
        const QImage image = Drawn(glyph, ink);
        QVERIFY2(PixelsOf(image, ink) >= 3, qPrintable(ink.name()));
        QCOMPARE(PixelsOf(image, Qt::black), 0);
    }
}

QTEST_MAIN(ImageButtonTest)
#include "image_button_test.moc"
