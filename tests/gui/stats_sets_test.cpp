// The statistics sets in the windows: the source chosen in the options dialog is kept across a
// restart, gives the shown race the set's points and says so in the status bar (a thin set named so),
// and falls back to 標準 with a message when its set is gone; the options dialog warns of a thin set;
// the 統計セット window refuses a bad name, asks before it replaces a set, and a Cancel leaves the set
// as it was; its 削除 asks first and refuses the set in use; the backtest with a built set moves its
// start to the days after the set only when the periods overlap, and says when they do.
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/analysis/course_stats.h"
#include "core/data/race_day.h"
#include "core/fileio.h"
#include "core/import/import_archive.h"
#include "core/results/backtest.h"
#include "core/results/results_db.h"
#include "core/results_view/backtest_table.h"
#include "core/session/race_session.h"
#include "core/settings/settings.h"
#include "core/statsets/stats_sets.h"
#include "gui/BackgroundWork.h"
#include "gui/BacktestWindow.h"
#include "gui/Dialogs.h"
#include "gui/MainWindow.h"
#include "gui/OptionsDialog.h"
#include "gui/StatsSetDialog.h"
#include "gui/StatsSourceBox.h"
#include "gui_test_support.h"

namespace fs = std::filesystem;
using lunavel::gui::MessageBoxes;
using lunavel::test::GuiSandbox;

class StatsSetsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void chosenSetGivesPointsAndIsKept();
    void buildWindowRefusesAsksAndCancels();
    void toolsMenuBuildsAndChoosesTheSet();
    void optionsWarnOfAThinSet();
    void removeAsksAndRefusesTheSetInUse();
    void backtestWithSetOffersTheDaysAfter();

private:
    // The first `days` days of the season imported into `data`, oldest first.
    bool ImportSeason(const fs::path& data, int days);
    fs::path Library(int days);

    QTemporaryDir dir_;
    std::vector<fs::path> archives_;
    int libraries_ = 0;
};

void StatsSetsTest::initTestCase() {
    QVERIFY(dir_.isValid());
    archives_ = lunavel::test::SmallSeasonArchives(fs::path(dir_.path().toStdString()) / "season",
                                                   LUNAVEL_PYTHON, LUNAVEL_SEASON_TOOL);
    QCOMPARE(archives_.size(), std::size_t{10});
}

bool StatsSetsTest::ImportSeason(const fs::path& data, int days) {
    fs::create_directories(data);
    for (int i = 0; i < days; ++i) {
        lunavel::RaceDay day;
        if (!lunavel::ImportArchive(archives_[static_cast<std::size_t>(i)], data, day).loaded) return false;
    }
    return true;
}

fs::path StatsSetsTest::Library(int days) {
    const fs::path data = fs::path(dir_.path().toStdString()) / ("data" + std::to_string(++libraries_));
    return ImportSeason(data, days) ? data : fs::path();
}

namespace {

// Win points of every runner of race r analysed with `folders`.
std::vector<double> WinPoints(const fs::path& data, int r, const std::vector<fs::path>& folders) {
    lunavel::RaceSession session(data);
    if (!session.LoadRaceDay()) return {};
    session.SetStatisticsFolders(folders);
    std::vector<double> points;
    for (const lunavel::TBachu& form : session.Analyse(r).RunnerForms)
        points.push_back(form.WinPoint);
    return points;
}

std::vector<double> ShownWinPoints(MainWindow& window) {
    std::vector<double> points;
    for (const lunavel::TBachu& form : window.Session().Shown().RunnerForms)
        points.push_back(form.WinPoint);
    return points;
}

// A summary.txt of a set with `cells` cells with a run, `cells30` of them of 30 runs or more.
void WriteSummary(const fs::path& set, int cells, int cells30) {
    lunavel::WriteFileAtomic(set / "summary.txt",
                             "from=20090607\r\nto=20090607\r\ndays=1\r\nruns=16\r\n"
                             "files=1\r\ncells=" +
                                 std::to_string(cells) + "\r\ncells30=" + std::to_string(cells30) + "\r\n");
}

// The bytes of every file of a folder, by name.
std::map<std::string, std::string> FolderBytes(const fs::path& folder) {
    std::map<std::string, std::string> bytes;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        bytes[e.path().filename().string()] = lunavel::ReadFileBytes(e.path());
    return bytes;
}

}  // namespace

