// The race grid from the keyboard: the current row's frame repainted as the keys move it, Enter on
// any cell of the framed row opening that horse, and the sorted column's indicator on screen; the
// next race laid out ahead.
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QPointer>
#include <QRegion>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "core/card/race_card.h"
#include "core/session/race_session.h"
#include "gui/MainWindow.h"
#include "gui/RaceGridDelegate.h"
#include "gui/RaceGridModel.h"
#include "gui/RaceGridView.h"
#include "gui_test_support.h"

using lunavel::gui::RaceGridModel;
using lunavel::test::GuiSandbox;

namespace {

// Collects the regions the grid's viewport repaints.
class PaintSpy : public QObject {
public:
    QRegion painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
        return QObject::eventFilter(watched, event);
    }
};

// The whole of grid row `row`, as the frame spans it.
QRect RowRect(QAbstractItemView& grid, int row) {
    const QAbstractItemModel& model = *grid.model();
    return grid.visualRect(model.index(row, 0))
        .united(grid.visualRect(model.index(row, model.columnCount() - 1)));
}

constexpr int kPopularityColumn = static_cast<int>(lunavel::GridColumn::Popularity);

// The 人気 editor open in the grid; nullptr when none is.
QComboBox* PopularityEditor(QAbstractItemView& grid) {
    return grid.viewport()->findChild<QComboBox*>(QStringLiteral("cmbPopularity"));
}

// A window in the manual mode on race 1 (16 runners, none with a rank), the grid focused.
MainWindow& ManualWindow(GuiSandbox& sandbox) {
    sandbox.ImportSampleDay();
    MainWindow& window = sandbox.StartWindow();
    window.toggleManualPopularity();
    window.activateWindow();
    [&] { QVERIFY(QTest::qWaitForWindowActive(&window)); }();
    window.Grid()->setFocus();
    return window;
}

}  // namespace

class GridTest : public QObject {
    Q_OBJECT
private slots:
    void currentRowFrameFollowsTheKeys();
    void sortedColumnShowsItsIndicator();
    void gridLinesSeparateEveryCell();
    void nextRaceIsLaidOutOnceTheRaceIsPainted();
    void popularityEditorEscAndArrowsChangeNothing();
    void popularityTypedAsDigits();
};

void GridTest::currentRowFrameFollowsTheKeys() {
    GuiSandbox sandbox;
    sandbox.ImportSampleDay();
    MainWindow& window = sandbox.StartWindow();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QAbstractItemView& grid = *window.Grid();
    grid.setFocus();
    QCOMPARE(grid.currentIndex().row(), 0);
    QApplication::processEvents();

    PaintSpy spy;
    grid.viewport()->installEventFilter(&spy);
    QTest::keyClick(&grid, Qt::Key_Down);
    QTest::keyClick(&grid, Qt::Key_Right);  // off the name: the frame still spans the row
    QCOMPARE(grid.currentIndex().row(), 1);
    QTRY_VERIFY(!spy.painted.isEmpty());
    // The frame leaves the whole of row 0 and is drawn around the whole of row 1.
    QVERIFY(spy.painted.contains(RowRect(grid, 0)));
    QVERIFY(spy.painted.contains(RowRect(grid, 1)));
    grid.viewport()->removeEventFilter(&spy);

    // Enter on a cell that is not the name opens the framed row's horse.
    QVERIFY(grid.currentIndex().column() != static_cast<int>(lunavel::GridColumn::HorseName));
    QSignalSpy details(&window, &MainWindow::horseDetailsRequested);
    QTest::keyClick(&grid, Qt::Key_Return);
    QCOMPARE(details.count(), 1);
    QCOMPARE(details.first().first().toInt(),
             grid.model()->index(1, 0).data(RaceGridModel::HorseNumberRole).toInt());
}

