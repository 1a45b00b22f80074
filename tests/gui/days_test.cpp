#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <functional>

#include "core/fileio.h"
#include "core/library/day_library.h"
#include "core/results/results_db.h"
#include "core/session/race_session.h"
#include "gui/DayLibraryDialog.h"
#include "gui/Dialogs.h"
#include "gui/MainWindow.h"
#include "gui_test_support.h"

using lunavel::gui::MessageBoxes;

namespace {

const QString kSample = QStringLiteral(LUNAVEL_SAMPLE_DIR);

// Runs `drive` on the 開催日一覧 window once the command has it open (it is modal).
void WithDaysWindow(MainWindow& window, const std::function<void(DayLibraryDialog&)>& drive) {
    bool driven = false;
    QTimer::singleShot(0, [&] {
        auto* days = qobject_cast<DayLibraryDialog*>(QApplication::activeModalWidget());
        QVERIFY(days != nullptr);
        drive(*days);
        driven = true;
        if (days->isVisible()) days->reject();
    });
    QAction* command = window.findChild<QAction*>(QStringLiteral("mnuDays"));
    QVERIFY(command != nullptr);
    QCOMPARE(command->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    command->trigger();
    QVERIFY(driven);
}

QStringList Column(const QTreeWidget& list, int column) {
    QStringList texts;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        texts << list.topLevelItem(i)->text(column);
    return texts;
}

// Both sample days stored, the Sunday shown, and the Saturday's entry without its horse records.
bool StoreBothDaysSaturdayDamaged(lunavel::test::GuiSandbox& sandbox, MainWindow& window) {
    window.ImportArchive(kSample + QStringLiteral("/hb090606.lzh"));
    window.ImportArchive(kSample + QStringLiteral("/hb090607.lzh"));
    if (!lunavel::test::WaitUntilIdle(window)) return false;
    return std::filesystem::remove(lunavel::LibraryFolder(sandbox.DataFolder()) / "20090606-01-04" /
                                   "mol_uma.md2");
}

}  // namespace

class DaysTest : public QObject {
    Q_OBJECT

private slots:
    void listsBothDaysAndOpensEach();
    void searchDamagedAndRemove();
    void removedDayLeavesTheResultsDatabase();
    void cancelledOpeningKeepsTheShownDay();
    void shownDayMarkedAndRemovedFromTheSearchField();
};

void DaysTest::listsBothDaysAndOpensEach() {
    lunavel::test::GuiSandbox sandbox;
    MainWindow& window = sandbox.StartWindow();
    window.ImportArchive(kSample + QStringLiteral("/hb090606.lzh"));
    window.ImportArchive(kSample + QStringLiteral("/hb090607.lzh"));
    QVERIFY(lunavel::test::WaitUntilIdle(window));

    // Newest first, every column filled; Down then Enter opens the Saturday, on the worker: the
    // window waits with the Sunday shown until the opening has ended, then closes.
    WithDaysWindow(window, [&window](DayLibraryDialog& days) {
        QCOMPARE(Column(*days.List(), 0), (QStringList{"2009/06/07", "2009/06/06"}));
        QCOMPARE(Column(*days.List(), 1), (QStringList{"日", "土"}));
        QCOMPARE(Column(*days.List(), 2), (QStringList{"東京・阪神", "東京・阪神"}));
        QCOMPARE(Column(*days.List(), 3), (QStringList{"24", "24"}));
        QCOMPARE(Column(*days.List(), 4), (QStringList{"瑠璃光マイル記念", "翡翠カップ"}));
        QTest::keyClick(days.Search(), Qt::Key_Down);
        QCOMPARE(days.SelectedKey(), std::string("20090606-01-04"));
        QTest::keyClick(days.Search(), Qt::Key_Return);
        QVERIFY(days.Opening());
        QVERIFY(days.isVisible());
        QVERIFY(!days.List()->isEnabled());
        QCOMPARE(days.CloseButton()->text(), QStringLiteral("中止"));
        QVERIFY(!window.findChild<QAction*>(QStringLiteral("D1"))->isEnabled());
        QCOMPARE(QString::fromStdString(window.Session().Day.Races[0].RaceDate),
                 QStringLiteral("2009/06/07(日)"));
        QTRY_VERIFY(!days.isVisible());
    });
    lunavel::RaceSession& session = window.Session();
    QCOMPARE(session.Day.CurrentRace, 0);
    QCOMPARE(QString::fromStdString(session.Day.Races[0].RaceDate), QStringLiteral("2009/06/06(土)"));
    QCOMPARE(window.RaceList()->actions().size(), 24);

    // And back to the Sunday, found by typing its date.
    WithDaysWindow(window, [](DayLibraryDialog& days) {
        QTest::keyClicks(days.Search(), QStringLiteral("0607"));
        QCOMPARE(days.List()->topLevelItemCount(), 1);
        QTest::keyClick(days.Search(), Qt::Key_Return);
        QTRY_VERIFY(!days.isVisible());
    });
    QCOMPARE(QString::fromStdString(session.Day.Races[0].RaceDate), QStringLiteral("2009/06/07(日)"));
    QCOMPARE(session.Day.CurrentRace, 0);
}

void DaysTest::searchDamagedAndRemove() {
    lunavel::test::GuiSandbox sandbox;
    MainWindow& window = sandbox.StartWindow();
    QVERIFY(StoreBothDaysSaturdayDamaged(sandbox, window));

    WithDaysWindow(window, [](DayLibraryDialog& days) {
        // A race name finds its day; a typed key on the list goes to the search.
        days.List()->setFocus();
        // (QTest types ASCII only: the two characters come as the key events an input method sends.)
        for (const QString& character : {QStringLiteral("翡"), QStringLiteral("翠")}) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, character);
            QApplication::sendEvent(
                days.Search()->hasFocus() ? static_cast<QWidget*>(days.Search()) : days.List(), &press);
        }
        QCOMPARE(days.Search()->text(), QStringLiteral("翡翠"));
        QCOMPARE(days.List()->topLevelItemCount(), 1);
        QCOMPARE(days.List()->topLevelItem(0)->text(5), QStringLiteral("破損"));

        // The damaged day is refused with a message and the window stays.
        MessageBoxes::setNextAnswer(QMessageBox::Ok);
        QTest::keyClick(days.Search(), Qt::Key_Return);
        QVERIFY(MessageBoxes::lastText().contains(QStringLiteral("開けません")));
        QVERIFY(days.isVisible());

        // Delete on the list removes it after the question.
        days.Search()->clear();
        QCOMPARE(days.List()->topLevelItemCount(), 2);
        days.List()->setCurrentItem(days.List()->topLevelItem(1));
        days.List()->setFocus();
        MessageBoxes::setNextAnswer(QMessageBox::Yes);
        QTest::keyClick(days.List(), Qt::Key_Delete);
        QCOMPARE(Column(*days.List(), 0), (QStringList{"2009/06/07"}));
    });
    QCOMPARE(lunavel::ListDays(sandbox.DataFolder()).size(), std::size_t{1});
    // The shown day did not change.
    QCOMPARE(QString::fromStdString(window.Session().Day.Races[0].RaceDate),
             QStringLiteral("2009/06/07(日)"));
}