void StatsSetsTest::chosenSetGivesPointsAndIsKept() {
    GuiSandbox sandbox;
    sandbox.ImportSampleDay();
    const fs::path data = sandbox.DataFolder();
    // The first race with points under the standard statistics, and its statistic file.
    lunavel::RaceSession probe(data);
    QVERIFY(probe.LoadRaceDay());
    int race = -1;
    for (int r = 0; r < probe.Day.RaceCount && race < 0; ++r)
        if (probe.Analyse(r).statsLoaded) race = r;
    QVERIFY(race >= 0);
    const lunavel::RaceAnalysis standard = probe.Analyse(race);
    lunavel::CourseTable win{}, ret{};
    const std::string fileName =
        lunavel::LoadCourseStats(lunavel::StatisticsFolders(data), standard.header.RaceCourse,
                                 standard.header.RaceSurface, standard.header.RaceDistance,
                                 standard.header.RaceCourseSide, standard.nigeCount, win, ret)
            .fileName;
    // The set "hand" holds that one file, with figures unlike the bundled ones (40 runs a cell).
    std::string text;
    for (int l = 0; l < 8; ++l) {
        for (int c = 0; c < 6; ++c) {
            const int w = (l % 4) * 4 + (c % 4);
            text += (c == 0 ? "" : ",") + std::to_string(w) + ".5," + std::to_string(20 - w) + ".0,40";
        }
        text += "\r\n";
    }
    const fs::path set = lunavel::StatsSetsFolder(data) / "hand";
    fs::create_directories(set);
    lunavel::WriteFileAtomic(set / fileName, lunavel::SwapNibbles(text));
    const std::vector<double> bundledPoints = WinPoints(data, race, lunavel::BundledStatisticsFolders());
    const std::vector<double> setPoints = WinPoints(data, race, {set});
    QVERIFY(!setPoints.empty());
    QVERIFY(setPoints != bundledPoints);

    {
        MainWindow& window = sandbox.StartWindow();
        QVERIFY(lunavel::test::WaitUntilIdle(window));
        window.ShowRace(race);
        QCOMPARE(window.StatsStatus()->text(), QStringLiteral("統計: 同梱"));
        QCOMPARE(ShownWinPoints(window), bundledPoints);

        // The options dialog offers the set on its own page; OK applies it.
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            QCOMPARE(dialog->findChild<QTabWidget*>(QStringLiteral("PageControl1"))->tabText(2),
                     QStringLiteral("統計の設定"));
            auto* box = dialog->findChild<StatsSourceBox*>(QStringLiteral("cmbStatsSource"));
            QVERIFY(box != nullptr);
            QCOMPARE(box->ChosenText(), std::string());
            QCOMPARE(box->count(), 3);  // 標準, the bundled set, "hand"
            box->setCurrentIndex(box->findData(QStringLiteral("set:hand")));
            dialog->findChild<QPushButton*>(QStringLiteral("spSkinButton1"))->click();
        });
        window.showOptions();
        QVERIFY(lunavel::test::WaitUntilIdle(window));
        QCOMPARE(lunavel::ReadTextSetting(sandbox.Settings(), "Statistics", "Source"),
                 std::string("set:hand"));
        QCOMPARE(window.Session().ShownRace(), race);
        QCOMPARE(ShownWinPoints(window), setPoints);
        QCOMPARE(window.StatsStatus()->text(), QStringLiteral("統計: セット hand"));
        // A race whose file the set lacks has no points, and says so.
        for (int r = 0; r < window.Session().Day.RaceCount; ++r) {
            window.ShowRace(r);
            if (window.Session().Shown().statsLoaded) continue;
            QCOMPARE(window.StatsStatus()->text(), QStringLiteral("統計: なし"));
            break;
        }
        window.ShowRace(race);
    }

    // A new start (the settings read afresh) uses the set again; its summary, written meanwhile,
    // says it is thin: the status says so too, and its tooltip why.
    sandbox.CloseWindow();
    WriteSummary(set, 12, 1);
    {
        MainWindow& window = sandbox.StartWindow();
        QVERIFY(lunavel::test::WaitUntilIdle(window));
        QCOMPARE(window.Session().ShownRace(), race);
        QCOMPARE(ShownWinPoints(window), setPoints);
        QCOMPARE(window.StatsStatus()->text(), QStringLiteral("統計: セット hand（薄いセット）"));
        const std::string warning = lunavel::ThinStatsSetWarning(lunavel::ReadStatsSetSummary(data, "hand"));
        QVERIFY(!warning.empty());
        QVERIFY(window.StatsStatus()->toolTip().contains(QString::fromStdString(warning)));
        // A race with no points from the set is not said to be thin.
        for (int r = 0; r < window.Session().Day.RaceCount; ++r) {
            window.ShowRace(r);
            if (window.Session().Shown().statsLoaded) continue;
            QCOMPARE(window.StatsStatus()->text(), QStringLiteral("統計: なし"));
            QVERIFY(!window.StatsStatus()->toolTip().contains(QString::fromStdString(warning)));
            break;
        }
        window.ShowRace(race);
    }

    // The set deleted by hand: the next start says so and uses the standard statistics.
    sandbox.CloseWindow();
    fs::remove_all(set);
    MessageBoxes::setNextAnswer(QMessageBox::Ok);
    {
        MainWindow& window = sandbox.StartWindow();
        QVERIFY(lunavel::test::WaitUntilIdle(window));
        QCOMPARE(MessageBoxes::pendingAnswers(), 0);
        QVERIFY2(MessageBoxes::lastText().contains(QStringLiteral("統計セット hand はありません")),
                 qPrintable(MessageBoxes::lastText()));
        QVERIFY(MessageBoxes::lastText().contains(QStringLiteral("標準の統計")));
        QCOMPARE(lunavel::ReadTextSetting(sandbox.Settings(), "Statistics", "Source"), std::string());
        QCOMPARE(window.Session().ShownRace(), race);
        QCOMPARE(ShownWinPoints(window), bundledPoints);
        QCOMPARE(window.StatsStatus()->text(), QStringLiteral("統計: 同梱"));
    }
}

