// The development map window and printing: the map following the shown race, its pattern view
// switched by a right click and stored at close, and the race and the map printed to PDF files that
// are read back with pdftotext.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/card/race_card.h"
#include "core/session/race_session.h"
#include "gui/DevelopmentMapWindow.h"
#include "gui/Dialogs.h"
#include "gui/MainWindow.h"
#include "gui/MapChart.h"
#include "gui/RaceGridView.h"
#include "gui_test_support.h"

using lunavel::gui::PrintDialogs;
using lunavel::test::GuiSandbox;

// Qt Test runs each private slot below as its own test case, in declaration order, inside the
// application that QTEST_MAIN creates.
class MapPrintTest : public QObject {
    Q_OBJECT
private slots:
    void mapFollowsTheShownRace();
    void patternViewByRightClickIsStored();
    void printsTheRaceAsText();
    void printsInTheGridsOrder();
    void printsTheMapPage();
    void printsFromTheCommandLine();
    void printsOnlyWhatItCanWriteWhole();
    void pointsBeyondTheAxesStayOnTheChart();
    void printedHeaderUsesTheCellFont();
};

namespace {

// A race index, passed to ShowRace and compared with ShownRace; printed, this race has a single
// formation column, against two for kTokyo10.
constexpr int kTokyo6 = 5;
constexpr int kTokyo10 = 9;  // the 3連単 formation in two boxes

// The sample day is imported before the window starts, so the window opens with races it can show.
MainWindow& StartDay(GuiSandbox& sandbox) {
    sandbox.ImportSampleDay();
    return sandbox.StartWindow();
}

// The text without any blank: the layout's spacing is the PDF reader's, not the program's.
QString Squeezed(const QString& text) {
    QString out;
    // Every character that QChar::isSpace accepts is dropped, newlines from -layout included, so
    // "a b\n c" becomes "abc" and both sides of a contains() compare the same way.
    for (const QChar c : text) {
        if (!c.isSpace()) out += c;
    }
    return out;
}

// For the std::string fields of the core types, converted as UTF-8 before squeezing.
QString Squeezed(const std::string& text) {
    return Squeezed(QString::fromStdString(text));
}

// The text of a PDF file as pdftotext reads it, without blanks.
QString PdfText(const QString& path) {
    QProcess process;
    // -layout keeps columns side by side, so a two-column heading is read twice; "-" sends the
    // text to standard output instead of a file.
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // A timeout of 20 s or a non-zero exit gives an empty string, so every contains() check on it
    // fails instead of the test hanging.
    if (!process.waitForFinished(20000) || process.exitCode() != 0) return {};
    return Squeezed(QString::fromUtf8(process.readAllStandardOutput()));
}

// setNextOutputFile must come before printRace: it answers the print dialog with this path, so the
// race is written there without user input.
QString Printed(MainWindow& window, GuiSandbox& sandbox, const QString& name) {
    const QString pdf = sandbox.Path(name);
    PrintDialogs::setNextOutputFile(pdf);
    window.printRace();
    return PdfText(pdf);
}

}  // namespace

void MapPrintTest::mapFollowsTheShownRace() {
    GuiSandbox sandbox;
    MainWindow& window = StartDay(sandbox);
    // No map window exists until the first request.
    QVERIFY(window.MapWindow() == nullptr);
    window.showDevelopmentMap();
    DevelopmentMapWindow* map = window.MapWindow();
    QVERIFY(map != nullptr);
    QVERIFY(map->isVisible());
    const lunavel::RaceSession& session = window.Session();
    // Legend row k reads " n " followed by the horse name; row 0 is checked against the first
    // runner, so the leading number is 1.
    const auto legendOf = [&](int k) { return map->LegendName(k)->text(); };
    QCOMPARE(legendOf(0),
             QStringLiteral(" 1 ") + QString::fromStdString(session.Shown().RunnerForms[0].HorseName));
    // One chart entry per runner form, checked again after the race changes.
    QCOMPARE(map->Chart().Entries().size(), session.Shown().RunnerForms.size());

    // A second request brings the same window back; another race redraws it.
    window.showDevelopmentMap();
    QCOMPARE(window.MapWindow(), map);
    window.ShowRace(kTokyo10);
    QCOMPARE(session.ShownRace(), kTokyo10);
    QCOMPARE(legendOf(0),
             QStringLiteral(" 1 ") + QString::fromStdString(session.Shown().RunnerForms[0].HorseName));
    const int runners = session.Shown().RunnerCount();
    // Legend rows run from 0 to runners - 1; with n runners, row n - 1 shows and row n stays
    // hidden, so rows left over from a larger race must not remain visible.
    QVERIFY(map->LegendName(runners - 1)->isVisibleTo(map));
    QVERIFY(!map->LegendName(runners)->isVisibleTo(map));
    QCOMPARE(map->Chart().Entries().size(), session.Shown().RunnerForms.size());

    // Closed, it is gone; the next request makes a new one.
    map->close();
    // The pointer is polled rather than checked once, because it clears only after the close has
    // been handled.
    QTRY_VERIFY(window.MapWindow() == nullptr);
    window.showDevelopmentMap();
    QVERIFY(window.MapWindow() != nullptr);
}