void DaysTest::removedDayLeavesTheResultsDatabase() {
    lunavel::test::GuiSandbox sandbox;
    MainWindow& window = sandbox.StartWindow();
    window.ImportArchive(kSample + QStringLiteral("/hb090606.lzh"));
    window.ImportArchive(kSample + QStringLiteral("/hb090607.lzh"));
    QVERIFY(lunavel::test::WaitUntilIdle(window));
    lunavel::UpdateResults(sandbox.DataFolder());
    QVERIFY(lunavel::FindRaceResults(sandbox.DataFolder(), "20090606", "04", 11).has_value());

    WithDaysWindow(window, [](DayLibraryDialog& days) {
        days.List()->setCurrentItem(days.List()->topLevelItem(1));
        MessageBoxes::setNextAnswer(QMessageBox::Yes);
        QTest::keyClick(days.List(), Qt::Key_Delete);
        QCOMPARE(Column(*days.List(), 0), (QStringList{"2009/06/07"}));
    });
    // The database follows the library at once, not at its next use.
    QVERIFY(!lunavel::FindRaceResults(sandbox.DataFolder(), "20090606", "04", 11).has_value());
    QVERIFY(lunavel::FindRaceResults(sandbox.DataFolder(), "20090607", "04", 11).has_value());
}