void StatsSetsTest::buildWindowRefusesAsksAndCancels() {
    const fs::path data = Library(10);
    QVERIFY(!data.empty());
    lunavel::MemorySettingsStore settings;
    StatsSetDialog dialog(data, settings);
    QSignalSpy listed(&dialog, &StatsSetDialog::daysListed);
    dialog.show();
    QVERIFY(listed.wait(30000));
    // The whole library is offered.
    QCOMPARE(dialog.DayCount(), 10);
    QCOMPARE(dialog.FromEdit()->date(), QDate(2010, 1, 9));
    QCOMPARE(dialog.ToEdit()->date(), QDate(2010, 2, 7));
    QVERIFY(dialog.Sets().empty());

    // Refused names: the core's reason, and nothing built.
    for (const QString& name :
         {QString(), QStringLiteral("a/b"), QStringLiteral(".."), QStringLiteral("x\ty")}) {
        dialog.NameEdit()->setText(name);
        MessageBoxes::setNextAnswer(QMessageBox::Ok);
        dialog.BuildButton()->click();
        QCOMPARE(MessageBoxes::pendingAnswers(), 0);
        QCOMPARE(MessageBoxes::lastText().toStdString(),
                 lunavel::StatsSetNameProblem(name.trimmed().toStdString()));
        QVERIFY(!dialog.Work().Running());
    }
    QVERIFY(!fs::exists(lunavel::StatsSetsFolder(data)));

    // A build over the first half of the library: the summary shown is the set's.
    QSignalSpy finished(&dialog, &StatsSetDialog::buildFinished);
    dialog.NameEdit()->setText(QStringLiteral("S1"));
    dialog.ToEdit()->setDate(QDate(2010, 1, 17));
    dialog.BuildButton()->click();
    QVERIFY(finished.wait(60000));
    QVERIFY(dialog.Built());
    const lunavel::StatsSetSummary built = lunavel::ReadStatsSetSummary(data, "S1");
    QVERIFY(built.to <= "20100117");
    QCOMPARE(dialog.SummaryText()->toPlainText().toStdString(), lunavel::StatsSummaryText(built));
    QCOMPARE(dialog.Sets().size(), std::size_t{1});
    QCOMPARE(dialog.SetsTable()->item(0, 0)->text(), QStringLiteral("S1"));
    QCOMPARE(dialog.SourceBox()->findData(QStringLiteral("set:S1")), 2);
    const auto before = FolderBytes(lunavel::StatsSetFolder(data, "S1"));

    // The name exists: asked, いいえ by default; No builds nothing.
    dialog.ToEdit()->setDate(QDate(2010, 2, 7));
    MessageBoxes::setNextAnswer(QMessageBox::No);
    dialog.BuildButton()->click();
    QCOMPARE(MessageBoxes::pendingAnswers(), 0);
    QCOMPARE(MessageBoxes::lastIcon(), QMessageBox::Question);
    QCOMPARE(MessageBoxes::lastDefaultButton(), QMessageBox::No);
    QVERIFY(MessageBoxes::lastText().contains(QStringLiteral("S1")));
    QVERIFY(!dialog.Work().Running());
    QCOMPARE(FolderBytes(lunavel::StatsSetFolder(data, "S1")), before);

    // Yes, then Cancel while the days are read: the set stays as it was.
    std::atomic<bool> asked{false};
    dialog.Work().SetWorkerHook([&](int percent) {
        if (percent > 0 && !asked.exchange(true)) dialog.Work().Cancel();
    });
    MessageBoxes::setNextAnswer(QMessageBox::Yes);
    dialog.BuildButton()->click();
    QVERIFY(dialog.CancelButton()->isVisible());
    QVERIFY(finished.wait(60000));
    dialog.Work().SetWorkerHook({});
    QVERIFY(asked.load());
    QVERIFY2(dialog.StateLine()->text().contains(QStringLiteral("中止")),
             qPrintable(dialog.StateLine()->text()));
    QCOMPARE(FolderBytes(lunavel::StatsSetFolder(data, "S1")), before);
    QCOMPARE(lunavel::ListStatsSets(data).size(), std::size_t{1});  // nothing left aside either
    QCOMPARE(std::distance(fs::directory_iterator(lunavel::StatsSetsFolder(data)), fs::directory_iterator()),
             1);

    // Yes and no Cancel: replaced by the whole library.
    MessageBoxes::setNextAnswer(QMessageBox::Yes);
    dialog.BuildButton()->click();
    QVERIFY(finished.wait(60000));
    const lunavel::StatsSetSummary replaced = lunavel::ReadStatsSetSummary(data, "S1");
    lunavel::StatsSetSummary whole;
    lunavel::ComputeStatsFiles(data, {"20100109", "20100207"}, whole);
    whole.name = "S1";
    QVERIFY(whole.runs > built.runs);  // so the set was replaced, not kept
    QCOMPARE(lunavel::StatsSummaryText(replaced), lunavel::StatsSummaryText(whole));
    QCOMPARE(dialog.SummaryText()->toPlainText().toStdString(), lunavel::StatsSummaryText(replaced));
}