void GridTest::sortedColumnShowsItsIndicator() {
    GuiSandbox sandbox;
    sandbox.ImportSampleDay();
    MainWindow& window = sandbox.StartWindow();
    QHeaderView& header = *window.Grid()->horizontalHeader();
    const auto column = static_cast<int>(lunavel::GridColumn::TotalPoint);
    emit window.Grid()->headerClicked(lunavel::GridColumn::TotalPoint);
    QCOMPARE(header.sortIndicatorSection(), column);
    // The orange arrow is in the sorted section of the header as it is on screen, and nowhere else.
    const QImage picture = header.grab().toImage();
    const int left = header.sectionViewportPosition(column);
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixelColor(x, y) != QColor(0xFF, 0x66, 0x00)) continue;
            (x >= left && x < left + header.sectionSize(column) ? inside : outside)++;
        }
    }
    QVERIFY(inside > 4);
    QCOMPARE(outside, 0);
}

// The grid paints its lines itself: one pixel right of and below every cell, in the card's blue, for
// the two layouts of the past races and a grid scrolled by a few pixels; never below the last row.
// Once a race is painted and the window idles, the next race is laid out ahead: showing it lays out
// nothing more, and it looks the same. Without the look ahead the same step lays its new texts out.
void GridTest::nextRaceIsLaidOutOnceTheRaceIsPainted() {
    GuiSandbox sandbox;
    sandbox.ImportSampleDay();
    MainWindow& window = sandbox.StartWindow();
    lunavel::gui::RaceGridView& grid = *window.Grid();
    std::vector<QImage> pictures;
    for (const bool prepare : {true, false}) {
        window.SetPrepareNextRace(prepare);
        grid.Delegate().ForgetLayouts();
        QSignalSpy prepared(&window, &MainWindow::nextRacePrepared);
        window.ShowRace(0);
        grid.viewport()->repaint();
        if (prepare)
            QVERIFY(prepared.wait());
        else
            QApplication::processEvents();
        const long long before = grid.Delegate().LayoutsMade();
        window.ShowRace(1);
        grid.viewport()->repaint();
        const long long made = grid.Delegate().LayoutsMade() - before;
        if (prepare)
            QCOMPARE(made, 0LL);
        else
            QVERIFY2(made > 0, "race 1 shares every text with race 0");
        pictures.push_back(grid.viewport()->grab().toImage());
    }
    QVERIFY(pictures[0] == pictures[1]);
}

void GridTest::gridLinesSeparateEveryCell() {
    GuiSandbox sandbox;
    sandbox.ImportSampleDay();
    MainWindow& window = sandbox.StartWindow();
    QAbstractItemView& grid = *window.Grid();
    // Without the focus no frame of the current row covers the lines.
    grid.clearFocus();
    const QColor line(0x00, 0x80, 0xFF);
    struct Case {
        const char* name;
        bool threePastRaces;
        int scrollX;
    };
    for (const Case& c : {Case{"two past races", false, 0}, Case{"three past races", true, 0},
                          Case{"scrolled sideways", false, 7}}) {
        window.SetShow3Sou(c.threePastRaces);
        // Taller than the race's rows, so the grid ends above the viewport's foot.
        window.resize(window.width(), 1100);
        QApplication::processEvents();
        grid.horizontalScrollBar()->setValue(c.scrollX);
        const QImage picture = grid.viewport()->grab().toImage();
        const QRect inside = picture.rect();
        const QAbstractItemModel& model = *grid.model();
        int checked = 0;
        for (int row = 0; row < model.rowCount(); ++row) {
            for (int column = 0; column < model.columnCount(); ++column) {
                const QRect cell = grid.visualRect(model.index(row, column));
                if (cell.width() <= 0) continue;
                const QPoint right(cell.right() + 1, cell.center().y());
                const QPoint below(cell.center().x(), cell.bottom() + 1);
                if (inside.contains(right)) {
                    QVERIFY2(picture.pixelColor(right) == line, c.name);
                    ++checked;
                }
                if (inside.contains(below)) {
                    QVERIFY2(picture.pixelColor(below) == line, c.name);
                    ++checked;
                }
            }
        }
        QVERIFY2(checked > model.rowCount() * model.columnCount(), c.name);
        // Under the last row's line the viewport is empty: no column line goes on down.
        const QRect last = grid.visualRect(model.index(model.rowCount() - 1, 0));
        const int below = last.bottom() + 3;
        QVERIFY2(below < picture.height(), c.name);
        for (int x = 0; x < picture.width(); ++x)
            QVERIFY2(picture.pixelColor(x, below) != line, c.name);
    }
}

