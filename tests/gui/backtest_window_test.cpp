// The 成績検証 window on a small generated season: its table is the backtest of its filters with the
// total at its foot, the filters make the query (never a bad one) and are kept, the table is saved
// as CP932 CSV and copied as TAB text, a cancelled update leaves the database as it was, a first
// update cancelled says the results are not built and offers the update, a refused database is
// left alone, and a library with no days or no later days says so.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/data/race_day.h"
#include "core/fileio.h"
#include "core/import/import_archive.h"
#include "core/results/backtest.h"
#include "core/results/results_db.h"
#include "core/results_view/backtest_table.h"
#include "core/settings/settings.h"
#include "gui/BackgroundWork.h"
#include "gui/BacktestChart.h"
#include "gui/BacktestWindow.h"
#include "gui/Dialogs.h"
#include "gui/MainWindow.h"
#include "gui_test_support.h"

namespace fs = std::filesystem;
using lunavel::gui::FileDialogs;
using lunavel::gui::MessageBoxes;

class BacktestWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void tableIsTheBacktestOfTheFilters();
    void filtersMakeTheQueryAndAreKept();
    void tableSavedAsCsvAndCopied();
    void cancelledUpdateLeavesTheDatabase();
    void cancelledFirstUpdateOffersTheUpdate();
    void refusedDatabaseIsLeftAlone();
    void damagedDayIsListed();
    void emptyLibraryAndNoLaterDays();
    void openedFromTheToolsMenu();

private:
    // A data folder with the first `days` days of the season imported, oldest first.
    fs::path Library(int days);
    std::unique_ptr<BacktestWindow> Open(const fs::path& data,
                                         const std::function<void(BacktestWindow&)>& beforeShow = {});

    QTemporaryDir dir_;
    std::vector<fs::path> archives_;
    lunavel::MemorySettingsStore settings_;
    int libraries_ = 0;
};

void BacktestWindowTest::initTestCase() {
    QVERIFY(dir_.isValid());
    archives_ = lunavel::test::SmallSeasonArchives(fs::path(dir_.path().toStdString()) / "season",
                                                   LUNAVEL_PYTHON, LUNAVEL_SEASON_TOOL);
    QCOMPARE(archives_.size(), std::size_t{10});
}

fs::path BacktestWindowTest::Library(int days) {
    const fs::path data = fs::path(dir_.path().toStdString()) / ("data" + std::to_string(++libraries_));
    fs::create_directories(data);
    for (int i = 0; i < days; ++i) {
        lunavel::RaceDay day;
        if (!lunavel::ImportArchive(archives_[static_cast<std::size_t>(i)], data, day).loaded) return {};
    }
    return data;
}

std::unique_ptr<BacktestWindow> BacktestWindowTest::Open(
    const fs::path& data, const std::function<void(BacktestWindow&)>& beforeShow) {
    auto window = std::make_unique<BacktestWindow>(data, settings_);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    if (beforeShow) beforeShow(*window);
    QSignalSpy finished(window.get(), &BacktestWindow::updateFinished);
    window->show();
    if (!finished.wait(60000)) return nullptr;
    return window;
}

// The table's headings and texts equal the core's for these groups and their total.
void CompareTable(const QTableWidget& table, const lunavel::BacktestResult& result) {
    const std::vector<const lunavel::BacktestGroup*> rows = lunavel::BacktestTableGroups(result);
    QCOMPARE(table.rowCount(), static_cast<int>(rows.size()));
    for (int c = 0; c < lunavel::kBacktestColumns; ++c)
        QCOMPARE(table.horizontalHeaderItem(c)->text().toStdString(),
                 lunavel::BacktestHeading(static_cast<lunavel::BacktestColumn>(c), result.intervalLevel));
    for (int r = 0; r < table.rowCount(); ++r)
        for (int c = 0; c < lunavel::kBacktestColumns; ++c)
            QCOMPARE(table.item(r, c)->text().toStdString(),
                     lunavel::BacktestCellText(*rows[static_cast<std::size_t>(r)],
                                               static_cast<lunavel::BacktestColumn>(c)));
}