void StatsSetsTest::toolsMenuBuildsAndChoosesTheSet() {
    GuiSandbox sandbox;
    QVERIFY(ImportSeason(sandbox.DataFolder(), 10));
    MainWindow& window = sandbox.StartWindow();
    QVERIFY(lunavel::test::WaitUntilIdle(window));
    QVERIFY(window.Session().RaceShown());
    const QString before = window.StatsStatus()->text();
    QVERIFY2(before == QString::fromUtf8(window.Session().Shown().statsLoaded ? "統計: 同梱" : "統計: なし"),
             qPrintable(before));
    QAction* item = window.findChild<QAction*>(QStringLiteral("popStatsSets"));
    QVERIFY(item != nullptr);
    QVERIFY(item->isEnabled());

    // In the window: a set of the whole library built, then chosen as the statistics in use.
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* sets = qobject_cast<StatsSetDialog*>(QApplication::activeModalWidget());
        QVERIFY(sets != nullptr);
        seen = true;
        QSignalSpy listed(sets, &StatsSetDialog::daysListed);
        QVERIFY(listed.wait(30000));
        QSignalSpy finished(sets, &StatsSetDialog::buildFinished);
        sets->NameEdit()->setText(QStringLiteral("season"));
        sets->BuildButton()->click();
        QVERIFY(finished.wait(60000));
        StatsSourceBox* box = sets->SourceBox();
        box->setFocus();
        // Down from 標準 passes the bundled set to "season".
        QTest::keyClick(box, Qt::Key_Down);
        QTest::keyClick(box, Qt::Key_Down);
        QCOMPARE(box->ChosenText(), std::string("set:season"));
        sets->CloseButton()->click();
    });
    item->trigger();
    QVERIFY(seen);
    QVERIFY(lunavel::test::WaitUntilIdle(window));
    QCOMPARE(lunavel::ReadTextSetting(sandbox.Settings(), "Statistics", "Source"), std::string("set:season"));
    const int race = window.Session().ShownRace();
    QCOMPARE(ShownWinPoints(window), WinPoints(sandbox.DataFolder(), race,
                                               {lunavel::StatsSetFolder(sandbox.DataFolder(), "season")}));
    // A set of ten small days is thin, and the status says so with the points it gives.
    const bool thin = lunavel::IsThinStatsSet(lunavel::ReadStatsSetSummary(sandbox.DataFolder(), "season"));
    QCOMPARE(window.StatsStatus()->text(),
             QString::fromStdString(!window.Session().Shown().statsLoaded ? "統計: なし"
                                    : thin ? "統計: セット season（薄いセット）"
                                           : "統計: セット season"));
}

