// The export commands of the main window on the offscreen platform: the buy file of the shown race,
// the walks over the whole day (index file, batch buy file, newsletter pages) with their progress
// window and abort button, the overwrite question, and errors that leave the window usable.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/export/buy_file.h"
#include "core/export/day_walk.h"
#include "core/session/race_session.h"
#include "core/text/cp932.h"
#include "gui/BetWindow.h"
#include "gui/Dialogs.h"
#include "gui/ImageButton.h"
#include "gui/MainWindow.h"
#include "gui/ProgressWindow.h"
#include "gui_test_support.h"

using lunavel::gui::FileDialogs;
using lunavel::gui::MessageBoxes;
using lunavel::test::GuiSandbox;

namespace {

constexpr int kSampleRaces = 24;
const QString kReplaceQuestion = QStringLiteral("同名のファイルが存在します。上書きしてもよろしいですか？");

// The lines of an export file decoded from CP932. `crlf` tells whether every line, the last
// included, ends in CR LF and no bare LF or CR is left.
std::vector<std::string> ExportLines(const QString& path, bool* crlf) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *crlf = false;
        return {};
    }
    const QByteArray bytes = file.readAll();
    *crlf = bytes.isEmpty() || bytes.endsWith("\r\n");
    std::vector<std::string> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf("\r\n", start);
        const qsizetype stop = end < 0 ? bytes.size() : end;
        const QByteArray line = bytes.mid(start, stop - start);
        if (line.contains('\n') || line.contains('\r')) *crlf = false;
        lines.push_back(
            lunavel::DecodeCp932(std::string_view(line.constData(), static_cast<std::size_t>(line.size()))));
        start = stop + 2;
    }
    return lines;
}

QString FileText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    return QString::fromStdString(
        lunavel::DecodeCp932(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
}

// A day loaded and shown, optionally in developer mode, the window active so its keys work.
MainWindow& StartDay(GuiSandbox& sandbox, bool developer = false) {
    if (developer)
        QSettings(sandbox.DeveloperIniPath(), QSettings::IniFormat).setValue("Option/DeveloperMode", "1");
    sandbox.ImportSampleDay();
    MainWindow& window = sandbox.StartWindow();
    window.activateWindow();
    return window;
}

// Marks the last file dialog, so a test can tell whether a command asked for a file at all.
void MarkDialogs() {
    FileDialogs::setNextFileName(QString());
    FileDialogs::getOpenFileName(nullptr, QStringLiteral("mark"), QString(), QString());
}

// Watches an export walk from the moment its progress window shows: what was on screen then and
// every gauge value. When `holdAt` is set, the walk is held once it reports that share and `action`
// (by default a click on the abort button) runs meanwhile, so it comes between two known races.
class WalkWatch : public QObject {
public:
    WalkWatch(MainWindow& window, int holdAt = -1, std::function<void()> action = {})
        : window_(window), action_(std::move(action)) {
        qApp->installEventFilter(this);
        if (holdAt < 0) return;
        hold_ = std::make_unique<lunavel::test::WorkerHold>(window, holdAt, [this] {
            commandsDuringWalk = window_.findChild<QAction*>(QStringLiteral("D1"))->isEnabled();
            if (action_) {
                action_();
            } else {
                QTest::mouseClick(window_.WalkProgressWindow()->AbortButton(), Qt::LeftButton);
            }
        });
    }
    ~WalkWatch() override { qApp->removeEventFilter(this); }

    bool held() const { return hold_ && hold_->Held(); }

    bool started = false;
    bool mainVisible = true;
    bool betVisible = true;
    bool commandsDuringWalk = true;
    int gaugeAtStart = -1;
    std::vector<int> gauge;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* progress = qobject_cast<ProgressWindow*>(watched);
        if (progress == nullptr || event->type() != QEvent::Show || started) return false;
        started = true;
        mainVisible = window_.isVisible();
        betVisible = window_.BetDetailsWindow()->isVisible();
        gaugeAtStart = progress->Gauge()->value();
        connect(progress->Gauge(), &QProgressBar::valueChanged, this,
                [this](int value) { gauge.push_back(value); });
        return false;
    }

private:
    MainWindow& window_;
    std::function<void()> action_;
    std::unique_ptr<lunavel::test::WorkerHold> hold_;
};

