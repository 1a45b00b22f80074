// The main window on the offscreen platform: start-up, navigation, the grid's header and name
// clicks, manual popularity through the drop-down editor, settings at close, dropped archives and
// the message boxes.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/analysis/course_stats.h"
#include "core/betting/bets.h"
#include "core/betting/manual_popularity.h"
#include "core/card/race_card.h"
#include "core/data/archive.h"
#include "core/data/layout.h"
#include "core/fileio.h"
#include "core/library/day_library.h"
#include "core/session/race_session.h"
#include "gui/BetHeaderPanel.h"
#include "gui/BetWindow.h"
#include "gui/DevelopmentMapWindow.h"
#include "gui/Dialogs.h"
#include "gui/HorseDetailsWindow.h"
#include "gui/ImageButton.h"
#include "gui/MainWindow.h"
#include "gui/RaceGridModel.h"
#include "gui/RaceGridView.h"
#include "gui_test_support.h"

using lunavel::gui::FileDialogs;
using lunavel::gui::MessageBoxes;
using lunavel::gui::RaceGridModel;
using lunavel::test::GuiSandbox;
using lunavel::test::HorseOrder;

namespace {

constexpr int kSampleRaces = 24;
constexpr int kTotalColumn = static_cast<int>(lunavel::GridColumn::TotalPoint);
constexpr int kNameColumn = static_cast<int>(lunavel::GridColumn::HorseName);
constexpr int kPopularityColumn = static_cast<int>(lunavel::GridColumn::Popularity);
constexpr int kHorseColumn = static_cast<int>(lunavel::GridColumn::HorseNumber);
constexpr int kFrameColumn = static_cast<int>(lunavel::GridColumn::Frame);
constexpr int kPast3Column = static_cast<int>(lunavel::GridColumn::Past3);

QAbstractItemModel& Model(MainWindow& window) {
    return *window.Grid()->model();
}

std::vector<int> Ascending(int n) {
    std::vector<int> order;
    for (int i = 1; i <= n; ++i)
        order.push_back(i);
    return order;
}

void ClickHeader(MainWindow& window, int column) {
    QHeaderView* header = window.Grid()->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

void ClickCell(MainWindow& window, int row, int column, QPoint offset = {-1, -1}) {
    QAbstractItemView* grid = window.Grid();
    const QRect rect = grid->visualRect(Model(window).index(row, column));
    const QPoint at = offset.x() < 0 ? rect.center() : rect.topLeft() + offset;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Drags the files over the window and drops them; whether the window took the drag.
bool Drop(MainWindow& window, const QStringList& paths) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    mime.setUrls(urls);
    // Qt hands a drop only to a widget that took the drag when it entered.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    QApplication::sendEvent(&window, &enter);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    return enter.isAccepted();
}

QString Stored(const GuiSandbox& sandbox, const QString& key) {
    return QSettings(sandbox.SettingsPath(), QSettings::IniFormat).value(key).toString();
}

QRect Screen() {
    return QGuiApplication::primaryScreen()->geometry();
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void startsEmptyWithoutStoredDay();
    void startsWithStoredDayOnFirstRace();
    void navigatesByNextPreviousAndRaceList();
    void headerClickSortsAndSecondClickRestores();
    void nameClickNamesHorseAfterSort();
    void manualPopularityForWholeRace();
    void manualPopularitySaveErrorShown();
    void incompleteRanksKeptClearedAndAskedAtClose();
    void popularityEditorGoesThroughTheModelRole();
    void settingsWrittenAtCloseAndReadBack_data();
    void settingsWrittenAtCloseAndReadBack();
    void dropImportsOnlyLowerCaseLzh_data();
    void dropImportsOnlyLowerCaseLzh();
    void messagesOfImportAndDownload();
    void coreErrorShownAndWindowStaysUsable();
    void stepsPastARaceThatCannotBeShown();
    void analysisMessageToldOnceTheRaceShows();
    void optionsOkAppliesAndCancelKeeps();
    void betWindowFollowsShownRace();
    void developerModeShowsDeveloperCommands();
    void emptyStartHintThenTitleNamesRace();
    void keyboardCurrentRowAndTabLeavesGrid();
    void sortedGridFollowsModeSwitch();
    void saveDialogsRememberTheirFolders();
    void importRunsOnTheWorkerAndHandOversWait();
    void cancelledImportKeepsTheShownDay();
    void maximisedWindowStaysMaximised();
    void betWindowComesToTheFront();
    void toolbarPopupsOpenUnderTheirButtons();
    void commandsWaitForADayAndARace();
    void statusBarSaysWhatHappened();
    void lastViewComesBackAfterARestart();
    void proxySettingsKeptWithoutThePasswordInTheClear();
    void everyMenuHasOneAccessKeyPerItem();
};

void MainWindowTest::startsEmptyWithoutStoredDay() {
    GuiSandbox sandbox;
    MainWindow& window = sandbox.StartWindow();
    QSignalSpy beeps(&window, &MainWindow::beeped);

    QVERIFY(!window.Grid()->isVisible());
    QCOMPARE(window.Session().Day.CurrentRace, -1);
    QCOMPARE(window.RaceList()->actions().size(), 0);
    QCOMPARE(window.Grid()->columnWidth(kPast3Column), 0);  // 3走前 hidden without a stored choice

    window.showRaceList();      // no race list
    window.showPreviousRace();  // no previous race
    window.showNextRace();      // no day: RaceCount is 0
    QCOMPARE(beeps.count(), 3);
    QVERIFY(!window.Grid()->isVisible());

    // Opening the bet window before a race is shown does nothing.
    window.showBetWindow();
    QVERIFY(!window.BetDetailsWindow()->isVisible());
}

void MainWindowTest::startsWithStoredDayOnFirstRace() {
    GuiSandbox sandbox;
    sandbox.ImportSampleDay();
    MainWindow& window = sandbox.StartWindow();
    lunavel::RaceSession& session = window.Session();

    QCOMPARE(session.Day.CurrentRace, 0);
    QCOMPARE(session.Day.RaceCount, kSampleRaces);
    QVERIFY(window.Grid()->isVisible());
    QVERIFY(session.RaceShown());
    QCOMPARE(session.ShownRace(), 0);
    const lunavel::RaceAnalysis& race = session.Shown();
    const int runners = race.RunnerCount();
    QCOMPARE(Model(window).rowCount(), runners);
    QCOMPARE(HorseOrder(window), Ascending(runners));
    QCOMPARE(window.findChild<QLabel*>(QStringLiteral("lblTitle1"))->text(),
             QString::fromStdString(session.Day.Races[0].RaceTitle1));
    QCOMPARE(window.findChild<QLabel*>(QStringLiteral("lblNige"))->text(),
             QString::fromStdString(lunavel::NigeText(race.nigeCount)));

    // The cells are the card's, and the rules' colours reach the view (frame 1 white, past races).
    QCOMPARE(Model(window).index(0, kNameColumn).data().toString(),
             QString::fromStdString(session.RowCells(0)[kNameColumn]));
    QCOMPARE(Model(window).index(0, kFrameColumn).data(Qt::BackgroundRole).value<QColor>(),
             QColor(Qt::white));

    // The header panel shows what the race's marks proposed.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(window.BetPanel()->Picture(i)->isVisible(),
                 race.panel.pictureVisible[static_cast<std::size_t>(i)]);
    QVERIFY(race.panel.pictureVisible[0]);
    QCOMPARE(window.BetPanel()->Label(0)->text(), QStringLiteral("9点"));

    // Fitted to the grid: rows × 41 + 156 high, 937 wide while 3走前 is hidden.
    QCOMPARE(window.height(), (runners + 1) * 41 + 156);
    QCOMPARE(window.width(), 937);
    QCOMPARE(window.Grid()->horizontalHeader()->sortIndicatorSection(), kHorseColumn);
    QCOMPARE(window.Grid()->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(window.Grid()->rowHeight(0), 41);
    QCOMPARE(window.Grid()->horizontalHeader()->height(), 18);
    QCOMPARE(window.Grid()->columnWidth(kNameColumn), 118);
    QCOMPARE(window.Grid()->model()->headerData(kTotalColumn, Qt::Horizontal, Qt::ToolTipRole).toString(),
             QStringLiteral("合計ポイントでソート"));
}

void MainWindowTest::navigatesByNextPreviousAndRaceList() {
    GuiSandbox sandbox;
    sandbox.ImportSampleDay();
    MainWindow& window = sandbox.StartWindow();
    QSignalSpy beeps(&window, &MainWindow::beeped);
    lunavel::RaceSession& session = window.Session();

    window.showPreviousRace();  // on the first race
    QCOMPARE(beeps.count(), 1);
    QCOMPARE(session.Day.CurrentRace, 0);

    window.showNextRace();
    QCOMPARE(session.Day.CurrentRace, 1);
    QCOMPARE(window.findChild<QLabel*>(QStringLiteral("lblTitle1"))->text(),
             QString::fromStdString(session.Day.Races[1].RaceTitle1));
    window.showPreviousRace();
    QCOMPARE(session.Day.CurrentRace, 0);

    // The hidden main menu's items are the window's shortcuts.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(session.Day.CurrentRace, 1);
    QTest::keyClick(&window, Qt::Key_B, Qt::ControlModifier);
    QCOMPARE(session.Day.CurrentRace, 0);

    // The race list opens with one entry per race; entry 12 is race 12.
    window.showRaceList();
    QMenu* list = window.RaceList();
    QTRY_VERIFY(list->isVisible());
    QCOMPARE(list->actions().size(), kSampleRaces);
    QCOMPARE(list->actions()[12]->text(), QString::fromStdString(session.Day.Races[12].RaceMenuCaption));
    list->setActiveAction(list->actions()[12]);
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(session.Day.CurrentRace, 12);
    QCOMPARE(session.ShownRace(), 12);
    QCOMPARE(Model(window).rowCount(), session.Shown().RunnerCount());

    // On the last race, next beeps and the race stays.
    window.showRaceList();
    QTRY_VERIFY(list->isVisible());
    list->setActiveAction(list->actions().last());
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(session.Day.CurrentRace, kSampleRaces - 1);
    window.showNextRace();
    QCOMPARE(session.Day.CurrentRace, kSampleRaces - 1);
    QCOMPARE(beeps.count(), 2);
}

void MainWindowTest::headerClickSortsAndSecondClickRestores() {
    GuiSandbox sandbox;
    sandbox.ImportSampleDay();
    MainWindow& window = sandbox.StartWindow();
    lunavel::RaceSession& session = window.Session();
    const int runners = session.Shown().RunnerCount();
    QHeaderView* header = window.Grid()->horizontalHeader();

    ClickHeader(window, kTotalColumn);
    QCOMPARE(session.SortKey(), lunavel::SortKey::TotalPoint);
    QCOMPARE(header->sortIndicatorSection(), kTotalColumn);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    const std::vector<int> order = HorseOrder(window);
    QVERIFY(order != Ascending(runners));
    for (std::size_t i = 1; i < order.size(); ++i) {
        QVERIFY(session.Shown().RunnerForms[static_cast<std::size_t>(order[i - 1] - 1)].TotalPoint >=
                session.Shown().RunnerForms[static_cast<std::size_t>(order[i] - 1)].TotalPoint);
    }
    // The rows' colours travel with their runners: the top row's frame cell is its horse's frame.
    QCOMPARE(Model(window).index(0, kHorseColumn).data().toString(),
             QStringLiteral("<BR><P ALIGN=\"center\">%1</P>").arg(order[0]));

    // A header that does not sort changes nothing; the sort survives a race change.
    ClickHeader(window, 1);
    QCOMPARE(HorseOrder(window), order);
    window.showNextRace();
    QCOMPARE(header->sortIndicatorSection(), kTotalColumn);
    window.showPreviousRace();
    QCOMPARE(HorseOrder(window), order);

    ClickHeader(window, kTotalColumn);
    QCOMPARE(session.SortKey(), lunavel::SortKey::HorseNumber);
    QCOMPARE(header->sortIndicatorSection(), kHorseColumn);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(HorseOrder(window), Ascending(runners));
}

void MainWindowTest::nameClickNamesHorseAfterSort() {
    GuiSandbox sandbox;
    sandbox.ImportSampleDay();
    MainWindow& window = sandbox.StartWindow();
    QSignalSpy details(&window, &MainWindow::horseDetailsRequested);

    ClickHeader(window, kPopularityColumn);
    const std::vector<int> order = HorseOrder(window);
    QVERIFY(order[0] != 1);

    // The name sits on the middle line of the cell, from its left edge.
    const QRect cell = window.Grid()->visualRect(Model(window).index(0, kNameColumn));
    ClickCell(window, 0, kNameColumn, QPoint(12, cell.height() / 2));
    QCOMPARE(details.count(), 1);
    QCOMPARE(details.at(0).at(0).toInt(), order[0]);

    // Outside the link (the jockey line) nothing opens.
    ClickCell(window, 1, kNameColumn, QPoint(100, cell.height() - 4));
    QCOMPARE(details.count(), 1);
}

void MainWindowTest::manualPopularityForWholeRace() {
    GuiSandbox sandbox;
    sandbox.ImportSampleDay();
    MainWindow& window = sandbox.StartWindow();
    lunavel::RaceSession& session = window.Session();
    const int runners = session.Shown().RunnerCount();
    const auto& race = session.Day.Races[0];
    const std::filesystem::path file = lunavel::ManualPopularityPath(sandbox.DataFolder(), race.RaceDate);

    QVERIFY(!(Model(window).flags(Model(window).index(0, kPopularityColumn)) & Qt::ItemIsEditable));
    window.toggleManualPopularity();
    QVERIFY(session.UserOddsMode());
    QVERIFY(window.Button(6)->IsLatched());
    QCOMPARE(window.Button(6)->CurrentPicture(), lunavel::gui::ImageButton::Picture::Pressed);
    // No ranks saved for the race: every runner's is still to enter.
    QCOMPARE(window.UserOddsStatus()->text(), QStringLiteral("人気手入力モード　残り16頭"));
    QVERIFY(Model(window).flags(Model(window).index(0, kPopularityColumn)) & Qt::ItemIsEditable);
    // Shown again in manual mode, a race without stored ranks has none.
    window.showNextRace();
    window.showPreviousRace();
    QCOMPARE(Model(window).index(0, kPopularityColumn).data().toString(), QString());
    QCOMPARE(session.Shown().MarkedHorses[0], 0);
    QVERIFY(!window.BetPanel()->Picture(0)->isVisible());

    // Every row gets its rank through the list that drops down on the first click: the reverse of
    // horse-number order, so the favourite is the last horse.
    for (int row = 0; row < runners; ++row) {
        QVERIFY2(!std::filesystem::exists(file), "nothing is stored before every row has a rank");
        ClickCell(window, row, kPopularityColumn);
        QPointer<QComboBox> combo =
            window.Grid()->viewport()->findChild<QComboBox*>(QStringLiteral("cmbPopularity"));
        QVERIFY(combo != nullptr);
        QCOMPARE(combo->count(), runners + 1);
        QTRY_VERIFY(combo->view()->isVisible());
        const int rank = runners - row;
        combo->view()->setCurrentIndex(combo->model()->index(rank, 0));
        QTest::keyClick(combo->view(), Qt::Key_Return);
        // The editor closes after every choice.
        QTRY_VERIFY(combo.isNull());
        // The grid is in horse-number order: row k is horse k + 1.
        QCOMPARE(session.PopularityShown(row + 1), std::optional<int>(rank));
        QCOMPARE(Model(window).index(row, kPopularityColumn).data(RaceGridModel::PopularityRole).toInt(),
                 rank);
        QCOMPARE(
            Model(window).index(row, kPopularityColumn).data().toString(),
            QString::fromStdString(lunavel::RunnerCells(session.Shown(), row + 1, rank)[kPopularityColumn]));
    }

    QVERIFY(std::filesystem::exists(file));
    QStringList ranks;
    for (int horse = 1; horse <= runners; ++horse)
        ranks << QString::number(runners + 1 - horse);
    const QString stored = QString::fromStdString(lunavel::ReadFileBytes(file));
    QVERIFY2(stored.contains(QStringLiteral("OddsRank=") + ranks.join(QLatin1Char(','))), qPrintable(stored));
    for (int k = 0; k < runners; ++k)
        QCOMPARE(session.Shown().RunnerForms[static_cast<std::size_t>(k)].Popularity, runners - k);

    QCOMPARE(window.UserOddsStatus()->text(), QStringLiteral("人気手入力モード"));
    // The race was ranked again and the panel shows its new ◎.
    QVERIFY(session.Shown().MarkedHorses[0] != 0);
    QCOMPARE(window.BetPanel()->Label(1)->text(), QString::number(session.Shown().MarkedHorses[0]));
    QCOMPARE(Model(window).index(0, kPopularityColumn).data(Qt::BackgroundRole).value<QColor>(),
             QColor(0xFFFFEE));

    // Switching back: the list is gone and the status text is empty.
    window.toggleManualPopularity();
    QVERIFY(!window.Button(6)->IsLatched());
    QVERIFY(window.UserOddsStatus()->text().isEmpty());
    QVERIFY(!(Model(window).flags(Model(window).index(0, kPopularityColumn)) & Qt::ItemIsEditable));
}

void MainWindowTest::manualPopularitySaveErrorShown() {
    GuiSandbox sandbox;
    sandbox.ImportSampleDay();
    // A file where the UserOdds folder belongs: the ranks cannot be stored.
    {
        QFile blocker(QString::fromStdString((sandbox.DataFolder() / "UserOdds").string()));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    MainWindow& window = sandbox.StartWindow();
    window.toggleManualPopularity();
    // Switched on without saved ranks, every cell is empty: all but the first row get theirs, so
    // the choice in the first row completes the race.
    const int runners = window.Session().Shown().RunnerCount();
    for (int row = 1; row < runners; ++row)
        QVERIFY(Model(window).setData(Model(window).index(row, kPopularityColumn), row + 1,
                                      RaceGridModel::PopularityRole));
    ClickCell(window, 0, kPopularityColumn);
    QPointer<QComboBox> combo =
        window.Grid()->viewport()->findChild<QComboBox*>(QStringLiteral("cmbPopularity"));
    QVERIFY(combo != nullptr);
    QTRY_VERIFY(combo->view()->isVisible());
    combo->view()->setCurrentIndex(combo->model()->index(1, 0));
    MessageBoxes::setNextAnswer(QMessageBox::Ok);
    QTest::keyClick(combo->view(), Qt::Key_Return);
    QTRY_VERIFY(combo.isNull());

    QCOMPARE(MessageBoxes::pendingAnswers(), 0);
    QCOMPARE(MessageBoxes::lastIcon(), QMessageBox::Critical);
    QVERIFY(!MessageBoxes::lastText().isEmpty());
    QVERIFY(window.Grid()->isVisible());
    window.showNextRace();
    QCOMPARE(window.Session().Day.CurrentRace, 1);
}

// Ranks of an incomplete race stay while other races are shown, the status bar counts what is left,
// Delete on a 人気 cell gives them up after a question, and closing asks before they are lost.
void MainWindowTest::incompleteRanksKeptClearedAndAskedAtClose() {
    GuiSandbox sandbox;
    sandbox.ImportSampleDay();
    MainWindow& window = sandbox.StartWindow();
    lunavel::RaceSession& session = window.Session();
    window.toggleManualPopularity();
    for (int row = 0; row < 5; ++row)
        QVERIFY(Model(window).setData(Model(window).index(row, kPopularityColumn), row + 1,
                                      RaceGridModel::PopularityRole));
    QCOMPARE(window.UserOddsStatus()->text(), QStringLiteral("人気手入力モード　残り11頭"));
    window.showNextRace();
    QCOMPARE(Model(window).index(0, kPopularityColumn).data(RaceGridModel::PopularityRole).toInt(), 0);
    window.showPreviousRace();
    for (int row = 0; row < 5; ++row)
        QCOMPARE(Model(window).index(row, kPopularityColumn).data(RaceGridModel::PopularityRole).toInt(),
                 row + 1);
    QCOMPARE(window.UserOddsStatus()->text(), QStringLiteral("人気手入力モード　残り11頭"));

    // Delete answered いいえ keeps the ranks; closing answered いいえ keeps the window.
    QAbstractItemView& grid = *window.Grid();
    grid.setCurrentIndex(Model(window).index(2, kPopularityColumn));
    MessageBoxes::setNextAnswer(QMessageBox::No);
    QTest::keyClick(&grid, Qt::Key_Delete);
    QCOMPARE(MessageBoxes::pendingAnswers(), 0);
    QCOMPARE(MessageBoxes::lastIcon(), QMessageBox::Question);
    QVERIFY(session.RanksPending());
    MessageBoxes::setNextAnswer(QMessageBox::No);
    QVERIFY(!window.close());
    QCOMPARE(MessageBoxes::pendingAnswers(), 0);
    QCOMPARE(MessageBoxes::lastText(), QStringLiteral("人気の入力が終わっていないレースがあります。\r\n"
                                                      "入力途中の人気は保存されません。終了しますか？"));
    QVERIFY(window.isVisible());

    // Delete answered はい: the race's cells are empty again.
    MessageBoxes::setNextAnswer(QMessageBox::Yes);
    QTest::keyClick(&grid, Qt::Key_Delete);
    QVERIFY(!session.RanksPending());
    QCOMPARE(Model(window).index(0, kPopularityColumn).data(RaceGridModel::PopularityRole).toInt(), 0);
    QCOMPARE(window.UserOddsStatus()->text(), QStringLiteral("人気手入力モード　残り16頭"));

    // Entered again, the close answered はい ends the window.
    QVERIFY(
        Model(window).setData(Model(window).index(0, kPopularityColumn), 1, RaceGridModel::PopularityRole));
    MessageBoxes::setNextAnswer(QMessageBox::Yes);
    QVERIFY(window.close());
    QCOMPARE(MessageBoxes::pendingAnswers(), 0);
}

void MainWindowTest::popularityEditorGoesThroughTheModelRole() {
    GuiSandbox sandbox;
    sandbox.ImportSampleDay();
    MainWindow& window = sandbox.StartWindow();
    lunavel::RaceSession& session = window.Session();
    QAbstractItemModel& model = Model(window);
    const auto rankOf = [&](int row) {
        return model.index(row, kPopularityColumn).data(RaceGridModel::PopularityRole).toInt();
    };

    // Sorted, so a row is not its horse number: the role follows the row's horse.
    ClickHeader(window, kPopularityColumn);
    const std::vector<int> order = HorseOrder(window);
    QVERIFY(order[0] != 1);
    // With the odds' ranks the role answers each row's rank, and takes none.
    for (int row = 0; row < model.rowCount(); ++row) {
        const int horse = order[static_cast<std::size_t>(row)];
        QCOMPARE(rankOf(row), session.Shown().RunnerForms[static_cast<std::size_t>(horse - 1)].Popularity);
        QVERIFY(rankOf(row) > 0);
    }
    const int oddsRank = rankOf(0);
    QVERIFY(!model.setData(model.index(0, kPopularityColumn), oddsRank == 1 ? 2 : 1,
                           RaceGridModel::PopularityRole));
    QCOMPARE(rankOf(0), oddsRank);

    // Switched to manual ranks, the race is sorted as a visit to it sorts it: no runner has a rank,
    // so the rows stand in horse-number order.
    window.toggleManualPopularity();
    QCOMPARE(HorseOrder(window), Ascending(model.rowCount()));
    QCOMPARE(rankOf(0), 0);
    QCOMPARE(session.PopularityShown(1), std::nullopt);

    // A rank written through the role is the session's for the row's horse, and the cell shows it.
    QVERIFY(model.setData(model.index(0, kPopularityColumn), 5, RaceGridModel::PopularityRole));
    QCOMPARE(session.PopularityShown(1), std::optional<int>(5));
    QCOMPARE(rankOf(0), 5);
    QVERIFY(model.index(0, kPopularityColumn).data().toString().contains(QStringLiteral(">5位<")));
    QCOMPARE(session.PopularityShown(2), std::nullopt);
    // Only the 人気 column takes a rank.
    QVERIFY(!model.setData(model.index(1, kTotalColumn), 3, RaceGridModel::PopularityRole));
    QCOMPARE(rankOf(1), 0);

    // The list opens on the cell's rank: item 5 here, the empty item on an empty cell.
    struct Case {
        int row;
        int item;
    };
    for (const Case& c : {Case{0, 5}, Case{1, 0}}) {
        ClickCell(window, c.row, kPopularityColumn);
        QPointer<QComboBox> combo =
            window.Grid()->viewport()->findChild<QComboBox*>(QStringLiteral("cmbPopularity"));
        QVERIFY(combo != nullptr);
        QTRY_VERIFY(combo->view()->isVisible());
        QCOMPARE(combo->currentIndex(), c.item);
        // Choosing the empty item empties the cell.
        combo->view()->setCurrentIndex(combo->model()->index(0, 0));
        QTest::keyClick(combo->view(), Qt::Key_Return);
        QTRY_VERIFY(combo.isNull());
        QCOMPARE(rankOf(c.row), 0);
        QCOMPARE(session.PopularityShown(c.row + 1), std::nullopt);
        QCOMPARE(model.index(c.row, kPopularityColumn).data().toString(), QString());
    }
}

void MainWindowTest::settingsWrittenAtCloseAndReadBack_data() {
    QTest::addColumn<QStringList>("stored");  // key=value pairs written before the start
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("column12");

    QTest::newRow("defaults") << QStringList{} << 690 << 700 << 0;
    QTest::newRow("stored size") << QStringList{"frmMain/Width=800", "frmMain/Height=650"} << 800 << 650 << 0;
    QTest::newRow("height below 100 takes Height2")
        << QStringList{"frmMain/Height=50", "frmMain/Height2=800"} << 690 << 800 << 0;
    QTest::newRow("width not a number") << QStringList{"frmMain/Width=abc"} << 690 << 700 << 0;
    QTest::newRow("width beyond the limits") << QStringList{"frmMain/Width=2000"} << 1170 << 700 << 0;
    QTest::newRow("3走前 shown") << QStringList{"frmMain/Show3Sou=1"} << 690 << 700 << 217;
}

void MainWindowTest::settingsWrittenAtCloseAndReadBack() {
    QFETCH(QStringList, stored);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, column12);

    GuiSandbox sandbox;
    {
        QSettings settings(sandbox.SettingsPath(), QSettings::IniFormat);
        for (const QString& pair : stored)
            settings.setValue(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    }
    MainWindow& window = sandbox.StartWindow();
    QCOMPARE(window.width(), width);
    QCOMPARE(window.height(), height);
    QCOMPARE(window.Grid()->columnWidth(kPast3Column), column12);
    if (!stored.join(QString()).contains(QLatin1String("Top"))) {
        // Centred on the screen by the size just read.
        QCOMPARE(window.x(), Screen().width() / 2 - width / 2);
        QCOMPARE(window.y(), Screen().height() / 2 - height / 2);
    }
    window.move(window.x() + 7, window.y() + 5);
    const QPoint place = window.pos();
    sandbox.CloseWindow();

    // Every value is text; the flags are "0"/"1"; the other windows' places are written too.
    QCOMPARE(Stored(sandbox, QStringLiteral("frmMain/Top")), QString::number(place.y()));
    QCOMPARE(Stored(sandbox, QStringLiteral("frmMain/Left")), QString::number(place.x()));
    QCOMPARE(Stored(sandbox, QStringLiteral("frmMain/Height")), QString::number(height));
    QCOMPARE(Stored(sandbox, QStringLiteral("frmMain/Height2")), QString::number(height));
    QCOMPARE(Stored(sandbox, QStringLiteral("frmMain/Width")), QString::number(width));
    QCOMPARE(Stored(sandbox, QStringLiteral("frmMain/AutoResize")), QStringLiteral("1"));
    QCOMPARE(Stored(sandbox, QStringLiteral("frmMain/Show3Sou")),
             column12 > 0 ? QStringLiteral("1") : QStringLiteral("0"));
    QCOMPARE(Stored(sandbox, QStringLiteral("frmMain/UserOddsMode")), QStringLiteral("0"));
    QCOMPARE(Stored(sandbox, QStringLiteral("frmDetail/Left")),
             QString::number(Screen().width() / 2 - 606 / 2));
    QCOMPARE(Stored(sandbox, QStringLiteral("frmDetail/Top")),
             QString::number(Screen().height() / 2 - 466 / 2));
    QVERIFY(!Stored(sandbox, QStringLiteral("frmKaime/Left")).isEmpty());
    QVERIFY(!Stored(sandbox, QStringLiteral("frmKaime/Top")).isEmpty());

    MainWindow& again = sandbox.StartWindow();
    QCOMPARE(again.pos(), place);
    QCOMPARE(again.size(), QSize(width, height));
    QCOMPARE(again.Grid()->columnWidth(kPast3Column), column12);
}

void MainWindowTest::dropImportsOnlyLowerCaseLzh_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("imported");
    QTest::newRow("day.lzh") << QStringList{"day.lzh"} << true;
    QTest::newRow("DAY.LZH") << QStringList{"DAY.LZH"} << false;
    QTest::newRow("day.Lzh") << QStringList{"day.Lzh"} << false;
    QTest::newRow("day.zip") << QStringList{"day.zip"} << false;
    QTest::newRow("first of two counts") << QStringList{"DAY.LZH", "day.lzh"} << false;
    QTest::newRow("first of two imported") << QStringList{"day.lzh", "DAY.LZH"} << true;
}

void MainWindowTest::dropImportsOnlyLowerCaseLzh() {
    QFETCH(QStringList, names);
    QFETCH(bool, imported);

    GuiSandbox sandbox;
    QStringList paths;
    for (const QString& name : names) {
        paths << sandbox.Path(name);
        QVERIFY(QFile::copy(lunavel::test::SampleArchive(), paths.last()));
    }
    MainWindow& window = sandbox.StartWindow();
    QVERIFY(!window.Grid()->isVisible());
    // The copy has no odds archive beside it: the import warns of that.
    if (imported) MessageBoxes::setNextAnswer(QMessageBox::Ok);
    // A drag that would be ignored is refused as it enters, so the cursor says so.
    QCOMPARE(Drop(window, paths), imported);
    QVERIFY(lunavel::test::WaitUntilIdle(window));
    if (imported) QVERIFY(MessageBoxes::lastText().startsWith(QString::fromUtf8(lunavel::kNoOddsMessage)));
    QCOMPARE(window.Grid()->isVisible(), imported);
    QCOMPARE(window.Session().Day.RaceCount, imported ? kSampleRaces : 0);
    QCOMPARE(window.RaceList()->actions().size(), imported ? kSampleRaces : 0);
    QCOMPARE(std::filesystem::exists(sandbox.DataFolder() / "mol_den1.md2"), imported);
    QCOMPARE(window.Gauge()->value(), 0);
}

void MainWindowTest::messagesOfImportAndDownload() {
    GuiSandbox sandbox;
    MainWindow& window = sandbox.StartWindow();

    // Not an archive: the refusal, and nothing loaded.
    const QString notData = sandbox.Path(QStringLiteral("notdata.lzh"));
    {
        QFile file(notData);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("plain text, not an archive\r\n");
    }
    MessageBoxes::setNextAnswer(QMessageBox::Ok);
    Drop(window, {notData});
    QVERIFY(lunavel::test::WaitUntilIdle(window));
    QCOMPARE(
        MessageBoxes::lastText(),
        QString::fromUtf8(lunavel::kNoDataMessage).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    QVERIFY(!window.Grid()->isVisible());

    // The download notice: Abort stops there.
    MessageBoxes::setNextAnswer(QMessageBox::Abort);
    window.startDownload();
    QVERIFY(MessageBoxes::lastText().startsWith(
        QStringLiteral("【ご注意】\n\n自動ダウンロード機能は定額パック")));
    QVERIFY(MessageBoxes::lastText().endsWith(QStringLiteral("自動ダウンロードを継続しますか？")));

    // The open command: "Dir" as the starting folder only when it exists, the title and the filters.
    lunavel::WriteTextSetting(sandbox.Settings(), "Data", "Dir",
                              sandbox.Path(QStringLiteral("gone")).toStdString());
    lunavel::gui::FileDialogs::setNextFileName(QString());
    window.openArchive();
    QCOMPARE(lunavel::gui::FileDialogs::lastProposed(), QString());
    QCOMPARE(lunavel::gui::FileDialogs::lastCaption(),
             QStringLiteral("「出馬表+競走馬」または「予想オッズ」(MOL)データの選択"));
    QCOMPARE(lunavel::gui::FileDialogs::lastFilter(),
             QStringLiteral("「出馬表+競走馬」(MOL)データ (*hb*.lzh *hz*.lzh "
                            "*od*.lzh);;「予想オッズ」(MOL)データ (j*.lzh md3_jb*.lzh)"));
    QVERIFY(!window.Grid()->isVisible());

    lunavel::WriteTextSetting(sandbox.Settings(), "Data", "Dir",
                              QStringLiteral(LUNAVEL_SAMPLE_DIR).toStdString());
    lunavel::gui::FileDialogs::setNextFileName(lunavel::test::SampleArchive());
    window.openArchive();
    QCOMPARE(lunavel::gui::FileDialogs::lastProposed(), QStringLiteral(LUNAVEL_SAMPLE_DIR));
    QVERIFY(lunavel::test::WaitUntilIdle(window));
    QVERIFY(window.Grid()->isVisible());
    QCOMPARE(window.Session().Day.CurrentRace, 0);
}

void MainWindowTest::coreErrorShownAndWindowStaysUsable() {
    GuiSandbox sandbox;
    sandbox.ImportSampleDay();
    // Race 1's runner count is no number: showing it is a conversion error.
    const std::filesystem::path den1 = sandbox.DataFolder() / "mol_den1.md2";
    std::vector<std::string> lines = lunavel::SplitLines(lunavel::ReadFileBytes(den1));
    const auto field = lunavel::layout::Den1::RunnerCount;
    lines[1].replace(static_cast<std::size_t>(field.pos - 1), static_cast<std::size_t>(field.len), "xx");
    lunavel::WriteFileAtomic(den1, lunavel::JoinCrLf(lines));

    MainWindow& window = sandbox.StartWindow();
    QCOMPARE(window.Session().Day.CurrentRace, 0);
    const std::vector<int> shown = HorseOrder(window);

    MessageBoxes::setNextAnswer(QMessageBox::Ok);
    window.showNextRace();
    QCOMPARE(MessageBoxes::lastIcon(), QMessageBox::Critical);
    QVERIFY(MessageBoxes::lastText().contains(QStringLiteral("xx")));
    // Race 1 is current with its error in the grid's place; the grid stays drawable and takes the
    // race before again.
    QCOMPARE(window.Session().Day.CurrentRace, 1);
    QVERIFY(!window.Grid()->isVisible());
    QVERIFY(window.RaceProblem()->isVisible());
    QVERIFY(window.Grid()->updatesEnabled());
    window.showPreviousRace();
    QVERIFY(window.Grid()->isVisible());
    QCOMPARE(window.Session().Day.CurrentRace, 0);
    QCOMPARE(HorseOrder(window), shown);
    ClickHeader(window, kTotalColumn);
    QCOMPARE(window.Session().SortKey(), lunavel::SortKey::TotalPoint);
}

// A race whose weight is no number is made current all the same: its error is told and shown in the
// grid's place, and Ctrl+N and Ctrl+B go on from it, at the start too.
void MainWindowTest::stepsPastARaceThatCannotBeShown() {
    enum class Step { Start, Next, Previous };
    struct Expect {
        Step step;
        int current;
        bool shown;  // the grid; false: the race's error in its place
        bool told;   // an error box came up
    };
    struct Case {
        const char* name;
        int broken;  // the race whose runner 3 carries the weight "ABC"
        std::vector<Expect> steps;
    };
    const Case cases[] = {
        {"race 1",
         1,
         {{Step::Start, 0, true, false},
          {Step::Next, 1, false, true},
          {Step::Next, 2, true, false},
          {Step::Previous, 1, false, true},
          {Step::Previous, 0, true, false}}},
        {"race 0",
         0,
         {{Step::Start, 0, false, true},
          {Step::Previous, 0, false, false},
          {Step::Next, 1, true, false},
          {Step::Previous, 0, false, true}}},
    };
    for (const Case& c : cases) {
        GuiSandbox sandbox;
        sandbox.ImportSampleDay();
        const std::filesystem::path den2 = sandbox.DataFolder() / "mol_den2.md2";
        lunavel::RaceDay day;
        QVERIFY(day.LoadRaceDay(sandbox.DataFolder()));
        std::vector<std::string> lines = lunavel::SplitLines(lunavel::ReadFileBytes(den2));
        const auto field = lunavel::layout::Den2::WeightCarried;
        lines[static_cast<std::size_t>(day.FirstRunnerOf(c.broken) + 2)].replace(
            static_cast<std::size_t>(field.pos - 1), static_cast<std::size_t>(field.len), "ABC");
        lunavel::WriteFileAtomic(den2, lunavel::JoinCrLf(lines));

        MainWindow* window = nullptr;
        for (const Expect& e : c.steps) {
            const QString where = QStringLiteral("%1, step to %2").arg(QLatin1String(c.name)).arg(e.current);
            // Every step may tell an error; whether one did is read from the answer left unused.
            MessageBoxes::setNextAnswer(QMessageBox::Ok);
            if (e.step == Step::Start) {
                window = &sandbox.StartWindow();
                window->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(window));
            } else {
                QTest::keyClick(window, e.step == Step::Next ? Qt::Key_N : Qt::Key_B, Qt::ControlModifier);
            }
            const bool told = MessageBoxes::pendingAnswers() == 0;
            MessageBoxes::setNextAnswers({});
            QVERIFY2(told == e.told, qPrintable(where));
            if (told) {
                QCOMPARE(MessageBoxes::lastIcon(), QMessageBox::Critical);
                QVERIFY2(MessageBoxes::lastText().contains(QStringLiteral("の斤量: 'ABC'")),
                         qPrintable(where));
            }
            const lunavel::RaceSession& session = window->Session();
            QVERIFY2(session.CurrentRace() == e.current, qPrintable(where));
            QVERIFY2(window->Grid()->isVisible() == e.shown, qPrintable(where));
            QVERIFY2(window->RaceProblem()->isVisible() == !e.shown, qPrintable(where));
            QVERIFY2(!window->StartHint()->isVisible(), qPrintable(where));
            if (!e.shown) {
                QVERIFY2(window->RaceProblem()->text().contains(QStringLiteral("'ABC'")), qPrintable(where));
            }
            // The titles, the window's caption and the race list's mark name the current race.
            const lunavel::RaceHeader& race = session.Day.Races[static_cast<std::size_t>(e.current)];
            QCOMPARE(window->findChild<QLabel*>(QStringLiteral("lblTitle1"))->text(),
                     QString::fromStdString(race.RaceTitle1));
            QVERIFY2(window->windowTitle().endsWith(QString::fromStdString(race.RaceCourse) +
                                                    QStringLiteral("%1R").arg(e.current + 1)),
                     qPrintable(where));
            QVERIFY2(window->RaceList()->actions()[e.current]->isChecked(), qPrintable(where));
            // The day's commands stay at hand; those of a shown race wait for one.
            for (const char* name : {"P1", "N5", "S1"})
                QVERIFY2(window->findChild<QAction*>(QLatin1String(name))->isEnabled(), name);
            QVERIFY2(window->Button(3)->isEnabled() && window->Button(4)->isEnabled(), qPrintable(where));
            QVERIFY2(window->findChild<QAction*>(QStringLiteral("mnuMap"))->isEnabled() == e.shown,
                     qPrintable(where));
        }
    }
}

// A statistics file that cannot be used is told in a box when its race is shown, and only then.
void MainWindowTest::analysisMessageToldOnceTheRaceShows() {
    GuiSandbox sandbox;
    sandbox.ImportSampleDay();
    lunavel::RaceDay day;
    QVERIFY(day.LoadRaceDay(sandbox.DataFolder()));
    const lunavel::RaceHeader& race = day.Races[1];
    lunavel::CourseTable win{}, ret{};
    const lunavel::CourseStatsResult stats =
        lunavel::LoadCourseStats(lunavel::StatisticsFolders(sandbox.DataFolder()), race.RaceCourse,
                                 race.RaceSurface, race.RaceDistance, race.RaceCourseSide, 0, win, ret);
    QVERIFY(stats.StatsLoaded);
    std::filesystem::create_directories(sandbox.DataFolder() / "Data");
    std::string lines;
    for (int i = 0; i < 8; ++i)
        lines += "1,2\r\n";
    lunavel::WriteFileAtomic(sandbox.DataFolder() / "Data" / stats.fileName, lunavel::SwapNibbles(lines));

    MainWindow& window = sandbox.StartWindow();
    QCOMPARE(window.Session().ShownRace(), 0);
    MessageBoxes::setNextAnswer(QMessageBox::Ok);
    window.showNextRace();
    QCOMPARE(MessageBoxes::pendingAnswers(), 0);
    // A damaged statistics file is a problem with a file: the box carries the warning icon.
    QCOMPARE(MessageBoxes::lastIcon(), QMessageBox::Warning);
    QCOMPARE(MessageBoxes::lastText(),
             QString::fromStdString(stats.fileName + "が不正です。処理を中止します。"));
    QCOMPARE(window.Session().ShownRace(), 1);
    QCOMPARE(Model(window).rowCount(), window.Session().Shown().RunnerCount());
    QVERIFY(!window.Session().Shown().statsLoaded);
    // Sorting the race analyses nothing again: no further box.
    MessageBoxes::setNextAnswer(QMessageBox::Ok);
    ClickHeader(window, kTotalColumn);
    QCOMPARE(MessageBoxes::pendingAnswers(), 1);
    MessageBoxes::setNextAnswers({});
}

void MainWindowTest::optionsOkAppliesAndCancelKeeps() {
    GuiSandbox sandbox;
    sandbox.ImportSampleDay();
    MainWindow& window = sandbox.StartWindow();
    QCOMPARE(window.width(), 937);

    const auto answerOptions = [](bool ok) {
        QTimer::singleShot(0, [ok] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            dialog->findChild<QRadioButton*>(QStringLiteral("rad3sou"))->setChecked(true);
            dialog
                ->findChild<QPushButton*>(ok ? QStringLiteral("spSkinButton1")
                                             : QStringLiteral("spSkinButton2"))
                ->click();
        });
    };
    answerOptions(false);
    window.showOptions();
    QVERIFY(!window.Show3Sou());
    QCOMPARE(window.Grid()->columnWidth(kPast3Column), 0);

    answerOptions(true);
    window.showOptions();
    QVERIFY(window.Show3Sou());
    QCOMPARE(window.Grid()->columnWidth(kPast3Column), 217);
    QCOMPARE(window.width(), 1154);
}

void MainWindowTest::betWindowFollowsShownRace() {
    GuiSandbox sandbox;
    sandbox.ImportSampleDay();
    MainWindow& window = sandbox.StartWindow();
    lunavel::RaceSession& session = window.Session();

    window.showBetWindow();
    QVERIFY(window.BetDetailsWindow()->isVisible());
    QVERIFY(window.BetWindowShown());
    QCOMPARE(window.BetDetailsWindow()->statusText(), QString::fromStdString(session.Day.Races[0].RaceLabel));
    QCOMPARE(window.BetDetailsWindow()->memoText(),
             QString::fromStdString(lunavel::BetText(session.Shown().tickets, session.Shown().raceNumber)));
    QVERIFY(window.BetDetailsWindow()->memoText().startsWith(QStringLiteral("[馬連] 計9点")));

    window.showNextRace();
    QCOMPARE(window.BetDetailsWindow()->statusText(), QString::fromStdString(session.Day.Races[1].RaceLabel));
    QCOMPARE(window.BetDetailsWindow()->memoText(),
             QString::fromStdString(lunavel::BetText(session.Shown().tickets, session.Shown().raceNumber)));

    window.BetDetailsWindow()->hide();
    QVERIFY(!window.BetWindowShown());
}

void MainWindowTest::developerModeShowsDeveloperCommands() {
    for (const bool on : {false, true}) {
        GuiSandbox sandbox;
        if (on)
            QSettings(sandbox.DeveloperIniPath(), QSettings::IniFormat).setValue("Option/DeveloperMode", "1");
        MainWindow& window = sandbox.StartWindow();
        QCOMPARE(window.DeveloperMode(), on);
        for (const char* name : {"popBar1", "popZentrix"})
            QCOMPARE(window.findChild<QAction*>(QString::fromLatin1(name))->isVisible(), on);
        QVERIFY(!window.findChild<QAction*>(QStringLiteral("ZentrixK1"))->isVisible());
        // The newsletter is an export like the others, in every mode.
        QVERIFY(window.findChild<QAction*>(QStringLiteral("popHtml"))->isVisible());
    }
}

void MainWindowTest::emptyStartHintThenTitleNamesRace() {
    GuiSandbox sandbox;
    MainWindow& window = sandbox.StartWindow();
    QVERIFY(window.StartHint()->isVisible());
    QVERIFY(!window.Gauge()->isVisible());
    QCOMPARE(window.windowTitle(), QStringLiteral("ルナヴェル"));

    // The hint's open button is the open command (its dialog, cancelled here).
    FileDialogs::setNextFileName(QString());
    window.StartOpenButton()->click();
    QCOMPARE(FileDialogs::lastCaption(),
             QStringLiteral("「出馬表+競走馬」または「予想オッズ」(MOL)データの選択"));
    QVERIFY(window.StartHint()->isVisible());

    QSignalSpy started(&window, &MainWindow::importStarted);
    QVERIFY(window.StartSampleButton()->isEnabled());
    window.StartSampleButton()->click();
    QCOMPARE(started.count(), 1);
    QVERIFY(lunavel::test::WaitUntilIdle(window));
    QCOMPARE(window.Session().Day.RaceCount, kSampleRaces);
    QVERIFY(!window.StartHint()->isVisible());
    QVERIFY(window.Grid()->isVisible());
    QVERIFY(!window.Gauge()->isVisible());

    struct Case {
        int race;
        QString title;
    };
    const Case cases[] = {
        {0, QStringLiteral("ルナヴェル - 2009/06/07(日) 東京1R")},
        {10, QStringLiteral("ルナヴェル - 2009/06/07(日) 東京11R")},
    };
    for (const Case& c : cases) {
        window.ShowRace(c.race);
        QCOMPARE(window.windowTitle(), c.title);
        // The race list marks the shown race and only it.
        const QList<QAction*> entries = window.RaceList()->actions();
        for (int r = 0; r < entries.size(); ++r)
            QCOMPARE(entries[r]->isChecked(), r == c.race);
    }
}

void MainWindowTest::keyboardCurrentRowAndTabLeavesGrid() {
    GuiSandbox sandbox;
    sandbox.ImportSampleDay();
    MainWindow& window = sandbox.StartWindow();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QAbstractItemView* grid = window.Grid();
    grid->setFocus();
    QVERIFY(grid->hasFocus());
    // Focus gives the grid a current row for the arrows to move.
    QVERIFY(grid->currentIndex().isValid());
    QCOMPARE(grid->currentIndex().row(), 0);
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(grid->currentIndex().row(), 1);
    // Enter on the name opens the horse's details, as a click on it does.
    QSignalSpy details(&window, &MainWindow::horseDetailsRequested);
    QTest::keyClick(grid, Qt::Key_Return);
    QCOMPARE(details.count(), 1);
    QCOMPARE(details.first().first().toInt(),
             Model(window).index(1, 0).data(RaceGridModel::HorseNumberRole).toInt());
    QTRY_VERIFY(window.DetailsWindow()->isVisible());
    window.DetailsWindow()->hide();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    grid->setFocus();

    QTest::keyClick(grid, Qt::Key_Tab);
    QVERIFY(!grid->hasFocus());
    QVERIFY(QApplication::focusWidget() != nullptr);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(!grid->hasFocus());
}

void MainWindowTest::sortedGridFollowsModeSwitch() {
    GuiSandbox sandbox;
    sandbox.ImportSampleDay();
    MainWindow& window = sandbox.StartWindow();
    lunavel::RaceSession& session = window.Session();
    const int runners = session.Shown().RunnerCount();
    // Ranks stored for race 0: the horse numbers reversed.
    std::vector<int> ranks;
    for (int horse = 1; horse <= runners; ++horse)
        ranks.push_back(runners + 1 - horse);
    const lunavel::RaceHeader& race = session.Day.Races[0];
    lunavel::SaveManualPopularity(lunavel::ManualPopularityPath(sandbox.DataFolder(), race.RaceDate),
                                  lunavel::ManualPopularitySection(race.RaceCourse, race.RaceNumber), ranks);

    ClickHeader(window, kPopularityColumn);
    const std::vector<int> byOdds = HorseOrder(window);
    std::vector<int> reversed = Ascending(runners);
    std::reverse(reversed.begin(), reversed.end());
    QVERIFY(byOdds != reversed);
    window.toggleManualPopularity();  // manual mode: the stored ranks, and the rows follow them at once
    QCOMPARE(HorseOrder(window), reversed);
    QVERIFY(Model(window).index(0, kPopularityColumn).data().toString().contains(QStringLiteral(">1位<")));
    window.toggleManualPopularity();  // back to the odds' ranks and their order
    QCOMPARE(HorseOrder(window), byOdds);
}

void MainWindowTest::saveDialogsRememberTheirFolders() {
    GuiSandbox sandbox;
    sandbox.ImportSampleDay();
    MainWindow& window = sandbox.StartWindow();
    const QString folder = sandbox.Path(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(folder));

    FileDialogs::setNextFileName(folder + QStringLiteral("/day.kmi"));
    window.exportBuyFile();
    QVERIFY(QFile::exists(folder + QStringLiteral("/day.kmi")));
    QCOMPARE(Stored(sandbox, QStringLiteral("Folders/BuyFile")), folder);

    // The next time (and after a restart) the dialog starts there, with the proposed name.
    sandbox.CloseWindow();
    MainWindow& again = sandbox.StartWindow();
    FileDialogs::setNextFileName(QString());
    again.exportBuyFile();
    QCOMPARE(FileDialogs::lastProposed(), folder + QStringLiteral("/kaime.kmi"));
    // A folder that went away is forgotten: the bare name again.
    QVERIFY(QDir(folder).removeRecursively());
    FileDialogs::setNextFileName(QString());
    again.exportBuyFile();
    QCOMPARE(FileDialogs::lastProposed(), QStringLiteral("kaime.kmi"));
}

void MainWindowTest::importRunsOnTheWorkerAndHandOversWait() {
    GuiSandbox sandbox;
    MainWindow& window = sandbox.StartWindow();
    // Each copy has its odds archive beside it, so neither import stops at a warning.
    const QString sampleOdds =
        QDir(QStringLiteral(LUNAVEL_SAMPLE_DIR)).filePath(QStringLiteral("j090607.lzh"));
    QStringList archives;
    for (const QString& folder : {QStringLiteral("first"), QStringLiteral("second")}) {
        QVERIFY(QDir().mkpath(sandbox.Path(folder)));
        archives << sandbox.Path(folder + QStringLiteral("/hb090607.lzh"));
        QVERIFY(QFile::copy(lunavel::test::SampleArchive(), archives.last()));
        QVERIFY(QFile::copy(sampleOdds, sandbox.Path(folder + QStringLiteral("/j090607.lzh"))));
    }
    const QString first = archives[0];
    const QString second = archives[1];

    QStringList events;
    connect(&window, &MainWindow::importStarted, [&](const QString& path) {
        events << QStringLiteral("start ") + QFileInfo(path).dir().dirName();
    });
    connect(&window, &MainWindow::importFinished,
            [&](const QString& path) { events << QStringLiteral("end ") + QFileInfo(path).dir().dirName(); });
    // Held on the worker, the import leaves the window's thread to its events: the window is seen
    // (and a second start hands its archive over) in the middle of it.
    struct Seen {
        bool busy = false;
        int races = -1;
        bool gauge = false;
        bool cancel = false;
        QStringList enabled;  // of the commands below
        bool waiting = false;
        QStringList events;
    } seen;
    const QStringList commands{"D1", "D2", "N5", "P1", "S1", "N10", "QX4I1", "mnuDays", "mnuMap", "O1"};
    lunavel::test::WorkerHold hold(window, 0, [&] {
        seen.busy = window.Busy();
        seen.races = window.Session().Day.RaceCount;
        seen.gauge = window.Gauge()->isVisible();
        seen.cancel = window.ImportCancelButton()->isVisible();
        for (const QString& name : commands) {
            if (window.findChild<QAction*>(name)->isEnabled()) seen.enabled << name;
        }
        if (window.Button(1)->isEnabled()) seen.enabled << QStringLiteral("open button");
        if (window.Button(5)->isEnabled()) seen.enabled << QStringLiteral("map button");
        window.ActivateFromOtherInstance(second);
        seen.waiting = window.CommandsWaiting();
        seen.events = events;
    });
    window.ImportArchive(first);
    // The command has returned; the day is not there yet.
    QVERIFY(window.Busy());
    QCOMPARE(window.Session().Day.RaceCount, 0);
    QVERIFY(lunavel::test::WaitUntilIdle(window));

    QVERIFY(hold.Held());
    QVERIFY(seen.busy);
    QCOMPARE(seen.races, 0);
    QVERIFY(seen.gauge);
    QVERIFY(seen.cancel);
    // Only what neither loads nor reads the day being replaced stays at hand.
    // (The map waits for a race, which the first import has not shown yet.)
    QCOMPARE(seen.enabled, (QStringList{"O1"}));
    QVERIFY(seen.waiting);
    QCOMPARE(seen.events, (QStringList{QStringLiteral("start first")}));
    // Then the waiting archive ran on its own, and the day of both is shown.
    QCOMPARE(events, (QStringList{QStringLiteral("start first"), QStringLiteral("end first"),
                                  QStringLiteral("start second"), QStringLiteral("end second")}));
    QCOMPARE(window.Session().Day.RaceCount, kSampleRaces);
    QCOMPARE(window.Session().Day.CurrentRace, 0);
    QVERIFY(window.Grid()->isVisible());
    QVERIFY(!window.Gauge()->isVisible());
    QVERIFY(!window.ImportCancelButton()->isVisible());
    for (const QString& name : commands)
        QVERIFY2(window.findChild<QAction*>(name)->isEnabled(), qPrintable(name));
    QVERIFY(window.Button(1)->isEnabled());
}

void MainWindowTest::cancelledImportKeepsTheShownDay() {
    // The cancel button, and a close of the window, in the middle of an import.
    for (const bool closing : {false, true}) {
        GuiSandbox sandbox;
        sandbox.ImportSampleDay();
        const std::filesystem::path den1 = sandbox.DataFolder() / "mol_den1.md2";
        const std::string before = lunavel::ReadFileBytes(den1);
        MainWindow& window = sandbox.StartWindow();
        window.ShowRace(4);

        lunavel::test::WorkerHold hold(window, 0, [&] {
            if (closing) {
                window.close();
            } else {
                QTest::mouseClick(window.ImportCancelButton(), Qt::LeftButton);
            }
        });
        window.ImportArchive(QStringLiteral(LUNAVEL_SAMPLE_DIR "/hb090606.lzh"));
        QVERIFY(lunavel::test::WaitUntilIdle(window));

        QVERIFY(hold.Held());
        QCOMPARE(lunavel::ReadFileBytes(den1), before);
        QCOMPARE(lunavel::ListDays(sandbox.DataFolder()).size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(window.Session().Day.Races[0].RaceDate),
                 QStringLiteral("2009/06/07(日)"));
        QCOMPARE(window.Session().ShownRace(), 4);
        QVERIFY(!window.Gauge()->isVisible());
        if (closing) continue;
        // Nothing to tell, and the window goes on.
        QVERIFY(window.Grid()->isVisible());
        QVERIFY(window.Button(1)->isEnabled());
    }
}

void MainWindowTest::maximisedWindowStaysMaximised() {
    GuiSandbox sandbox;
    sandbox.ImportSampleDay();
    MainWindow& window = sandbox.StartWindow();
    window.showMaximized();
    QTRY_VERIFY(window.isMaximized());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The whole screen, not the widest a user may drag it to.
    QTRY_COMPARE(window.frameGeometry().width(), area.width());
    window.showNextRace();
    QCOMPARE(window.Session().Day.CurrentRace, 1);
    QVERIFY(window.isMaximized());
    QCOMPARE(window.frameGeometry().width(), area.width());
    // The grid keeps its columns' width in the middle of the screen.
    const QRect grid = window.Grid()->geometry();
    QVERIFY(grid.width() < area.width() / 2 + 400);
    QVERIFY(qAbs(grid.center().x() - window.centralWidget()->width() / 2) < 8);

    window.showNormal();
    QTRY_VERIFY(!window.isMaximized());
    QTRY_VERIFY(window.width() <= 1170);
}

void MainWindowTest::betWindowComesToTheFront() {
    GuiSandbox sandbox;
    sandbox.ImportSampleDay();
    MainWindow& window = sandbox.StartWindow();
    window.showBetWindow();
    BetWindow* bets = window.BetDetailsWindow();
    QVERIFY(bets->isVisible());
    QTRY_VERIFY(bets->isActiveWindow());
    // Covered by the main window, Ctrl+W brings it back on top and active.
    window.activateWindow();
    QTRY_VERIFY(window.isActiveWindow());
    window.showBetWindow();
    QTRY_VERIFY(bets->isActiveWindow());
    bets->showMinimized();
    window.activateWindow();
    window.showBetWindow();
    QTRY_VERIFY(!bets->isMinimized());
    // Esc puts it away without a mouse.
    QTRY_VERIFY(bets->isActiveWindow());
    QTest::keyClick(bets, Qt::Key_Escape);
    QVERIFY(!bets->isVisible());
}

void MainWindowTest::toolbarPopupsOpenUnderTheirButtons() {
    GuiSandbox sandbox;
    sandbox.ImportSampleDay();
    MainWindow& window = sandbox.StartWindow();
    for (const int b : {2, 7, 8, 9}) {
        QWidget* button = window.Button(b);
        QTest::mouseClick(button, Qt::LeftButton);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY2(menu != nullptr, qPrintable(QString::number(b)));
        QCOMPARE(menu->pos(), button->mapToGlobal(QPoint(0, button->height())));
        // The race list opens on the shown race.
        if (b == 2) QCOMPARE(menu->activeAction(), window.RaceList()->actions().at(0));
        menu->close();
    }
}

void MainWindowTest::commandsWaitForADayAndARace() {
    const QStringList needRace{"mnuMap", "P2", "popPrint", "QXG1", "popQX", "S2", "popKaime"};
    const QStringList needDay{"S1", "P1", "N5", "QX4I1", "popGaibuShisu", "mnuHtml", "popHtml"};
    const QStringList always{"D1", "D2", "N10", "O1", "mnuDays", "mnuHelp"};
    GuiSandbox sandbox;
    MainWindow& window = sandbox.StartWindow();
    const auto enabled = [&window](const QString& name) {
        auto* action = window.findChild<QAction*>(name);
        return action != nullptr && action->isEnabled();
    };
    for (const QString& name : needRace + needDay)
        QVERIFY2(!enabled(name), qPrintable(name));
    for (const QString& name : always)
        QVERIFY2(enabled(name), qPrintable(name));
    // The toolbar's race list, previous, next and map buttons with them; open and download stay.
    for (const int b : {2, 3, 4, 5})
        QVERIFY2(!window.Button(b)->isEnabled(), qPrintable(QString::number(b)));
    for (const int b : {0, 1, 6, 7, 8, 9})
        QVERIFY2(window.Button(b)->isEnabled(), qPrintable(QString::number(b)));
    // And they look it: the next button is drawn otherwise once it can run.
    const QImage nextOff = window.Button(4)->grab().toImage();

    // With a day shown everything is at hand again.
    window.ImportArchive(lunavel::test::SampleArchive());
    QVERIFY(lunavel::test::WaitUntilIdle(window));
    QVERIFY(window.Session().RaceShown());
    for (const QString& name : needRace + needDay + always)
        QVERIFY2(enabled(name), qPrintable(name));
    for (int b = 0; b < 10; ++b)
        QVERIFY2(window.Button(b)->isEnabled(), qPrintable(QString::number(b)));
    QVERIFY(window.Button(4)->grab().toImage() != nextOff);
}

void MainWindowTest::statusBarSaysWhatHappened() {
    GuiSandbox sandbox;
    MainWindow& window = sandbox.StartWindow();
    const auto message = [&window] { return window.statusBar()->currentMessage(); };
    const QString archive = lunavel::test::SampleArchive();
    window.ImportArchive(archive);
    QVERIFY(lunavel::test::WaitUntilIdle(window));
    QCOMPARE(message(), QDir::toNativeSeparators(archive) + QStringLiteral(" を読み込みました。"));

    // Moving past either end of the day says so, besides the beep.
    QSignalSpy beeps(&window, &MainWindow::beeped);
    window.showPreviousRace();
    QCOMPARE(message(), QStringLiteral("最初のレースです。"));
    window.ShowRace(kSampleRaces - 1);
    window.statusBar()->clearMessage();
    window.showNextRace();
    QCOMPARE(message(), QStringLiteral("最終レースです。"));
    QCOMPARE(beeps.count(), 2);
    QCOMPARE(window.Session().ShownRace(), kSampleRaces - 1);
    // A step that moves says nothing.
    window.statusBar()->clearMessage();
    window.showPreviousRace();
    QCOMPARE(message(), QString());
}

void MainWindowTest::lastViewComesBackAfterARestart() {
    GuiSandbox sandbox;
    sandbox.ImportSampleDay();
    {
        MainWindow& window = sandbox.StartWindow();
        window.ShowRace(7);
        ClickHeader(window, kTotalColumn);
        QVERIFY(window.Session().SortKey() != lunavel::SortKey::HorseNumber);
        window.showDevelopmentMap();
        window.showBetWindow();
        emit window.horseDetailsRequested(2);
        QVERIFY(window.DetailsShown());
        sandbox.CloseWindow();
    }
    lunavel::SortKey sorted = lunavel::SortKey::HorseNumber;
    {
        MainWindow& window = sandbox.StartWindow();
        QCOMPARE(window.Session().ShownRace(), 7);
        sorted = window.Session().SortKey();
        // The grid shows the race in that order, not by horse number.
        QVERIFY(HorseOrder(window) != Ascending(Model(window).rowCount()));
        QVERIFY(window.MapWindow() != nullptr && window.MapWindow()->isVisible());
        QVERIFY(window.BetWindowShown());
        QVERIFY(window.BetDetailsWindow()->isVisible());
        QVERIFY(window.DetailsShown());
    }
    QVERIFY(sorted != lunavel::SortKey::HorseNumber);
    {
        MainWindow& window = *sandbox.Window();
        // Closed windows stay closed at the next start.
        window.MapWindow()->close();
        window.BetDetailsWindow()->close();
        window.DetailsWindow()->close();
        sandbox.CloseWindow();
    }
    MainWindow& window = sandbox.StartWindow();
    QCOMPARE(window.Session().ShownRace(), 7);
    QCOMPARE(window.Session().SortKey(), sorted);
    QVERIFY(window.MapWindow() == nullptr || !window.MapWindow()->isVisible());
    QVERIFY(!window.BetWindowShown());
    QVERIFY(!window.DetailsShown());
}

void MainWindowTest::proxySettingsKeptWithoutThePasswordInTheClear() {
    // No desktop keyring: the password goes to the installation's key, as the sign-in password does.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lunavel-test-bus");
    GuiSandbox sandbox;
    {
        MainWindow& window = sandbox.StartWindow();
        QString kept;
        QTimer::singleShot(0, [&kept] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            if (const auto* label = dialog->findChild<QLabel*>(QStringLiteral("lblKept")))
                kept = label->text();
            dialog->findChild<QLineEdit*>(QStringLiteral("txtAdress"))
                ->setText(QStringLiteral("proxy.example"));
            dialog->findChild<QSpinBox*>(QStringLiteral("txtPort"))->setValue(8080);
            dialog->findChild<QLineEdit*>(QStringLiteral("txtID"))->setText(QStringLiteral("me"));
            dialog->findChild<QLineEdit*>(QStringLiteral("txtPass"))->setText(QStringLiteral("pr0xy-secret"));
            dialog->findChild<QPushButton*>(QStringLiteral("spSkinButton1"))->click();
        });
        window.showOptions();
        // The dialog says what it keeps.
        QVERIFY2(kept.contains(QStringLiteral("次回の起動時")), qPrintable(kept));
        sandbox.CloseWindow();
    }
    QFile file(sandbox.SettingsPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    QVERIFY(stored.contains("proxy.example"));
    QVERIFY(!stored.contains("pr0xy-secret"));

    MainWindow& window = sandbox.StartWindow();
    QCOMPARE(window.Proxy().proxyAddress, QStringLiteral("proxy.example"));
    QCOMPARE(window.Proxy().proxyPort, 8080);
    QCOMPARE(window.Proxy().proxyUserID, QStringLiteral("me"));
    QCOMPARE(window.Proxy().proxyPassword, QStringLiteral("pr0xy-secret"));
}

QTEST_MAIN(MainWindowTest)
// Access keys are read as Qt reads them: "&&" is a literal ampersand, "&X" marks X.
QList<QChar> AccessKeys(const QString& text) {
    QList<QChar> keys;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        if (text[i + 1] != QLatin1Char('&')) keys << text[i + 1].toUpper();
        ++i;
    }
    return keys;
}

void MainWindowTest::everyMenuHasOneAccessKeyPerItem() {
    GuiSandbox sandbox;
    sandbox.ImportSampleDay();
    QSettings(sandbox.DeveloperIniPath(), QSettings::IniFormat).setValue("Option/DeveloperMode", "1");
    MainWindow& window = sandbox.StartWindow();
    QList<QWidget*> menus;
    for (QMenu* menu : window.findChildren<QMenu*>())
        menus << menu;
    QVERIFY(!menus.isEmpty());
    QStringList faults;
    for (QWidget* menu : menus) {
        QMap<QChar, QString> taken;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator() || !action->isVisible()) continue;
            const QList<QChar> keys = AccessKeys(action->text());
            if (keys.size() > 1) faults << action->text() + QStringLiteral(": two keys");
            if (keys.size() != 1) continue;
            if (taken.contains(keys[0]))
                faults << taken[keys[0]] + QStringLiteral(" / ") + action->text() +
                              QStringLiteral(" share ") + keys[0];
            taken[keys[0]] = action->text();
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

#include "main_window_test.moc"