void StatsSetsTest::optionsWarnOfAThinSet() {
    const fs::path data = fs::path(dir_.path().toStdString()) / "thin-options";
    const fs::path sets = lunavel::StatsSetsFolder(data);
    fs::create_directories(sets / "unread");
    for (const char* name : {"thin", "full"})
        fs::create_directories(sets / name);
    WriteSummary(sets / "thin", 978, 34);
    WriteSummary(sets / "full", 100, 10);
    const std::string warning = lunavel::ThinStatsSetWarning(lunavel::ReadStatsSetSummary(data, "thin"));
    QVERIFY(warning.find("34 / 978（3.5%）") != std::string::npos);

    OptionValues current;
    current.statsSource = "set:thin";
    OptionsDialog dialog(current, data, nullptr);
    dialog.show();
    dialog.findChild<QTabWidget*>(QStringLiteral("PageControl1"))->setCurrentIndex(2);
    auto* box = dialog.findChild<StatsSourceBox*>(QStringLiteral("cmbStatsSource"));
    auto* line = dialog.findChild<QLabel*>(QStringLiteral("lblStatsThin"));
    QVERIFY(box != nullptr && line != nullptr);
    // The thin set's item says so and carries the warning; the others do not.
    const int thinItem = box->findData(QStringLiteral("set:thin"));
    QVERIFY(box->itemText(thinItem).contains(QStringLiteral("薄いセット")));
    QCOMPARE(box->itemData(thinItem, Qt::ToolTipRole).toString().toStdString(), warning);
    QCOMPARE(box->currentIndex(), thinItem);
    QVERIFY(line->isVisible());
    QCOMPARE(line->text().toStdString(), warning);
    QVERIFY(line->height() >= line->heightForWidth(line->width()));

    // A set that is not thin, or whose summary cannot be read, and the standard: no warning.
    for (const char* source : {"set:full", "set:unread", ""}) {
        box->setCurrentIndex(box->findData(QString::fromUtf8(source)));
        QVERIFY2(!box->itemText(box->currentIndex()).contains(QStringLiteral("薄いセット")), source);
        QVERIFY2(line->isHidden(), source);
    }
    // Back to the thin set: the line shows again, whole.
    box->setCurrentIndex(thinItem);
    QVERIFY(line->isVisible());
    QCOMPARE(line->text().toStdString(), warning);
    dialog.layout()->activate();
    QVERIFY(line->height() >= line->heightForWidth(line->width()));
    dialog.reject();
}

