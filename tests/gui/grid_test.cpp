// The race grid from the keyboard: the current row's frame repainted as the keys move it, Enter on
// any cell of the framed row opening that horse, and the sorted column's indicator on screen.
#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <QSignalSpy>
#include <QTest>

#include "core/card/race_card.h"
#include "gui/MainWindow.h"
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

}  // namespace

class GridTest : public QObject {
    Q_OBJECT
private slots:
    void currentRowFrameFollowsTheKeys();
    void sortedColumnShowsItsIndicator();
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

QTEST_MAIN(GridTest)
#include "grid_test.moc"