void MapPrintTest::patternViewByRightClickIsStored() {
    GuiSandbox sandbox;
    MainWindow& window = StartDay(sandbox);
    window.showDevelopmentMap();
    DevelopmentMapWindow* map = window.MapWindow();
    // The pattern view is off by default.
    QVERIFY(!map->PatternView());
    // A single right click anywhere on the chart turns the pattern view on.
    QTest::mouseClick(&map->Chart(), Qt::RightButton, {}, QPoint(100, 100));
    QVERIFY(map->PatternView());
    // Labels replace the markers.
    const auto& entries = map->Chart().Entries();
    QVERIFY(!entries.empty());
    QVERIFY(!entries[0].label.empty());
    map->close();
    QTRY_VERIFY(window.MapWindow() == nullptr);
    // Closing stores the state as "1" under frmGraph/ShowPattern in the INI settings; the new
    // window opened next reads it back and starts in pattern view.
    QCOMPARE(QSettings(sandbox.SettingsPath(), QSettings::IniFormat).value("frmGraph/ShowPattern").toString(),
             QStringLiteral("1"));

    window.showDevelopmentMap();
    QVERIFY(window.MapWindow()->PatternView());
}

void MapPrintTest::printsTheRaceAsText() {
    GuiSandbox sandbox;
    MainWindow& window = StartDay(sandbox);
    const lunavel::RaceSession& session = window.Session();

    window.ShowRace(kTokyo10);
    QString text = Printed(window, sandbox, QStringLiteral("race10.pdf"));
    // Empty text means pdftotext failed or is missing, which would otherwise surface as confusing
    // contains() failures.
    QVERIFY2(!text.isEmpty(), "pdftotext read nothing");
    QVERIFY(text.contains(Squeezed(session.Shown().header.RaceTitle1)));
    // Both sides are squeezed, since the PDF layout puts its own spacing into the text.
    QVERIFY(text.contains(Squeezed(lunavel::NigeText(session.Shown().nigeCount))));
    QVERIFY(text.contains(QStringLiteral("馬連(流し)買い目数9点")));
    // The two formation boxes of this race print as two columns, so the caption appears twice.
    QCOMPARE(text.count(QStringLiteral("3連単(ﾌｫｰﾒｰｼｮﾝ)買い目数")), 2);  // two columns
    QVERIFY(text.contains(QString::fromStdString(session.Shown().RunnerForms[0].HorseName)));
    QVERIFY(text.contains(QStringLiteral("2走前")));
    // The third-previous-run column is hidden by default; SetShow3Sou(true) further down shows it,
    // and then it is printed.
    QVERIFY(!text.contains(QStringLiteral("3走前")));  // hidden on screen, not printed

    window.ShowRace(kTokyo6);
    text = Printed(window, sandbox, QStringLiteral("race6.pdf"));
    // The shorter caption would also match the formation heading in every column, so a count of 1
    // proves this race has just one.
    QCOMPARE(text.count(QStringLiteral("(ﾌｫｰﾒｰｼｮﾝ)買い目数")), 1);

    window.SetShow3Sou(true);
    text = Printed(window, sandbox, QStringLiteral("race6all.pdf"));
    QVERIFY(text.contains(QStringLiteral("3走前")));

    // A cancelled dialog prints nothing.
    const QString none = sandbox.Path(QStringLiteral("none.pdf"));
    // An empty output path stands for a cancelled dialog.
    PrintDialogs::setNextOutputFile(QString());
    window.printRace();
    QVERIFY(!QFile::exists(none));
}