void StatsSetsTest::removeAsksAndRefusesTheSetInUse() {
    const fs::path data = fs::path(dir_.path().toStdString()) / "remove";
    const fs::path sets = lunavel::StatsSetsFolder(data);
    for (const char* name : {"A", "inUse"}) {
        fs::create_directories(sets / name);
        WriteSummary(sets / name, 100, 50);
    }
    lunavel::MemorySettingsStore settings;
    settings.Write("Statistics", "Source", "set:inUse");
    StatsSetDialog dialog(data, settings);
    QSignalSpy listed(&dialog, &StatsSetDialog::daysListed);
    dialog.show();
    QVERIFY(listed.wait(30000));
    // The set in use is chosen in the list when the window opens.
    QCOMPARE(dialog.Sets().size(), std::size_t{2});
    QCOMPARE(dialog.SetsTable()->selectedItems().first()->text(), QStringLiteral("inUse"));
    QVERIFY(dialog.RemoveButton()->isEnabled());

    // The set in use: refused with the reason, before any question.
    MessageBoxes::setNextAnswer(QMessageBox::Ok);
    dialog.RemoveButton()->click();
    QCOMPARE(MessageBoxes::pendingAnswers(), 0);
    QCOMPARE(MessageBoxes::lastIcon(), QMessageBox::Warning);
    QCOMPARE(MessageBoxes::lastText().toStdString(), lunavel::StatsSetInUseProblem("inUse", settings));
    QVERIFY(!dialog.Work().Running());
    QVERIFY(fs::exists(sets / "inUse" / "summary.txt"));

    // Another set: asked, いいえ by default; No removes nothing.
    dialog.SetsTable()->selectRow(0);
    QCOMPARE(dialog.SetsTable()->selectedItems().first()->text(), QStringLiteral("A"));
    MessageBoxes::setNextAnswer(QMessageBox::No);
    dialog.RemoveButton()->click();
    QCOMPARE(MessageBoxes::pendingAnswers(), 0);
    QCOMPARE(MessageBoxes::lastIcon(), QMessageBox::Question);
    QCOMPARE(MessageBoxes::lastDefaultButton(), QMessageBox::No);
    QVERIFY(MessageBoxes::lastText().contains(QStringLiteral("統計セット A を削除しますか")));
    QVERIFY(!dialog.Work().Running());
    QVERIFY(fs::exists(sets / "A" / "summary.txt"));

    // Yes: removed on the worker, and gone from the list and the choice of the statistics.
    QSignalSpy removed(&dialog, &StatsSetDialog::removeFinished);
    MessageBoxes::setNextAnswer(QMessageBox::Yes);
    dialog.RemoveButton()->click();
    QVERIFY(removed.count() == 1 || removed.wait(30000));
    QVERIFY(!fs::exists(sets / "A"));
    QCOMPARE(dialog.Sets().size(), std::size_t{1});
    QCOMPARE(dialog.Sets().front().name, std::string("inUse"));
    QCOMPARE(dialog.SourceBox()->findData(QStringLiteral("set:A")), -1);
    QVERIFY(dialog.StateLine()->text().contains(QStringLiteral("削除しました")));
    // Nothing chosen in the list now: nothing to remove.
    QVERIFY(dialog.SetsTable()->selectedItems().isEmpty());
    QVERIFY(!dialog.RemoveButton()->isEnabled());
    // Nothing was left aside.
    std::vector<std::string> entries;
    for (const fs::directory_entry& e : fs::directory_iterator(sets))
        entries.push_back(e.path().filename().string());
    QCOMPARE(entries, std::vector<std::string>{"inUse"});
}