void DaysTest::cancelledOpeningKeepsTheShownDay() {
    lunavel::test::GuiSandbox sandbox;
    MainWindow& window = sandbox.StartWindow();
    window.ImportArchive(kSample + QStringLiteral("/hb090606.lzh"));
    window.ImportArchive(kSample + QStringLiteral("/hb090607.lzh"));
    QVERIFY(lunavel::test::WaitUntilIdle(window));
    window.ShowRace(2);
    const std::string before = lunavel::ReadFileBytes(sandbox.DataFolder() / "mol_den1.md2");

    // Held before its files are copied, the opening is cancelled by the window's 中止 (Esc).
    WithDaysWindow(window, [&window](DayLibraryDialog& days) {
        days.List()->setCurrentItem(days.List()->topLevelItem(1));
        lunavel::test::WorkerHold hold(window, 0, [&] { QTest::keyClick(&days, Qt::Key_Escape); });
        days.openSelectedDay();
        // (The window's commands wait for the library window to close: only the opening ends here.)
        QTRY_VERIFY(!days.Opening());
        QVERIFY(hold.Held());
        // The window stays for another choice.
        QVERIFY(days.isVisible());
        QVERIFY(!days.Opening());
        QVERIFY(days.List()->isEnabled());
        QCOMPARE(days.CloseButton()->text(), QStringLiteral("閉じる"));
        QCOMPARE(days.List()->topLevelItemCount(), 2);
    });
    QCOMPARE(lunavel::ReadFileBytes(sandbox.DataFolder() / "mol_den1.md2"), before);
    QCOMPARE(QString::fromStdString(window.Session().Day.Races[0].RaceDate),
             QStringLiteral("2009/06/07(日)"));
    QCOMPARE(window.Session().ShownRace(), 2);
}

void DaysTest::shownDayMarkedAndRemovedFromTheSearchField() {
    lunavel::test::GuiSandbox sandbox;
    MainWindow& window = sandbox.StartWindow();
    QVERIFY(StoreBothDaysSaturdayDamaged(sandbox, window));

    WithDaysWindow(window, [](DayLibraryDialog& days) {
        // The Sunday is shown: marked in bold and 表示中; the damaged Saturday says what to do.
        QCOMPARE(Column(*days.List(), 5), (QStringList{"表示中", "破損"}));
        QVERIFY(days.List()->topLevelItem(0)->font(0).bold());
        QVERIFY(!days.List()->topLevelItem(1)->font(0).bold());
        const QString advice = QString::fromUtf8(lunavel::kDamagedDayAdvice);
        QVERIFY(days.List()->topLevelItem(1)->toolTip(0).contains(advice));
        days.List()->setCurrentItem(days.List()->topLevelItem(1));
        MessageBoxes::setNextAnswer(QMessageBox::Ok);
        days.openSelectedDay();
        QVERIFY(MessageBoxes::lastText().contains(advice));

        // Any race of a day is found by its name, not only the main race (阪神10R of the Saturday).
        days.Search()->setFocus();
        days.Search()->setText(QStringLiteral("朧月"));
        QCOMPARE(Column(*days.List(), 0), (QStringList{"2009/06/06"}));

        // Delete in the field with text after the cursor deletes a character, and asks nothing.
        days.Search()->setText(QStringLiteral("2009"));
        days.Search()->setCursorPosition(0);
        MessageBoxes::setNextAnswer(QMessageBox::Yes);
        QTest::keyClick(days.Search(), Qt::Key_Delete);
        QCOMPARE(days.Search()->text(), QStringLiteral("009"));
        QCOMPARE(MessageBoxes::pendingAnswers(), 1);
        MessageBoxes::setNextAnswers({});

        // At the end of the field Delete asks about the chosen day, with いいえ the default; No keeps it.
        days.Search()->clear();
        QTest::keyClick(days.Search(), Qt::Key_Up);
        QCOMPARE(days.SelectedKey(), std::string("20090607-01-04"));
        MessageBoxes::setNextAnswer(QMessageBox::No);
        QTest::keyClick(days.Search(), Qt::Key_Delete);
        QCOMPARE(MessageBoxes::pendingAnswers(), 0);
        QCOMPARE(MessageBoxes::lastDefaultButton(), QMessageBox::No);
        // The shown day: the question says what removing it means.
        QVERIFY(MessageBoxes::lastText().contains(QStringLiteral("いま表示しています")));
        QCOMPARE(days.List()->topLevelItemCount(), 2);

        // Yes removes the damaged Saturday, and its question is the plain one.
        QTest::keyClick(days.Search(), Qt::Key_Down);
        QCOMPARE(days.SelectedKey(), std::string("20090606-01-04"));
        MessageBoxes::setNextAnswer(QMessageBox::Yes);
        QTest::keyClick(days.Search(), Qt::Key_Delete);
        QVERIFY(!MessageBoxes::lastText().contains(QStringLiteral("いま表示しています")));
        QCOMPARE(MessageBoxes::lastDefaultButton(), QMessageBox::No);
        QCOMPARE(Column(*days.List(), 0), (QStringList{"2009/06/07"}));
    });
    QCOMPARE(lunavel::ListDays(sandbox.DataFolder()).size(), std::size_t{1});
}

QTEST_MAIN(DaysTest)
#include "days_test.moc"