int RunnersOfRaces(const lunavel::RaceDay& day, int races) {
    int runners = 0;
    for (int r = 0; r < races; ++r)
        runners += day.RunnerCountOf(r);
    return runners;
}

}  // namespace

class ExportCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void progressWindow();
    void buyFileOfShownRace();
    void overwriteQuestion();
    void indexFileWalksEveryRace();
    void abortKeepsTheRacesDone();
    void secondStartDuringAWalkIsIgnored();
    void closingDuringAWalkEndsItCleanly();
    void batchBuyFileOnlyInDeveloperMode();
    void htmlPagesInEveryMode();
    void errorsLeaveTheWindowUsable();
    void nothingToExportWithoutADay();
    void confirmationsNameWhatWasWritten();
    void newsletterAsksBeforeReplacingPages();
};

void ExportCommandsTest::progressWindow() {
    QWidget main;
    main.showMinimized();
    bool abort = false;
    auto* progress = new ProgressWindow(&main);
    connect(progress, &ProgressWindow::abortRequested, [&abort] { abort = true; });
    QPointer<ProgressWindow> alive(progress);
    progress->show();

    QCOMPARE(progress->windowTitle(), QStringLiteral("ルナヴェル"));
    QCOMPARE(progress->Message()->text(), QStringLiteral("一括処理中です。しばらくお待ちください..."));
    QCOMPARE(progress->AbortButton()->text(), QStringLiteral("中止する(&A)"));
    QCOMPARE(progress->Gauge()->minimum(), 0);
    QCOMPARE(progress->Gauge()->maximum(), 100);
    QCOMPARE(progress->Gauge()->value(), 0);
    QVERIFY(!progress->Gauge()->isTextVisible());
    const Qt::WindowFlags flags = progress->windowFlags();
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!progress->isModal());
    const QPoint centre = progress->screen()->availableGeometry().center();
    // Within the width of the window frame, which the window system adds around it.
    QVERIFY((progress->frameGeometry().center() - centre).manhattanLength() <= 8);

    QTest::mouseClick(progress->AbortButton(), Qt::LeftButton);
    QVERIFY(abort);

    // Closing it frees it and brings the main window back in its normal state.
    progress->close();
    QVERIFY(main.isVisible());
    QVERIFY(!main.isMinimized());
    QTRY_VERIFY(alive.isNull());
}

void ExportCommandsTest::buyFileOfShownRace() {
    GuiSandbox sandbox;
    MainWindow& window = StartDay(sandbox);
    lunavel::RaceSession& session = window.Session();

    struct Case {
        int race;
        const char* number;
        char lastKind;
    };
    for (const Case& c : {Case{0, "01", '6'}, Case{10, "11", '7'}}) {
        window.ShowRace(c.race);
        QCOMPARE(session.ShownRace(), c.race);
        QVERIFY(session.Shown().MarkedHorses[0] != 0);
        // A chosen name without its suffix gets ".kmi", as the dialog does.
        const QString chosen = sandbox.Path(QStringLiteral("race%1").arg(c.race));
        FileDialogs::setNextFileName(chosen);
        if (c.race == 0) {
            window.findChild<QAction*>(QStringLiteral("QXG1"))->trigger();
        } else {
            QVERIFY(QTest::qWaitForWindowActive(&window));
            QTest::keyClick(&window, Qt::Key_G, Qt::ControlModifier);
        }
        // The second time the dialog starts in the folder the first file went to.
        QCOMPARE(FileDialogs::lastProposed(),
                 c.race == 0 ? QStringLiteral("kaime.kmi") : sandbox.Path(QStringLiteral("kaime.kmi")));
        QCOMPARE(FileDialogs::lastFilter(), QStringLiteral("ミルダQXシリーズ 買い目ファイル(*.kmi)"));
        QVERIFY(FileDialogs::lastOptions().testFlag(QFileDialog::DontConfirmOverwrite));

        bool crlf = false;
        const std::vector<std::string> lines = ExportLines(chosen + QStringLiteral(".kmi"), &crlf);
        QVERIFY(crlf);
        const std::size_t last = c.lastKind == '6' ? 16 : session.Shown().tickets.TrifectaTickets.size();
        if (c.lastKind == '7') QVERIFY(last == 40 || last == 60);
        QCOMPARE(lines.size(), 9 + 10 + last);
        const std::string prefix = std::string("0420090607") + c.number;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            QCOMPARE(line.size(), std::size_t{19});
            QCOMPARE(line.substr(0, 12), prefix);
            const char kind = i < 9 ? '3' : i < 19 ? '5' : c.lastKind;
            QCOMPARE(line[12], kind);
            QVERIFY(line.find_first_not_of("0123456789") == std::string::npos);
        }
        // The first 馬連 ticket is ◎ with ○.
        QCOMPARE(lines[0].substr(13), session.Shown().tickets.QuinellaTickets[0]);
    }
}