void StatsSetsTest::backtestWithSetOffersTheDaysAfter() {
    const fs::path data = Library(10);
    QVERIFY(!data.empty());
    lunavel::UpdateResults(data);
    const auto set = lunavel::BuildStatsSet(data, "S1", {"", "20100124"}, false);
    QVERIFY(set.has_value());
    lunavel::MemorySettingsStore settings;
    BacktestWindow window(data, settings);
    QSignalSpy updated(&window, &BacktestWindow::updateFinished);
    window.show();
    QVERIFY(updated.wait(60000));
    QCOMPARE(window.Query().from, std::string("20100109"));
    QVERIFY(window.OverlapLine()->isHidden());

    // Choosing the set: the period starts the day after its own, and no overlap is said.
    QSignalSpy analysed(&window, &BacktestWindow::analysisFinished);
    const int index = window.SourceBox()->findData(QStringLiteral("set:S1"));
    QVERIFY(index > 0);
    window.SourceBox()->setCurrentIndex(index);
    QVERIFY(analysed.wait(60000));
    QCOMPARE(window.Query().from, lunavel::DayAfterStatsSet(*set));
    QCOMPARE(window.Query().to, std::string("20100207"));
    QVERIFY(window.OverlapLine()->isHidden());
    std::vector<std::string> skipped;
    const auto expected = lunavel::RunBacktestWithStats(data, window.Query(), window.Source(), skipped);
    QVERIFY(expected.has_value());
    QCOMPARE(window.Result().groups.size(), expected->groups.size());
    for (std::size_t g = 0; g < expected->groups.size(); ++g)
        for (int c = 0; c < lunavel::kBacktestColumns; ++c)
            QCOMPARE(window.Table()->item(static_cast<int>(g), c)->text().toStdString(),
                     lunavel::BacktestCellText(expected->groups[g], static_cast<lunavel::BacktestColumn>(c)));

    // A period back into the set's own days is said to overlap it.
    window.FromEdit()->setDate(QDate(2010, 1, 16));
    QVERIFY(analysed.wait(60000));
    QVERIFY(!window.OverlapLine()->isHidden());
    QCOMPARE(window.OverlapLine()->text().toStdString(), lunavel::StatsOverlapNotice(window.Query(), *set));

    // A Cancel of the analysis shows no figures and says so.
    std::atomic<bool> asked{false};
    window.Work().SetWorkerHook([&](int percent) {
        if (percent > 0 && !asked.exchange(true)) window.Work().Cancel();
    });
    window.Filter("cmbMark")->setCurrentIndex(1);
    QVERIFY(analysed.wait(60000));
    window.Work().SetWorkerHook({});
    QVERIFY(asked.load());
    QVERIFY(window.Result().groups.empty());
    QVERIFY(window.Message().contains(QStringLiteral("中止")));

    // Back to the stored analysis: the plain backtest, at once.
    window.SourceBox()->setCurrentIndex(0);
    QVERIFY(!window.Work().Running());
    QVERIFY(window.OverlapLine()->isHidden());
    QCOMPARE(window.Result().groups.size(), lunavel::RunBacktest(data, window.Query()).groups.size());

    // The set chosen when the window closes is the source of the next opening, with the period kept.
    window.SourceBox()->setCurrentIndex(index);
    QVERIFY(analysed.wait(60000));
    window.FromEdit()->setDate(QDate(2010, 1, 16));
    QVERIFY(analysed.wait(60000));
    const std::string from = window.Query().from;
    QCOMPARE(from, std::string("20100116"));
    window.close();
    {
        BacktestWindow again(data, settings);
        QSignalSpy againAnalysed(&again, &BacktestWindow::analysisFinished);
        again.show();
        QVERIFY(againAnalysed.wait(60000));
        QCOMPARE(again.Source().kind, lunavel::StatsSource::Kind::Built);
        QCOMPARE(again.Source().name, std::string("S1"));
        QCOMPARE(again.Query().from, from);
        QVERIFY(!again.OverlapLine()->isHidden());
        again.close();
    }
    // Without a kept period the set's days after are offered, as when it is chosen.
    settings.Write("frmBacktest", "From", "");
    BacktestWindow third(data, settings);
    QSignalSpy thirdAnalysed(&third, &BacktestWindow::analysisFinished);
    third.show();
    QVERIFY(thirdAnalysed.wait(60000));
    QCOMPARE(third.Query().from, lunavel::DayAfterStatsSet(*set));
    QVERIFY(third.OverlapLine()->isHidden());

    // A start the user put past the set stays when the set is chosen again.
    third.SourceBox()->setCurrentIndex(0);
    third.FromEdit()->setDate(QDate(2010, 1, 31));
    QVERIFY(!third.Work().Running());
    third.SourceBox()->setCurrentIndex(index);
    QVERIFY(thirdAnalysed.wait(60000));
    QCOMPARE(third.Query().from, std::string("20100131"));
    QVERIFY(third.OverlapLine()->isHidden());
    third.close();
}

QTEST_MAIN(StatsSetsTest)
#include "stats_sets_test.moc"
