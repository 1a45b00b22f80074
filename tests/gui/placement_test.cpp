// The main window on a small screen at scale 2 (1400×1050, 700×525 logical): run with
// offscreen-small-screen.json and QT_SCALE_FACTOR=2 (see CMakeLists.txt).
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include "core/session/race_session.h"
#include "gui/ImageButton.h"
#include "gui/MainWindow.h"
#include "gui_test_support.h"

using lunavel::test::GuiSandbox;

class PlacementTest : public QObject {
    Q_OBJECT
private slots:
    void toolbarOnTheScreen_data();
    void toolbarOnTheScreen();
    void fittedWindowNeverTallerThanTheScreen();
    void fitToTheGridKeepsTheTop();
    void placeAboveTheScreenNeverStored();
};

namespace {

QRect Available() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// The toolbar's buttons and the window's top edge lie on the screen.
void VerifyReachable(MainWindow& window) {
    const QRect area = Available();
    QVERIFY2(area.contains(window.pos()),
             qPrintable(QStringLiteral("window at %1,%2").arg(window.x()).arg(window.y())));
    for (int i = 0; i < 10; ++i) {
        const lunavel::gui::ImageButton* button = window.Button(i);
        const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
        QVERIFY2(area.contains(onScreen), qPrintable(QStringLiteral("ImgBtn%1").arg(i)));
    }
    QVERIFY(window.frameGeometry().bottom() <= area.bottom());
}

}  // namespace

void PlacementTest::toolbarOnTheScreen_data() {
    QTest::addColumn<QStringList>("stored");
    QTest::newRow("defaults: 690×700 centred") << QStringList{};
    QTest::newRow("stored off every screen") << QStringList{"frmMain/Left=5000", "frmMain/Top=-900"};
    QTest::newRow("stored large") << QStringList{"frmMain/Width=1170", "frmMain/Height=1000"};
}

void PlacementTest::toolbarOnTheScreen() {
    QFETCH(QStringList, stored);
    QCOMPARE(Available().width(), 700);  // the scale factor is in force
    GuiSandbox sandbox;
    {
        QSettings settings(sandbox.SettingsPath(), QSettings::IniFormat);
        for (const QString& pair : stored)
            settings.setValue(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    }
    MainWindow& window = sandbox.StartWindow();
    VerifyReachable(window);
}

void PlacementTest::fittedWindowNeverTallerThanTheScreen() {
    GuiSandbox sandbox;
    sandbox.ImportSampleDay();
    MainWindow& window = sandbox.StartWindow();
    // The race with the most runners: 41 pixels a row would be far taller than the screen.
    int largest = 0;
    std::size_t runners = 0;
    lunavel::RaceSession& session = window.Session();
    for (int r = 0; r < session.Day.RaceCount; ++r) {
        window.ShowRace(r);
        if (session.Shown().RunnerForms.size() > runners) {
            runners = session.Shown().RunnerForms.size();
            largest = r;
        }
    }
    window.ShowRace(largest);
    QVERIFY(static_cast<int>(runners + 1) * 41 + 156 > Available().height());
    QVERIFY(window.frameGeometry().height() <= Available().height());
    VerifyReachable(window);
}

void PlacementTest::fitToTheGridKeepsTheTop() {
    GuiSandbox sandbox;
    sandbox.ImportSampleDay();
    MainWindow& window = sandbox.StartWindow();
    lunavel::RaceSession& session = window.Session();
    // A small race first, the window lowered a little; then every race in turn.
    window.move(10, 60);
    const int top = window.y();
    for (int r = 0; r < session.Day.RaceCount; ++r) {
        window.ShowRace(r);
        QCOMPARE(window.y(), top);
        QVERIFY(window.frameGeometry().bottom() <= Available().bottom());
        QVERIFY(window.frameGeometry().right() <= Available().right());
    }
}

void PlacementTest::placeAboveTheScreenNeverStored() {
    GuiSandbox sandbox;
    sandbox.ImportSampleDay();
    MainWindow& window = sandbox.StartWindow();
    // The window dragged so that its top lies above the screen.
    const int left = window.x();
    window.move(left, -30);
    QCOMPARE(window.y(), -30);
    sandbox.CloseWindow();
    const QSettings settings(sandbox.SettingsPath(), QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("frmMain/Top")).toInt(), Available().top());
    QCOMPARE(settings.value(QStringLiteral("frmMain/Left")).toInt(), left);
}

QTEST_MAIN(PlacementTest)
#include "placement_test.moc"