void MapPrintTest::printsInTheGridsOrder() {
    GuiSandbox sandbox;
    MainWindow& window = StartDay(sandbox);
    lunavel::RaceSession& session = window.Session();
    window.ShowRace(kTokyo10);
    // The header signal is emitted directly, as a click on the total-points caption would, which
    // re-sorts the session's order.
    emit window.Grid()->headerClicked(lunavel::GridColumn::TotalPoint);
    const QString text = Printed(window, sandbox, QStringLiteral("sorted.pdf"));
    qsizetype last = -1;
    QCOMPARE(session.Order().size(), session.Shown().RunnerForms.size());
    // Each runner's name must be found strictly later than the previous one, so the printed rows
    // follow session.Order(); horse numbers start at 1, hence horse - 1 as the index.
    for (const int horse : session.Order()) {
        const QString name = QString::fromStdString(
            session.Shown().RunnerForms[static_cast<std::size_t>(horse - 1)].HorseName);
        const qsizetype at = text.indexOf(name);
        QVERIFY2(at > last, qPrintable(name));
        last = at;
    }
    // Sorted by 合計P: the first printed runner is not horse 1.
    QVERIFY(session.HorseOfRow(0) != 1);
}

void MapPrintTest::printsTheMapPage() {
    GuiSandbox sandbox;
    MainWindow& window = StartDay(sandbox);
    window.ShowRace(kTokyo10);
    window.showDevelopmentMap();
    const QString pdf = sandbox.Path(QStringLiteral("map.pdf"));
    PrintDialogs::setNextOutputFile(pdf);
    // The map page is printed from the map window itself, not through printRace.
    window.MapWindow()->printMap();
    const QString text = PdfText(pdf);
    const lunavel::RaceSession& session = window.Session();
    // The map page carries RaceTitle2, while the race print was checked for RaceTitle1.
    QVERIFY(text.contains(Squeezed(session.Shown().header.RaceTitle2)));
    QVERIFY(text.contains(Squeezed(lunavel::NigeText(session.Shown().nigeCount))));
    QVERIFY(text.contains(QStringLiteral("勝利ポイント")));
    // Every runner's name must appear on the map page.
    for (const lunavel::TBachu& runner : session.Shown().RunnerForms)
        QVERIFY(text.contains(QString::fromStdString(runner.HorseName)));
}

void MapPrintTest::printsFromTheCommandLine() {
    // The directory and everything under it are removed when it goes out of scope.
    QTemporaryDir dir;
    const QString home = QDir(dir.path()).filePath(QStringLiteral("home"));
    {
        GuiSandbox sandbox;
        sandbox.ImportSampleDay();
        QVERIFY(QDir().mkpath(home));
        // The sample day's files are copied into home, which LUNAVEL_HOME points the child process
        // to once the sandbox scope has ended.
        for (const QString& name : QDir(sandbox.DataFolderText()).entryList(QDir::Files))
            QVERIFY(QFile::copy(QDir(sandbox.DataFolderText()).filePath(name), QDir(home).filePath(name)));
    }
    // Starts the GUI binary with its own home, a config folder inside the temporary directory and
    // the offscreen platform, so no display is needed; it returns the exit code and standard
    // error.
    const auto run = [&](const QStringList& args) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LUNAVEL_HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(dir.path()).filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(LUNAVEL_GUI_BINARY), args);
        // The wait result is ignored; a run that has not ended fails on its exit code or output
        // instead.
        process.waitForFinished(30000);
        return std::pair(process.exitCode(), QString::fromUtf8(process.readAllStandardError()));
    };
    const QString race = QDir(dir.path()).filePath(QStringLiteral("race.pdf"));
    QCOMPARE(
        run({QStringLiteral("--print"), QString::number(kTokyo10), QStringLiteral("--output"), race}).first,
        0);
    QVERIFY(PdfText(race).contains(QStringLiteral("馬連(流し)買い目数9点")));
    const QString map = QDir(dir.path()).filePath(QStringLiteral("map.pdf"));
    // Race index 0 with --map prints the map page, not the race.
    QCOMPARE(run({QStringLiteral("--print"), QStringLiteral("0"), QStringLiteral("--output"), map,
                  QStringLiteral("--map")})
                 .first,
             0);
    QVERIFY(PdfText(map).contains(QStringLiteral("勝利ポイント")));

    const QString none = QDir(dir.path()).filePath(QStringLiteral("none.pdf"));
    // A race index that does not exist exits with 1, names the race on standard error and writes
    // no file.
    const auto badRace =
        run({QStringLiteral("--print"), QStringLiteral("99"), QStringLiteral("--output"), none});
    QCOMPARE(badRace.first, 1);
    QVERIFY(badRace.second.contains(QStringLiteral("レース 99 はありません。")));
    QVERIFY(!QFileInfo::exists(none));
    // An output path inside folders that do not exist also exits with 1 and reports that the PDF
    // cannot be written.
    const auto badFile = run({QStringLiteral("--print"), QStringLiteral("0"), QStringLiteral("--output"),
                              QDir(dir.path()).filePath(QStringLiteral("no/such/folder/x.pdf"))});
    QCOMPARE(badFile.first, 1);
    QVERIFY(badFile.second.contains(QStringLiteral("PDFファイルを書き込めません")));
}