void BacktestWindowTest::tableIsTheBacktestOfTheFilters() {
    const fs::path data = Library(10);
    QVERIFY(!data.empty());
    settings_ = {};
    const auto window = Open(data);
    QVERIFY(window);
    QCOMPARE(window->DayCount(), 10);
    // The period is the library's whole range; no filter; grouped by mark.
    const lunavel::BacktestQuery query = window->Query();
    QCOMPARE(query.from, std::string("20100109"));
    QCOMPARE(query.to, std::string("20100207"));
    QVERIFY(query.course.empty() && query.type.empty() && query.mark.empty() && query.raceClass.empty());
    QCOMPARE(query.surface, 0);
    QCOMPARE(query.minDistance + query.maxDistance + query.minPopularity + query.maxPopularity, 0);
    QCOMPARE(static_cast<int>(query.by), static_cast<int>(lunavel::BacktestGrouping::Mark));

    const lunavel::BacktestResult expected = lunavel::RunBacktest(data, query);
    QCOMPARE(expected.groups.size(), std::size_t{4});
    CompareTable(*window->Table(), expected);
    // The total closes the table, and is no group to trace.
    const int last = window->Table()->rowCount() - 1;
    QCOMPARE(last, 4);
    QVERIFY(!(window->Table()->item(last, 0)->flags() & Qt::ItemIsSelectable));
    QCOMPARE(window->ComparisonLine()->text().toStdString(), lunavel::ComparisonText(expected));
    QCOMPARE(window->ComparisonLine()->isVisible(), !lunavel::ComparisonText(expected).empty());
    QCOMPARE(window->WarningLine()->isVisible(), !lunavel::ManyGroupsWarning(expected).empty());
    QVERIFY(!window->UpdateNowButton()->isVisible());
    QCOMPARE(window->Result().seriesKey, std::string("◎"));
    QCOMPARE(window->Result().series.size(), expected.series.size());
    QVERIFY(!expected.series.empty());
    QCOMPARE(window->TicketLine()->text().toStdString(), lunavel::TicketHitsText(expected));
    QCOMPARE(window->UnknownLine()->text().toStdString(), lunavel::UnknownRunnersText(expected));
    QVERIFY(window->Message().isEmpty());
    QVERIFY(window->RateChart()->MessageShown().isEmpty());
    // On a wide window the columns keep their figures' widths: no column runs across the room left.
    window->resize(2400, window->height());
    QCoreApplication::processEvents();
    const QHeaderView* header = window->Table()->horizontalHeader();
    QVERIFY(header->length() < window->Table()->viewport()->width());
    // The pictures are drawn: something other than white inside each.
    for (QWidget* chart :
         {static_cast<QWidget*>(window->RateChart()), static_cast<QWidget*>(window->ReturnChart())}) {
        const QImage image = chart->grab().toImage();
        int coloured = 0;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2) {
                const QColor c = image.pixelColor(x, y);
                if (c.saturation() > 80) ++coloured;
            }
        QVERIFY2(coloured > 50, qPrintable(chart->objectName()));
    }
}