void ExportCommandsTest::overwriteQuestion() {
    GuiSandbox sandbox;
    MainWindow& window = StartDay(sandbox);
    const QString path = sandbox.Path(QStringLiteral("kaime.kmi"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old\r\n");
    }

    FileDialogs::setNextFileName(path);
    MessageBoxes::setNextAnswer(QMessageBox::Cancel);
    window.exportBuyFile();
    QCOMPARE(MessageBoxes::lastText(),
             QDir::toNativeSeparators(path) + QStringLiteral("\n\n") + kReplaceQuestion);
    QCOMPARE(MessageBoxes::lastIcon(), QMessageBox::Question);
    bool crlf = false;
    QCOMPARE(ExportLines(path, &crlf), std::vector<std::string>{"old"});

    FileDialogs::setNextFileName(path);
    MessageBoxes::setNextAnswer(QMessageBox::Yes);
    window.exportBuyFile();
    QCOMPARE(MessageBoxes::lastText(),
             QDir::toNativeSeparators(path) + QStringLiteral("\n\n") + kReplaceQuestion);
    QCOMPARE(ExportLines(path, &crlf).size(), std::size_t{9 + 10 + 16});
    QVERIFY(crlf);
}

void ExportCommandsTest::indexFileWalksEveryRace() {
    GuiSandbox sandbox;
    MainWindow& window = StartDay(sandbox);
    lunavel::RaceSession& session = window.Session();
    window.ShowRace(3);
    window.showBetWindow();
    QVERIFY(window.BetDetailsWindow()->isVisible());
    auto* title = window.findChild<QLabel*>(QStringLiteral("lblTitle1"));
    const QString titleBefore = title->text();

    const QString path = sandbox.Path(QStringLiteral("day.idx"));
    FileDialogs::setNextFileName(path);
    WalkWatch watch(window);
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_I, Qt::ControlModifier);
    QVERIFY(lunavel::test::WaitUntilIdle(window));

    QCOMPARE(FileDialogs::lastProposed(), QStringLiteral("lv090607.idx"));
    QCOMPARE(FileDialogs::lastFilter(), QStringLiteral("外部指数ファイル(*.idx)"));
    QVERIFY(FileDialogs::lastOptions().testFlag(QFileDialog::DontConfirmOverwrite));

    // While the races were walked only the progress window showed.
    QVERIFY(watch.started);
    QVERIFY(!watch.mainVisible);
    QVERIFY(!watch.betVisible);
    QCOMPARE(watch.gaugeAtStart, 0);
    QVERIFY(!watch.gauge.empty());
    QCOMPARE(watch.gauge.back(), 100);
    QVERIFY(std::is_sorted(watch.gauge.begin(), watch.gauge.end()));

    bool crlf = false;
    const std::vector<std::string> lines = ExportLines(path, &crlf);
    QVERIFY(crlf);
    QCOMPARE(lines.size(), std::size_t(1 + RunnersOfRaces(session.Day, kSampleRaces)));
    QCOMPARE(lines[0], std::string("展開Ｐ"));
    QCOMPARE(lines[1].substr(0, 17), std::string("04,20090607,01,1,"));
    QVERIFY(lines.back().starts_with("01,20090607,12,"));

    // Everything comes back as it was: the race, the window, the bet window on that race.
    QVERIFY(window.isVisible());
    QVERIFY(!window.isMinimized());
    QCOMPARE(session.Day.CurrentRace, 3);
    QCOMPARE(session.ShownRace(), 3);
    QCOMPARE(title->text(), titleBefore);
    QVERIFY(window.BetDetailsWindow()->isVisible());
    QCOMPARE(window.BetDetailsWindow()->statusText(), QString::fromStdString(session.Day.Races[3].RaceLabel));
    QVERIFY(window.WalkProgressWindow() == nullptr);
}