// What --print writes is checked: a file is replaced only with --force, a FIFO or a device is refused
// at once, and a write that fails leaves no file behind.
void MapPrintTest::printsOnlyWhatItCanWriteWhole() {
    QTemporaryDir dir;
    const QString home = QDir(dir.path()).filePath(QStringLiteral("home"));
    {
        GuiSandbox sandbox;
        sandbox.ImportSampleDay();
        QVERIFY(QDir().mkpath(home));
        for (const QString& name : QDir(sandbox.DataFolderText()).entryList(QDir::Files))
            QVERIFY(QFile::copy(QDir(sandbox.DataFolderText()).filePath(name), QDir(home).filePath(name)));
    }
    const QString out = QDir(dir.path()).filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    // A fileSizeLimit of 0 leaves the child's file size limit alone; any other value caps it in
    // bytes.
    const auto run = [&](const QString& file, bool force, rlim_t fileSizeLimit = 0) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LUNAVEL_HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(dir.path()).filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        if (fileSizeLimit > 0) {
            // The modifier runs in the child before the binary starts. Only the soft limit is
            // lowered, and the hard limit read by getrlimit is kept.
            process.setChildProcessModifier([fileSizeLimit] {
                struct rlimit limit {};
                ::getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = fileSizeLimit;
                ::setrlimit(RLIMIT_FSIZE, &limit);
                // A write past the limit then fails with EFBIG, as one on a full disk does with ENOSPC.
                std::signal(SIGXFSZ, SIG_IGN);
            });
        }
        QStringList args{QStringLiteral("--print"), QString::number(kTokyo10), QStringLiteral("--output"),
                         file};
        if (force) args << QStringLiteral("--force");
        process.start(QStringLiteral(LUNAVEL_GUI_BINARY), args);
        // A FIFO would block a writer here for good.
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
            return std::pair(-1, QStringLiteral("did not end"));
        }
        return std::pair(process.exitCode(), QString::fromUtf8(process.readAllStandardError()));
    };
    // Hidden and system entries are listed too, so any leftover temporary file next to the target
    // shows up.
    const auto entries = [&] {
        return QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };

    // An existing file: kept without --force, replaced with it.
    const QString pdf = QDir(out).filePath(QStringLiteral("race.pdf"));
    // Opening for writing creates an empty race.pdf, whose size of 0 shows later whether it was
    // touched.
    QVERIFY(QFile(pdf).open(QIODevice::WriteOnly));
    auto result = run(pdf, false);
    QCOMPARE(result.first, 1);
    QVERIFY2(result.second.contains(QStringLiteral("同名のファイルが存在します。")),
             qPrintable(result.second));
    QCOMPARE(QFileInfo(pdf).size(), 0);
    result = run(pdf, true);
    QCOMPARE(result.first, 0);
    QVERIFY(PdfText(pdf).contains(QStringLiteral("馬連(流し)買い目数9点")));
    // Replacing the file leaves nothing else in the folder.
    QCOMPARE(entries(), QStringList{QStringLiteral("race.pdf")});

    // A disk that fills while the PDF is written: the old file stays whole, no other file is left.
    const qint64 whole = QFileInfo(pdf).size();
    // With a 4096-byte limit the write of the PDF fails, and race.pdf must keep the size it had
    // before.
    result = run(pdf, true, 4096);
    QCOMPARE(result.first, 1);
    QVERIFY2(result.second.contains(QStringLiteral("PDFファイルを書き込めません: ") + pdf),
             qPrintable(result.second));
    QCOMPARE(QFileInfo(pdf).size(), whole);
    // A new target that fails the same way leaves no partial new.pdf behind.
    result = run(QDir(out).filePath(QStringLiteral("new.pdf")), false, 4096);
    QCOMPARE(result.first, 1);
    QCOMPARE(entries(), QStringList{QStringLiteral("race.pdf")});

    // A FIFO and a device (/dev/full) are refused, --force or not, and stay as they are.
    const QString fifo = QDir(out).filePath(QStringLiteral("fifo.pdf"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Without --force both targets are refused because they exist; with it, because they are not
    // regular files. Either way the exit code is 1.
    for (const QString& target : {fifo, QStringLiteral("/dev/full")}) {
        for (const bool force : {false, true}) {
            result = run(target, force);
            QCOMPARE(result.first, 1);
            QVERIFY2(
                result.second.contains(force ? QStringLiteral("通常のファイルではないため書き込めません。")
                                             : QStringLiteral("同名のファイルが存在します。")),
                qPrintable(result.second));
        }
        // stat must still succeed and show a file that is not regular, so the FIFO was not
        // replaced by a regular file.
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
        QVERIFY(!S_ISREG(st.st_mode));
    }
    // The list is sorted by name, so the FIFO is listed first.
    QCOMPARE(entries(), (QStringList{QStringLiteral("fifo.pdf"), QStringLiteral("race.pdf")}));
}

void MapPrintTest::pointsBeyondTheAxesStayOnTheChart() {
    // Eight runners; horse 4 (frame blue, #0000FF) far beyond both axes, the others without points.
    std::vector<lunavel::TBachu> runners(8);
    // These values lie beyond both axes.
    runners[3].ReturnPoint = 30.0;
    runners[3].WinPoint = -4.0;
    lunavel::gui::MapChart chart;
    chart.SetMap(lunavel::BuildMap(runners, false), false);
    // grab() paints the widget without showing it, so the pixels can be scanned.
    const QImage picture = chart.grab().toImage();
    // Its marker lies whole in the chart's bottom-right corner, and the arrow beside it.
    QRect blue;
    int red = 0;
    // blue grows to the bounding box of every pure-blue pixel; red counts the pixels of #CC0000.
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor colour = picture.pixelColor(x, y);
            if (colour == QColor(0x00, 0x00, 0xFF)) blue |= QRect(x, y, 1, 1);
            red += colour == QColor(0xCC, 0x00, 0x00);
        }
    }
    QVERIFY2(!blue.isEmpty(), "the marker is not on the chart");
    // The right and bottom edges of the marker must lie at least 2 px inside the image, so it is
    // not clipped.
    QVERIFY2(blue.right() < picture.width() - 2 && blue.bottom() < picture.height() - 2,
             qPrintable(QStringLiteral("marker at %1,%2").arg(blue.right()).arg(blue.bottom())));
    // Its left and top edges lie within the last 40 px, so it sits in the corner rather than
    // anywhere else.
    QVERIFY(blue.left() > picture.width() - 40 && blue.top() > picture.height() - 40);
    // More than 10 pixels of #CC0000 are taken as the arrow drawn beside the marker.
    QVERIFY(red > 10);
}

void MapPrintTest::printedHeaderUsesTheCellFont() {
    GuiSandbox sandbox;
    MainWindow& window = StartDay(sandbox);
    window.ShowRace(kTokyo10);
    const QString pdf = sandbox.Path(QStringLiteral("fonts.pdf"));
    PrintDialogs::setNextOutputFile(pdf);
    window.printRace();
    // The header row's captions are set in the cells' fixed-pitch face: the page has no
    // proportional one (the title and the cells are fixed-pitch too).
    QProcess process;
    // pdffonts lists the fonts used in the PDF, one per line.
    process.start(QStringLiteral("pdffonts"), {pdf});
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitCode(), 0);
    const QString fonts = QString::fromUtf8(process.readAllStandardOutput());
    QVERIFY2(fonts.contains(QStringLiteral("IPAGothic")), qPrintable(fonts));
    // "IPAGothic" is not a substring of "IPAPGothic", so the two checks test separate faces.
    QVERIFY2(!fonts.contains(QStringLiteral("IPAPGothic")), qPrintable(fonts));
}

// The .moc include is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(MapPrintTest)
#include "map_print_test.moc"