void BacktestWindowTest::filtersMakeTheQueryAndAreKept() {
    const fs::path data = Library(10);
    settings_ = {};
    {
        const auto window = Open(data);
        QVERIFY(window);
        struct Case {
            const char* box;
            int index;
            std::function<bool(const lunavel::BacktestQuery&)> holds;
        };
        const std::vector<Case> cases = {
            {"cmbMark", 1, [](const auto& q) { return q.mark == "◎"; }},
            {"cmbSurface", 2, [](const auto& q) { return q.surface == 2; }},
            {"cmbDistance", 2, [](const auto& q) { return q.minDistance == 1401 && q.maxDistance == 1800; }},
            {"cmbPopularity", 7, [](const auto& q) { return q.minPopularity == 10 && q.maxPopularity == 0; }},
            {"cmbType", 1, [](const auto& q) { return q.type == "SS"; }},
            {"cmbClass", 2, [](const auto& q) { return q.raceClass == "未勝利"; }},
            {"cmbCourse", 5, [](const auto& q) { return q.course == "東京"; }},
            {"cmbGrouping", 2, [](const auto& q) { return q.by == lunavel::BacktestGrouping::Course; }},
            {"cmbGoing", 2, [](const auto& q) { return q.going == "稍"; }},
            {"cmbRunners", 4, [](const auto& q) { return q.minRunners == 16 && q.maxRunners == 0; }},
            {"cmbFrame", 3, [](const auto& q) { return q.frame == 3; }},
            {"cmbStyle", 1, [](const auto& q) { return q.style == "逃げ"; }},
            {"cmbChange", 2, [](const auto& q) { return q.change == "短縮"; }},
            {"cmbGrouping", 12, [](const auto& q) { return q.by == lunavel::BacktestGrouping::Year; }},
        };
        for (const Case& c : cases) {
            QComboBox* box = window->Filter(c.box);
            QVERIFY2(box != nullptr, c.box);
            box->setCurrentIndex(c.index);
            QVERIFY2(c.holds(window->Query()), c.box);
            // Each change runs the backtest again: the table is that of the new query.
            CompareTable(*window->Table(), lunavel::RunBacktest(data, window->Query()));
            box->setCurrentIndex(0);
        }
        // Every grouping offered is one the core knows, in its order.
        QCOMPARE(window->Filter("cmbGrouping")->count(), static_cast<int>(lunavel::AllGroupings().size()));

        window->ToEdit()->setDate(QDate(2010, 1, 24));
        QCOMPARE(window->Query().to, std::string("20100124"));
        CompareTable(*window->Table(), lunavel::RunBacktest(data, window->Query()));
        // Neither end of the period passes the other.
        window->FromEdit()->setDate(QDate(2010, 2, 1));
        QCOMPARE(window->Query().from, std::string("20100124"));
        window->FromEdit()->setDate(QDate(2010, 1, 16));
        window->ToEdit()->setDate(QDate(2010, 1, 10));
        QCOMPARE(window->Query().to, std::string("20100116"));
        QCOMPARE(lunavel::BacktestQueryProblem(window->Query()), std::string());
        window->FromEdit()->setDate(QDate(2010, 1, 9));
        window->ToEdit()->setDate(QDate(2010, 1, 24));

        // A name typed in the jockey's box filters once it is left; the blanks around it go.
        QComboBox* jockey = window->Filter("cmbJockey");
        QVERIFY(jockey != nullptr && jockey->isEditable());
        jockey->setEditText(QStringLiteral(" 誰でもない騎手 "));
        emit jockey->lineEdit()->editingFinished();
        QCOMPARE(window->Result().query.jockey, std::string("誰でもない騎手"));
        CompareTable(*window->Table(), lunavel::RunBacktest(data, window->Query()));
        jockey->setEditText(QString());
        emit jockey->lineEdit()->editingFinished();
        QVERIFY(window->Result().query.jockey.empty());
        // A grouping by jockey offers the jockeys it found.
        window->Filter("cmbGrouping")->setCurrentIndex(static_cast<int>(lunavel::BacktestGrouping::Jockey));
        int named = 0;
        for (const lunavel::BacktestGroup& g : window->Result().groups)
            if (g.key != "なし") QCOMPARE(jockey->itemText(named++).toStdString(), g.key);
        QCOMPARE(jockey->count(), named);
        QVERIFY(jockey->currentText().isEmpty());
        window->Filter("cmbGrouping")->setCurrentIndex(0);

        // A chosen row traces its group's return.
        window->Filter("cmbGrouping")->setCurrentIndex(2);  // 競馬場
        QVERIFY(window->Table()->rowCount() >= 2);
        window->Table()->selectRow(1);
        const std::string chosen = window->Table()->item(1, 0)->text().toStdString();
        QCOMPARE(window->Query().seriesKey, chosen);
        QCOMPARE(window->Result().seriesKey, chosen);
        QCOMPARE(window->Result().series.size(), lunavel::RunBacktest(data, window->Query()).series.size());

        window->Filter("cmbMark")->setCurrentIndex(2);  // ○
        window->Filter("cmbFrame")->setCurrentIndex(8);
        window->Filter("cmbGoing")->setCurrentIndex(1);
        window->Filter("cmbTrainer")->setEditText(QStringLiteral("某調教師"));
        window->close();
    }
    QCOMPARE(lunavel::ReadTextSetting(settings_, "frmBacktest", "Mark"), std::string("○"));
    QCOMPARE(lunavel::ReadTextSetting(settings_, "frmBacktest", "Frame"), std::string("8枠"));
    QCOMPARE(lunavel::ReadTextSetting(settings_, "frmBacktest", "Going"), std::string("良"));
    QCOMPARE(lunavel::ReadTextSetting(settings_, "frmBacktest", "Trainer"), std::string("某調教師"));
    QCOMPARE(lunavel::ReadTextSetting(settings_, "frmBacktest", "By"), std::string("course"));
    QCOMPARE(lunavel::ReadTextSetting(settings_, "frmBacktest", "To"), std::string("20100124"));
    QCOMPARE(lunavel::ReadTextSetting(settings_, "frmBacktest", "From"),
             std::string());  // the library's first day
    const auto again = Open(data);
    QVERIFY(again);
    QCOMPARE(again->Query().mark, std::string("○"));
    QCOMPARE(again->Query().frame, 8);
    QCOMPARE(again->Query().going, std::string("良"));
    QCOMPARE(again->Query().trainer, std::string("某調教師"));
    QCOMPARE(static_cast<int>(again->Query().by), static_cast<int>(lunavel::BacktestGrouping::Course));
    QCOMPARE(again->Query().to, std::string("20100124"));
    QCOMPARE(again->Query().from, std::string("20100109"));
}