void ExportCommandsTest::abortKeepsTheRacesDone() {
    GuiSandbox sandbox;
    MainWindow& window = StartDay(sandbox);
    lunavel::RaceSession& session = window.Session();
    window.ShowRace(7);

    const QString path = sandbox.Path(QStringLiteral("day.idx"));
    FileDialogs::setNextFileName(path);
    // The walk is held once race 5 is done; the click is heard before race 6.
    WalkWatch watch(window, lunavel::BatchPercent(5, kSampleRaces));
    window.exportIndexFile();
    // The walk runs on the worker: the command has returned before it ended.
    QVERIFY(window.Busy());
    QVERIFY(!QFile::exists(path));
    QVERIFY(lunavel::test::WaitUntilIdle(window));

    QVERIFY(watch.held());
    // Nothing could load another day meanwhile; afterwards everything can again.
    QVERIFY(!watch.commandsDuringWalk);
    for (const char* name : {"D1", "D2", "N5", "mnuDays", "QX4I1"})
        QVERIFY2(window.findChild<QAction*>(QString::fromLatin1(name))->isEnabled(), name);
    QVERIFY(window.Button(1)->isEnabled());
    QVERIFY(watch.started);
    QVERIFY(!watch.gauge.empty());
    QVERIFY(watch.gauge.back() < 100);
    bool crlf = false;
    const std::vector<std::string> lines = ExportLines(path, &crlf);
    QVERIFY(crlf);
    QCOMPARE(lines.size(), std::size_t(1 + RunnersOfRaces(session.Day, 5)));
    QVERIFY(lines.back().starts_with("04,20090607,05,"));
    QVERIFY(window.isVisible());
    QCOMPARE(session.Day.CurrentRace, 7);
    QCOMPARE(session.ShownRace(), 7);
    QVERIFY(window.WalkAborted());

    // The next export starts afresh.
    FileDialogs::setNextFileName(path);
    MessageBoxes::setNextAnswer(QMessageBox::Yes);
    window.exportIndexFile();
    QVERIFY(lunavel::test::WaitUntilIdle(window));
    QCOMPARE(ExportLines(path, &crlf).size(), std::size_t(1 + RunnersOfRaces(session.Day, kSampleRaces)));
}

void ExportCommandsTest::secondStartDuringAWalkIsIgnored() {
    GuiSandbox sandbox;
    MainWindow& window = StartDay(sandbox);
    lunavel::RaceSession& session = window.Session();
    const QString path = sandbox.Path(QStringLiteral("day.idx"));
    FileDialogs::setNextFileName(path);
    // Another start hands over an archive in the middle of the walk: neither the window nor an
    // import may come between the races.
    bool shownDuringWalk = true;
    WalkWatch watch(window, lunavel::BatchPercent(3, kSampleRaces), [&] {
        window.ActivateFromOtherInstance(sandbox.Path(QStringLiteral("missing.lzh")));
        shownDuringWalk = window.isVisible();
    });
    // The handed-over archive is tried after the walk, and its absence told then.
    MessageBoxes::setNextAnswer(QMessageBox::Ok);
    window.exportIndexFile();
    QVERIFY(lunavel::test::WaitUntilIdle(window));
    QVERIFY(MessageBoxes::lastText().contains(QStringLiteral("missing.lzh")));

    QVERIFY(watch.held());
    QVERIFY(watch.started);
    QVERIFY(!shownDuringWalk);
    QCOMPARE(watch.gauge.back(), 100);
    bool crlf = false;
    QCOMPARE(ExportLines(path, &crlf).size(), std::size_t(1 + RunnersOfRaces(session.Day, kSampleRaces)));
    QVERIFY(window.isVisible());
}