QTEST_MAIN(GridTest)
#include "grid_test.moc"

// Esc leaves the 人気 edit with nothing changed, its list open or not; the arrows then move between
// rows, and on a closed editor they leave it for the next row, never changing a rank.
void GridTest::popularityEditorEscAndArrowsChangeNothing() {
    GuiSandbox sandbox;
    MainWindow& window = ManualWindow(sandbox);
    const lunavel::RaceSession& session = window.Session();
    QAbstractItemView& grid = *window.Grid();
    grid.setCurrentIndex(grid.model()->index(0, kPopularityColumn));

    QTest::keyClick(&grid, Qt::Key_Return);
    QPointer<QComboBox> combo = PopularityEditor(grid);
    QVERIFY(combo != nullptr);
    QTRY_VERIFY(combo->view()->isVisible());
    QTest::keyClick(combo->view(), Qt::Key_Down);  // moving in the list chooses nothing
    QTest::keyClick(combo->view(), Qt::Key_Escape);
    QTRY_VERIFY(combo.isNull());
    QTest::keyClick(&grid, Qt::Key_Down);
    QTest::keyClick(&grid, Qt::Key_Down);
    QCOMPARE(grid.currentIndex().row(), 2);

    // The list closed by itself (a click elsewhere): the arrows on the editor move on in the grid.
    QTest::keyClick(&grid, Qt::Key_Return);
    combo = PopularityEditor(grid);
    QVERIFY(combo != nullptr);
    QTRY_VERIFY(combo->view()->isVisible());
    combo->hidePopup();
    QTest::keyClick(combo, Qt::Key_Down);
    QTRY_VERIFY(combo.isNull());
    QTRY_COMPARE(grid.currentIndex().row(), 3);
    QCOMPARE(grid.currentIndex().column(), kPopularityColumn);

    for (int horse = 1; horse <= session.Shown().RunnerCount(); ++horse)
        QCOMPARE(session.PopularityShown(horse), std::nullopt);
    QVERIFY(!session.RanksPending());
    QCOMPARE(window.UserOddsStatus()->text(), QStringLiteral("人気手入力モード　残り16頭"));
}

// One or two digits and Enter choose a rank; digits that make no rank of the race start anew.
void GridTest::popularityTypedAsDigits() {
    struct Case {
        QString keys;
        int rank;
    };
    const std::vector<Case> cases = {{"12", 12}, {"5", 5}, {"17", 7}, {"123", 3}, {"09", 9}};
    GuiSandbox sandbox;
    MainWindow& window = ManualWindow(sandbox);
    const lunavel::RaceSession& session = window.Session();
    QAbstractItemView& grid = *window.Grid();
    int row = 0;
    for (const Case& c : cases) {
        grid.setCurrentIndex(grid.model()->index(row, kPopularityColumn));
        // The first digit on the cell opens the editor; the rest go to it, its list open or not.
        QTest::keyClick(&grid, static_cast<Qt::Key>(Qt::Key_0 + c.keys[0].digitValue()));
        QPointer<QComboBox> combo = PopularityEditor(grid);
        QVERIFY2(combo != nullptr, qPrintable(c.keys));
        QTRY_VERIFY(combo->view()->isVisible());
        for (qsizetype k = 1; k < c.keys.size(); ++k)
            QTest::keyClick(combo->view(), static_cast<Qt::Key>(Qt::Key_0 + c.keys[k].digitValue()));
        QTest::keyClick(combo->view(), Qt::Key_Return);
        QTRY_VERIFY(combo.isNull());
        const int horse = grid.model()->index(row, 0).data(RaceGridModel::HorseNumberRole).toInt();
        QCOMPARE(session.PopularityShown(horse), std::optional<int>(c.rank));
        ++row;
        QCOMPARE(window.UserOddsStatus()->text(), QStringLiteral("人気手入力モード　残り%1頭").arg(16 - row));
    }
}