void BacktestWindowTest::tableSavedAsCsvAndCopied() {
    const fs::path data = Library(10);
    settings_ = {};
    const auto window = Open(data);
    QVERIFY(window);
    const lunavel::BacktestResult expected = lunavel::RunBacktest(data, window->Query());
    const QString path = dir_.filePath(QStringLiteral("out/table.csv"));
    QDir().mkpath(dir_.filePath(QStringLiteral("out")));
    FileDialogs::setNextFileName(path);
    window->findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
    QCOMPARE(FileDialogs::lastProposed().section(QLatin1Char('/'), -1),
             QStringLiteral("成績検証_20100109-20100207.csv"));
    const std::string bytes = lunavel::ReadFileBytes(path.toStdString());
    QCOMPARE(bytes, lunavel::BacktestCsvBytes(expected));
    // CP932 with CR LF: the heading in Shift-JIS bytes, then four marks and the total, each line
    // ended with CR LF.
    QVERIFY(bytes.starts_with("\x8B\xE6\x95\xAA,"));  // 区分
    QCOMPARE(std::count(bytes.begin(), bytes.end(), '\n'), 6);
    QCOMPARE(std::count(bytes.begin(), bytes.end(), '\r'), 6);
    QVERIFY(bytes.ends_with("\r\n"));
    QVERIFY(window->statusBar()->currentMessage().contains(QStringLiteral("table.csv")));

    // A cancelled dialog writes nothing.
    QFile::remove(path);
    FileDialogs::setNextFileName(QString());
    window->findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
    QVERIFY(!QFile::exists(path));

    // Ctrl+C with the focus in the table copies the whole table.
    QApplication::clipboard()->clear();
    window->activateWindow();
    window->Table()->setFocus();
    QTest::keyClick(window->Table(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text().toStdString(), lunavel::BacktestTabText(expected));
}

void BacktestWindowTest::cancelledUpdateLeavesTheDatabase() {
    // A database that knows the first six days; four more days stored since.
    const fs::path data = Library(6);
    lunavel::UpdateResults(data);
    const fs::path db = lunavel::ResultsDatabasePath(data);
    const std::string before = lunavel::ReadFileBytes(db);
    const lunavel::BacktestResult oldResult = lunavel::RunBacktest(data, {});
    for (int i = 6; i < 10; ++i) {
        lunavel::RaceDay day;
        QVERIFY(lunavel::ImportArchive(archives_[static_cast<std::size_t>(i)], data, day).loaded);
    }
    lunavel::WriteFileAtomic(db, before);  // as it was before the imports brought it along
    settings_ = {};
    const auto window = Open(data, [](BacktestWindow& w) {
        // The user cancels as soon as the update reports progress.
        lunavel::gui::BackgroundWork* work = &w.Work();
        work->SetWorkerHook([work](int) { work->Cancel(); });
    });
    QVERIFY(window);
    QCOMPARE(lunavel::ReadFileBytes(db), before);
    QVERIFY(window->statusBar()->currentMessage().contains(QStringLiteral("中止")));
    QVERIFY(!window->Gauge()->isVisible() && !window->CancelButton()->isVisible());
    QVERIFY(window->UpdateButton()->isEnabled());
    // The figures are those of the database as it stands.
    QCOMPARE(window->Result().groups.size(), oldResult.groups.size());
    QCOMPARE(window->Result().groups[0].winRuns, oldResult.groups[0].winRuns);

    // 更新 without a cancel takes the four days in.
    window->Work().SetWorkerHook({});
    QSignalSpy finished(window.get(), &BacktestWindow::updateFinished);
    window->UpdateButton()->click();
    QVERIFY(finished.wait(60000));
    QVERIFY(lunavel::ReadFileBytes(db) != before);
    QVERIFY(window->Result().groups[0].winRuns > oldResult.groups[0].winRuns);
}

void BacktestWindowTest::cancelledFirstUpdateOffersTheUpdate() {
    // Stored days and no results yet: no database, or the empty one an update stopped at an earlier
    // opening left. The user cancels the update again.
    for (const bool leftEmpty : {false, true}) {
        const fs::path data = Library(6);
        QVERIFY(!fs::exists(lunavel::ResultsDatabasePath(data)));
        if (leftEmpty) {
            lunavel::ResultsProgress stop;
            stop.cancelled = [] { return true; };
            QVERIFY(lunavel::UpdateResults(data, stop).cancelled);
            QVERIFY(fs::exists(lunavel::ResultsDatabasePath(data)));
        }
        settings_ = {};
        QString beforeUpdate;
        const auto window = Open(data, [&beforeUpdate](BacktestWindow& w) {
            beforeUpdate = w.RateChart()->MessageShown();
            lunavel::gui::BackgroundWork* work = &w.Work();
            work->SetWorkerHook([work](int) { work->Cancel(); });
        });
        QVERIFY(window);
        // Nothing is claimed before the update has ended.
        QVERIFY(!beforeUpdate.isEmpty());
        QVERIFY(!beforeUpdate.contains(QStringLiteral("条件に合う")));
        // Not "no runner passes the filters": the results are not built, and the update is offered.
        const QString notBuilt = QString::fromStdString(lunavel::BacktestEmptyMessage({}, 6, false));
        QCOMPARE(window->Message(), notBuilt);
        QCOMPARE(window->RateChart()->MessageShown(), notBuilt);
        QCOMPARE(window->Table()->rowCount(), 0);
        QVERIFY(window->UpdateNowButton()->isVisible() && window->UpdateNowButton()->isEnabled());
        QVERIFY(!window->TicketLine()->isVisible());
        // A filter changed meanwhile does not turn it into an empty finding.
        window->Filter("cmbMark")->setCurrentIndex(1);
        QCOMPARE(window->Message(), notBuilt);

        window->Work().SetWorkerHook({});
        QSignalSpy finished(window.get(), &BacktestWindow::updateFinished);
        window->UpdateNowButton()->click();
        QVERIFY(finished.wait(60000));
        QVERIFY2(window->Message().isEmpty(), qPrintable(window->Message()));
        QVERIFY(!window->UpdateNowButton()->isVisible());
        QVERIFY(window->Table()->rowCount() > 0);
        CompareTable(*window->Table(), lunavel::RunBacktest(data, window->Query()));
    }
}

void BacktestWindowTest::refusedDatabaseIsLeftAlone() {
    const fs::path data = Library(3);
    const fs::path db = lunavel::ResultsDatabasePath(data);
    const std::string junk = "not a database, but the user's own file\n";
    lunavel::WriteFileAtomic(db, junk);
    settings_ = {};
    MessageBoxes::setNextAnswer(QMessageBox::Ok);
    const auto window = Open(data);
    QVERIFY(window);
    QCOMPARE(MessageBoxes::pendingAnswers(), 0);
    QCOMPARE(MessageBoxes::lastIcon(), QMessageBox::Critical);
    QVERIFY(!MessageBoxes::lastText().isEmpty());
    QCOMPARE(window->Message(), MessageBoxes::lastText());
    QCOMPARE(lunavel::ReadFileBytes(db), junk);
    QCOMPARE(window->Table()->rowCount(), 0);
    QVERIFY(!window->findChild<QPushButton*>(QStringLiteral("btnSave"))->isEnabled());
    QCOMPARE(window->RateChart()->MessageShown(), window->Message());
}

void BacktestWindowTest::damagedDayIsListed() {
    const fs::path data = Library(10);
    const fs::path damaged = data / "Days";
    std::vector<fs::path> entries;
    for (const fs::directory_entry& e : fs::directory_iterator(damaged))
        entries.push_back(e.path());
    std::sort(entries.begin(), entries.end());
    QCOMPARE(entries.size(), std::size_t{10});
    const std::string key = entries[1].filename().string();
    fs::resize_file(entries[1] / "mol_uma.md2", 100);  // cut short after it was stored
    settings_ = {};
    MessageBoxes::setNextAnswer(QMessageBox::Ok);
    const auto window = Open(data);
    QVERIFY(window);
    QCOMPARE(MessageBoxes::pendingAnswers(), 0);
    QCOMPARE(MessageBoxes::lastIcon(), QMessageBox::Warning);
    QVERIFY2(MessageBoxes::lastText().contains(QString::fromStdString(key)),
             qPrintable(MessageBoxes::lastText()));
    // The other days are tested.
    QCOMPARE(window->DayCount(), 9);
    QVERIFY2(window->Table()->rowCount() > 0, qPrintable(window->Message()));
}

void BacktestWindowTest::emptyLibraryAndNoLaterDays() {
    struct Case {
        int days;
        QString starts;
    };
    const Case cases[] = {{0, QStringLiteral("検証する開催日がありません。")},
                          {1, QStringLiteral("この期間の出走馬の結果はまだ分かりません。")}};
    for (const Case& c : cases) {
        const fs::path data = Library(c.days);
        settings_ = {};
        const auto window = Open(data);
        QVERIFY(window);
        QVERIFY2(window->Message().startsWith(c.starts), qPrintable(window->Message()));
        QCOMPARE(window->Table()->rowCount(), 0);
        QVERIFY(!window->findChild<QPushButton*>(QStringLiteral("btnCopy"))->isEnabled());
        // Both pictures say something in words.
        const QImage image = window->ReturnChart()->grab().toImage();
        QVERIFY(!image.isNull());
        if (c.days == 0) {
            QCOMPARE(window->RateChart()->MessageShown(), window->Message());
        } else {
            QVERIFY(window->RateChart()->MessageShown().isEmpty());
            QVERIFY(window->Result().unknown > 0);
            QVERIFY(window->UnknownLine()->isVisible());
        }
    }
}

void BacktestWindowTest::openedFromTheToolsMenu() {
    lunavel::test::GuiSandbox sandbox;
    MainWindow& main = sandbox.StartWindow();
    auto* tools = main.findChild<QMenu*>(QStringLiteral("popTools"));
    QVERIFY(tools != nullptr);
    QAction* item = main.findChild<QAction*>(QStringLiteral("popBacktest"));
    QVERIFY(item != nullptr);
    QVERIFY(tools->actions().contains(item));
    QCOMPARE(item->text(), QStringLiteral("成績検証(&V)..."));
    // No other item of the menu uses its access key.
    QStringList keys;
    for (const QAction* action : tools->actions()) {
        const qsizetype amp = action->text().indexOf(QLatin1Char('&'));
        if (amp >= 0) keys << action->text().mid(amp + 1, 1).toUpper();
    }
    QCOMPARE(keys.count(QStringLiteral("V")), 1);
    QCOMPARE(keys.removeDuplicates(), 0);

    item->trigger();
    BacktestWindow* window = main.BacktestResultsWindow();
    QVERIFY(window != nullptr);
    QVERIFY(window->isVisible());
    QSignalSpy finished(window, &BacktestWindow::updateFinished);
    QVERIFY(finished.count() > 0 || finished.wait(60000));
    // The sandbox's data folder holds no stored day.
    QVERIFY(window->Message().startsWith(QStringLiteral("検証する開催日がありません。")));
    // A second trigger brings the same window forward.
    item->trigger();
    QCOMPARE(main.BacktestResultsWindow(), window);
    window->close();
}

QTEST_MAIN(BacktestWindowTest)
#include "backtest_window_test.moc"