void ExportCommandsTest::closingDuringAWalkEndsItCleanly() {
    GuiSandbox sandbox;
    MainWindow& window = StartDay(sandbox);
    const lunavel::RaceDay day = window.Session().Day;
    const QString path = sandbox.Path(QStringLiteral("day.idx"));
    FileDialogs::setNextFileName(path);
    // The program ends in the middle of the walk: it waits for the walk, which stops before its
    // next race and keeps the races done, whole, as an abort does.
    bool progressShown = true;
    WalkWatch watch(window, lunavel::BatchPercent(3, kSampleRaces), [&] {
        window.close();
        progressShown = window.WalkProgressWindow() != nullptr && window.WalkProgressWindow()->isVisible();
    });
    window.exportIndexFile();
    QVERIFY(lunavel::test::WaitUntilIdle(window));

    QVERIFY(watch.held());
    QVERIFY(!progressShown);
    QVERIFY(!window.isVisible());
    bool crlf = false;
    const std::vector<std::string> lines = ExportLines(path, &crlf);
    QVERIFY(crlf);
    QCOMPARE(lines.size(), std::size_t(1 + RunnersOfRaces(day, 3)));
}

void ExportCommandsTest::batchBuyFileOnlyInDeveloperMode() {
    for (const bool developer : {false, true}) {
        GuiSandbox sandbox;
        MainWindow& window = StartDay(sandbox, developer);
        window.ShowRace(2);
        const QString path = sandbox.Path(QStringLiteral("zentrix.kmi"));
        MarkDialogs();
        FileDialogs::setNextFileName(path);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
        QVERIFY(lunavel::test::WaitUntilIdle(window));
        if (!developer) {
            // Nothing asked, nothing written; the pending answer is taken by the next dialog.
            QVERIFY(!QFile::exists(path));
            QCOMPARE(FileDialogs::lastCaption(), QStringLiteral("mark"));
            QCOMPARE(FileDialogs::getOpenFileName(nullptr, QString(), QString(), QString()), path);
            continue;
        }
        QCOMPARE(FileDialogs::lastProposed(), QStringLiteral("lv090607.kmi"));
        QCOMPARE(FileDialogs::lastFilter(), QStringLiteral("買い目一括ファイル(*.kmi)"));

        // The lines of the whole day, as a walk of its own over the same data gives them.
        lunavel::RaceSession other(sandbox.DataFolder());
        QVERIFY(other.LoadRaceDay());
        const std::vector<std::string> expected =
            lunavel::BatchBuyFileLines(other.Day, [&](int r) { return other.Analyse(r); }, {});
        bool crlf = false;
        const std::vector<std::string> lines = ExportLines(path, &crlf);
        QVERIFY(crlf);
        QCOMPARE(lines, expected);
        QVERIFY(lines.front().starts_with("'rank="));
        QVERIFY(window.isVisible());
        QCOMPARE(window.Session().Day.CurrentRace, 2);
    }
}

