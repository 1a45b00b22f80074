// The grid cells' own text layout: how many lines a cell's markup makes, where its links answer,
// and that its drawing is the text of those lines.
#include <QImage>
#include <QPainter>
#include <QTest>

#include "core/session/race_session.h"
#include "gui/CellText.h"
#include "gui/RaceGridDelegate.h"
#include "gui_test_support.h"

using lunavel::gui::CellLayout;
using lunavel::gui::kCellLineHeight;

namespace {

QFont CellFont() {
    QFont font(QStringLiteral("IPAGothic"));
    font.setPixelSize(12);
    return font;
}

// Columns (x) that hold ink when the layout is drawn at the left edge of a white picture.
QList<int> InkColumns(const CellLayout& layout, int width) {
    QImage image(width, 3 * kCellLineHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        layout.Draw(painter, QPointF(0, 0), Qt::black);
    }
    QList<int> columns;
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                columns << x;
                break;
            }
        }
    }
    return columns;
}

}  // namespace

class CellLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void linesOfTheMarkup_data();
    void linesOfTheMarkup();
    void linksAnswerWhereTheyAreDrawn();
    void alignmentFollowsTheWidth();
    void sampleDayDrawsAsShaped();
};

void CellLayoutTest::linesOfTheMarkup_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");
    QTest::newRow("one line") << QStringLiteral("牡3歳") << 1;
    QTest::newRow("a break") << QStringLiteral("a<BR>b") << 2;
    QTest::newRow("a break alone") << QStringLiteral("<BR>") << 2;
    QTest::newRow("closed paragraph then a break") << QStringLiteral("<P ALIGN=center>a</P><BR>b") << 2;
    QTest::newRow("two paragraphs") << QStringLiteral("<P ALIGN=right>a</P><P>b</P>") << 2;
    QTest::newRow("three lines of a runner")
        << QStringLiteral("牡3歳<BR><font color=#0000FF><A HREF=\"1\">ウマ</A></font><BR>56.0&nbsp;騎手")
        << 3;
    QTest::newRow("unknown tags skipped") << QStringLiteral("<TABLE>a<I>b</I>") << 1;
}

void CellLayoutTest::linesOfTheMarkup() {
    QFETCH(QString, text);
    QFETCH(int, lines);
    CellLayout layout(text, CellFont());
    layout.SetWidth(100);
    QCOMPARE(layout.Height(), static_cast<qreal>(lines * kCellLineHeight));
}

void CellLayoutTest::linksAnswerWhereTheyAreDrawn() {
    CellLayout layout(QStringLiteral("牡3歳<BR>&lt;<A HREF=\"horse:3\">ウマ</A>&gt;"), CellFont());
    layout.SetWidth(100);
    const qreal second = kCellLineHeight * 1.5;
    // "<" is one half-width character: the link starts after it and is two full-width ones long.
    const QList<int> ink = InkColumns(layout, 100);
    QVERIFY(!ink.isEmpty() && ink.first() < 6 && ink.last() > 28 && ink.last() < 40);
    QCOMPARE(layout.AnchorAt(QPointF(2, second)), QString());
    QCOMPARE(layout.AnchorAt(QPointF(8, second)), QStringLiteral("horse:3"));
    QCOMPARE(layout.AnchorAt(QPointF(28, second)), QStringLiteral("horse:3"));
    QCOMPARE(layout.AnchorAt(QPointF(33, second)), QString());
    QCOMPARE(layout.AnchorAt(QPointF(10, kCellLineHeight * 0.5)), QString());  // the first line has none
    QCOMPARE(layout.AnchorAt(QPointF(10, kCellLineHeight * 2.5)), QString());  // below the last line
}

void CellLayoutTest::alignmentFollowsTheWidth() {
    CellLayout layout(QStringLiteral("<P ALIGN=right><A HREF=\"r\">12</A></P>"), CellFont());
    layout.SetWidth(100);
    QCOMPARE(layout.AnchorAt(QPointF(95, 6)), QStringLiteral("r"));
    QCOMPARE(layout.AnchorAt(QPointF(5, 6)), QString());
    QVERIFY(InkColumns(layout, 100).first() > 80);
    // Laid out again for a wider cell, the text moves with the right edge.
    layout.SetWidth(200);
    QCOMPARE(layout.AnchorAt(QPointF(95, 6)), QString());
    QCOMPARE(layout.AnchorAt(QPointF(195, 6)), QStringLiteral("r"));
    QVERIFY(InkColumns(layout, 200).first() > 180);
}

// The grid's font skips the shaping pass (PreferNoShaping): every cell of every race of the sample
// day, in both widths of the past-race columns, draws the same pixels as with shaping.
void CellLayoutTest::sampleDayDrawsAsShaped() {
    lunavel::test::GuiSandbox sandbox;
    sandbox.ImportSampleDay();
    lunavel::RaceSession session(sandbox.DataFolder());
    QVERIFY(session.LoadRaceDay());
    const lunavel::gui::RaceGridDelegate delegate;
    const QFont unshaped = delegate.CellFont();
    QCOMPARE(unshaped.styleStrategy() & QFont::PreferNoShaping, QFont::PreferNoShaping);
    QFont shaped = unshaped;
    shaped.setStyleStrategy(QFont::PreferDefault);
    const auto draw = [](const QString& text, const QFont& font, int width) {
        CellLayout layout(text, font);
        layout.SetWidth(width);
        QImage image(width, static_cast<int>(layout.Height()), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        layout.Draw(painter, QPointF(0, 0), Qt::black);
        return image;
    };
    int cells = 0;
    for (int r = 0; r < session.Day.RaceCount; ++r) {
        session.ShowRace(r);
        for (int row = 0; row < static_cast<int>(session.Order().size()); ++row) {
            for (const std::string& cell : session.RowCells(row)) {
                const QString text = QString::fromStdString(cell);
                if (text.isEmpty()) continue;
                for (const int width : {60, 220}) {
                    QVERIFY2(draw(text, unshaped, width) == draw(text, shaped, width), qPrintable(text));
                    ++cells;
                }
            }
        }
    }
    QVERIFY(cells > 1000);
}

QTEST_MAIN(CellLayoutTest)
#include "cell_layout_test.moc"