void ExportCommandsTest::htmlPagesInEveryMode() {
    GuiSandbox sandbox;
    MainWindow& window = StartDay(sandbox);
    QVERIFY(!window.DeveloperMode());
    lunavel::RaceSession& session = window.Session();
    window.ShowRace(5);
    const QString folder = sandbox.Path(QStringLiteral("pages"));
    QVERIFY(QDir().mkpath(folder));

    // Cancelling the folder browser writes nothing.
    FileDialogs::setNextFileName(QString());
    window.exportNewsletter();
    QCOMPARE(FileDialogs::lastCaption(), QStringLiteral("HTMLの出力先フォルダを選択してください"));
    QVERIFY(QDir(folder).isEmpty());

    FileDialogs::setNextFileName(folder);
    WalkWatch watch(window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_H, Qt::ControlModifier);
    QVERIFY(lunavel::test::WaitUntilIdle(window));
    QVERIFY(watch.started);
    QCOMPARE(QDir(folder).entryList(QDir::Files),
             QStringList({QStringLiteral("lvm090607_a.html"), QStringLiteral("lvm090607_b.html")}));
    const QString pageA = FileText(QDir(folder).filePath(QStringLiteral("lvm090607_a.html")));
    const QString pageB = FileText(QDir(folder).filePath(QStringLiteral("lvm090607_b.html")));
    QVERIFY(pageA.startsWith(QStringLiteral("<HTML>\r\n")));
    QVERIFY(pageA.contains(QStringLiteral("<TITLE>ルナヴェル メルマガサービス</TITLE>")));
    QVERIFY(pageA.contains(QStringLiteral("<a HREF=\"#a12\">")));
    QVERIFY(pageA.contains(QStringLiteral("bgcolor=\"#666633\"")));
    QVERIFY(pageB.contains(QStringLiteral("<a HREF=\"#b12\">")));
    QVERIFY(pageB.contains(QStringLiteral("bgcolor=\"#660000\"")));
    QVERIFY(pageB.endsWith(QStringLiteral("</BODY>\r\n</HTML>\r\n\r\n")));

    QVERIFY(window.isVisible());
    QCOMPARE(session.Day.CurrentRace, 5);
}

void ExportCommandsTest::errorsLeaveTheWindowUsable() {
    GuiSandbox sandbox;
    MainWindow& window = StartDay(sandbox);
    lunavel::RaceSession& session = window.Session();
    window.ShowRace(4);

    // A folder where page a should go: the walk runs, writing the page fails.
    const QString folder = sandbox.Path(QStringLiteral("pages"));
    QVERIFY(QDir().mkpath(QDir(folder).filePath(QStringLiteral("lvm090607_a.html"))));
    FileDialogs::setNextFileName(folder);
    // Replacing is agreed to; the error's box follows.
    MessageBoxes::setNextAnswers({QMessageBox::Yes, QMessageBox::Ok});
    window.exportNewsletter();
    QVERIFY(lunavel::test::WaitUntilIdle(window));
    QCOMPARE(MessageBoxes::lastIcon(), QMessageBox::Critical);
    QVERIFY(window.isVisible());
    QVERIFY(window.WalkProgressWindow() == nullptr);
    QCOMPARE(session.Day.CurrentRace, 4);

    // An index file in a folder that does not exist.
    FileDialogs::setNextFileName(sandbox.Path(QStringLiteral("missing/day.idx")));
    MessageBoxes::setNextAnswer(QMessageBox::Ok);
    window.exportIndexFile();
    QVERIFY(lunavel::test::WaitUntilIdle(window));
    QCOMPARE(MessageBoxes::lastIcon(), QMessageBox::Critical);
    QVERIFY(window.isVisible());
    QCOMPARE(session.Day.CurrentRace, 4);

    // The window goes on: the next race shows and its buy file is written.
    window.showNextRace();
    QCOMPARE(session.Day.CurrentRace, 5);
    const QString path = sandbox.Path(QStringLiteral("after.kmi"));
    FileDialogs::setNextFileName(path);
    window.exportBuyFile();
    bool crlf = false;
    QVERIFY(!ExportLines(path, &crlf).empty());
}

void ExportCommandsTest::nothingToExportWithoutADay() {
    GuiSandbox sandbox;
    QSettings(sandbox.DeveloperIniPath(), QSettings::IniFormat).setValue("Option/DeveloperMode", "1");
    MainWindow& window = sandbox.StartWindow();
    QCOMPARE(window.Session().Day.RaceCount, 0);
    QSignalSpy beeps(&window, &MainWindow::beeped);
    MarkDialogs();
    window.exportBuyFile();
    window.exportIndexFile();
    window.exportBatchBuyFile();
    window.exportNewsletter();
    QCOMPARE(beeps.count(), 4);
    QCOMPARE(FileDialogs::lastCaption(), QStringLiteral("mark"));
    QVERIFY(window.isVisible());
}

void ExportCommandsTest::confirmationsNameWhatWasWritten() {
    GuiSandbox sandbox;
    MainWindow& window = StartDay(sandbox);
    const auto message = [&window] { return window.statusBar()->currentMessage(); };
    const auto said = [](const QString& what, const QString& path) {
        return QStringLiteral("%1を %2 に書き出しました。").arg(what, QDir::toNativeSeparators(path));
    };

    const QString buy = sandbox.Path(QStringLiteral("race.kmi"));
    FileDialogs::setNextFileName(buy);
    window.exportBuyFile();
    QCOMPARE(message(), said(QStringLiteral("買い目ファイル"), buy));

    const QString index = sandbox.Path(QStringLiteral("day.idx"));
    FileDialogs::setNextFileName(index);
    window.exportIndexFile();
    QVERIFY(lunavel::test::WaitUntilIdle(window));
    QCOMPARE(message(), said(QStringLiteral("外部指数ファイル"), index));

    const QString pages = sandbox.Path(QStringLiteral("pages"));
    QVERIFY(QDir().mkpath(pages));
    FileDialogs::setNextFileName(pages);
    window.exportNewsletter();
    QVERIFY(lunavel::test::WaitUntilIdle(window));
    QCOMPARE(message(), said(QStringLiteral("メルマガ用HTML"), pages));

    // A cancelled save says nothing was written: the last confirmation is cleared, not repeated.
    window.statusBar()->clearMessage();
    FileDialogs::setNextFileName(QString());
    window.exportBuyFile();
    QCOMPARE(message(), QString());
    // An aborted walk is no confirmation either.
    const QString aborted = sandbox.Path(QStringLiteral("aborted.idx"));
    FileDialogs::setNextFileName(aborted);
    WalkWatch watch(window, 30);
    window.exportIndexFile();
    QVERIFY(lunavel::test::WaitUntilIdle(window));
    QVERIFY(watch.held());
    QCOMPARE(message(), QString());
}

void ExportCommandsTest::newsletterAsksBeforeReplacingPages() {
    GuiSandbox sandbox;
    MainWindow& window = StartDay(sandbox);
    const QString folder = sandbox.Path(QStringLiteral("pages"));
    QVERIFY(QDir().mkpath(folder));
    const QString pageB = QDir(folder).filePath(QStringLiteral("lvm090607_b.html"));
    {
        QFile old(pageB);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // いいえ keeps the pages as they are and walks nothing.
    FileDialogs::setNextFileName(folder);
    MessageBoxes::setNextAnswer(QMessageBox::No);
    WalkWatch refused(window);
    window.exportNewsletter();
    QVERIFY(lunavel::test::WaitUntilIdle(window));
    QVERIFY(!refused.started);
    QCOMPARE(MessageBoxes::lastIcon(), QMessageBox::Question);
    QVERIFY2(MessageBoxes::lastText().contains(QDir::toNativeSeparators(folder)),
             qPrintable(MessageBoxes::lastText()));
    QCOMPARE(FileText(pageB), QStringLiteral("old"));
    QVERIFY(!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("lvm090607_a.html"))));

    // はい replaces them.
    FileDialogs::setNextFileName(folder);
    MessageBoxes::setNextAnswer(QMessageBox::Yes);
    window.exportNewsletter();
    QVERIFY(lunavel::test::WaitUntilIdle(window));
    QCOMPARE(MessageBoxes::pendingAnswers(), 0);
    QVERIFY(FileText(pageB).startsWith(QStringLiteral("<HTML>")));
}

QTEST_MAIN(ExportCommandsTest)
#include "export_commands_test.moc"
