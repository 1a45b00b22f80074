// The built program's command line: --help and --version answer on a terminal, also with no display;
// a wrong command line is refused with the usage; the options still do what they did.
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "gui/SingleInstance.h"
#include "gui_test_support.h"

using lunavel::test::GuiSandbox;

namespace {

// Thirty seconds for a run to end, and the same again for it to end once it has been killed.
constexpr int kTimeoutMs = 30000;

// exitCode stays at -1 when the run times out or does not end normally, so any check against 0 or
// 2 fails for such a run.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// The program over `home`, with no display at all or on the offscreen platform.
Run RunProgram(const QString& home, const QString& config, bool display, const QStringList& args) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The data folder and the config folder are handed to the program through these variables, so
    // each test gives it folders of its own.
    env.insert(QStringLiteral("LUNAVEL_HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    // The inherited display variables go first, so a run without display truly has none; with
    // display only the offscreen platform is put back.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    if (display) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    // LUNAVEL_GUI_BINARY is the built program's path, given by the build.
    process.start(QStringLiteral(LUNAVEL_GUI_BINARY), args);
    Run run;
    // A window or a message box would keep it running.
    if (!process.waitForFinished(kTimeoutMs)) {
        // After kill the process is waited for once more; the run is returned as it was made, with
        // exitCode -1 and empty texts.
        process.kill();
        process.waitForFinished(kTimeoutMs);
        return run;
    }
    // A crash is no normal exit and leaves exitCode at -1.
    if (process.exitStatus() == QProcess::NormalExit) run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

}  // namespace

class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void answersWithoutStarting_data();
    void answersWithoutStarting();
    void screenshotTakesTheAskedRace();
};

// Each row is one run of the program; the help and version rows get no display at all, and the
// refused rows get the offscreen one.
void CommandLineTest::answersWithoutStarting_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("display");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("out");  // texts stdout holds
    QTest::addColumn<QStringList>("err");  // texts stderr holds

    // Pieces of the usage text, each looked for with contains, so their order and the spacing
    // between them are not checked.
    const QStringList usage{
        QStringLiteral("Usage: "),       QStringLiteral("[ARCHIVE]"),           QStringLiteral("-h, --help"),
        QStringLiteral("-v, --version"), QStringLiteral("--screenshot <FILE>"), QStringLiteral("--race <N>"),
        QStringLiteral("--print <R>"),   QStringLiteral("--output <FILE.pdf>"), QStringLiteral("--map"),
        QStringLiteral("--force")};
    QTest::newRow("--help, no display")
        << QStringList{QStringLiteral("--help")} << false << 0 << usage << QStringList{};
    QTest::newRow("-h, no display") << QStringList{QStringLiteral("-h")} << false << 0 << usage
                                    << QStringList{};
    // Qt's own "-platform offscreen" comes before --help, and --help still answers with 0.
    QTest::newRow("--help after Qt's own option")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--help")}
        << false << 0 << usage << QStringList{};
    QTest::newRow("--help before an archive")
        << QStringList{QStringLiteral("--help"), QStringLiteral("day.lzh")} << false << 0 << usage
        << QStringList{};
    // The version answer is the name, the built version and a newline, on stdout.
    QTest::newRow("--version, no display")
        << QStringList{QStringLiteral("--version")} << false << 0
        << QStringList{QStringLiteral("Lunavel " LUNAVEL_VERSION "\n")} << QStringList{};

    // A refusal prints the same usage pieces on stderr, after a "lunavel: " prefix, and ends with
    // 2.
    QStringList refused = usage;
    refused.prepend(QStringLiteral("lunavel: "));
    // An unknown option is quoted without its dashes ('bogus'), while an option lacking its value
    // is quoted whole ('--screenshot').
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus")} << true << 2 << QStringList{}
                                    << (QStringList(refused) << QStringLiteral("'bogus'"));
    QTest::newRow("unknown option before an archive")
        << QStringList{QStringLiteral("--bogus"), QStringLiteral("day.lzh")} << true << 2 << QStringList{}
        << (QStringList(refused) << QStringLiteral("'bogus'"));
    QTest::newRow("option without its value")
        << QStringList{QStringLiteral("--screenshot")} << true << 2 << QStringList{}
        << (QStringList(refused) << QStringLiteral("'--screenshot'"));
    // A race that is no race number, or --print without its file: bad usage, and no window.
    const QString pdf = QStringLiteral("race.pdf");
    // Each bad race row has its args and the quoted value that must end the message: '' for an
    // empty race, '-1' for a negative one.
    const struct {
        const char* name;
        QStringList args;
        QString said;
    } badRaces[] = {
        {"--print with an empty race", {QStringLiteral("--print"), QString()}, QStringLiteral("''")},
        {"--print with an empty race and a file",
         {QStringLiteral("--print"), QString(), QStringLiteral("--output"), pdf},
         QStringLiteral("''")},
        {"--print with a word",
         {QStringLiteral("--print"), QStringLiteral("x"), QStringLiteral("--output"), pdf},
         QStringLiteral("'x'")},
        {"--print with a negative race",
         {QStringLiteral("--print"), QStringLiteral("-1"), QStringLiteral("--output"), pdf},
         QStringLiteral("'-1'")},
        {"--race with a word",
         {QStringLiteral("--screenshot"), QStringLiteral("x.png"), QStringLiteral("--race"),
          QStringLiteral("1a")},
         QStringLiteral("'1a'")},
    };
    // Every bad race row expects 2, an empty stdout, the usage pieces and the message with its
    // quoted value.
    for (const auto& bad : badRaces) {
        QTest::newRow(bad.name) << bad.args << true << 2 << QStringList{}
                                << (QStringList(refused)
                                    << QStringLiteral("レース番号が正しくありません: ") + bad.said);
    }
    // "0" is a good race number here, so only the missing --output is refused.
    QTest::newRow("--print without --output")
        << QStringList{QStringLiteral("--print"), QStringLiteral("0")} << true << 2 << QStringList{}
        << (QStringList(refused) << QStringLiteral("--print には --output FILE.pdf が必要です。"));
}

// Each answer comes without a window: the program ends by itself before it makes its data folder.
void CommandLineTest::answersWithoutStarting() {
    QFETCH(QStringList, args);
    QFETCH(bool, display);
    QFETCH(int, exitCode);
    QFETCH(QStringList, out);
    QFETCH(QStringList, err);
    QTemporaryDir dir;
    // home is only a path and is never made here; the last check proves the program did not make
    // it either.
    const QString home = QDir(dir.path()).filePath(QStringLiteral("home"));
    const Run run = RunProgram(home, QDir(dir.path()).filePath(QStringLiteral("config")), display, args);
    QCOMPARE(run.exitCode, exitCode);
    for (const QString& text : out)
        QVERIFY2(run.out.contains(text), qPrintable(text + QStringLiteral(" not in: ") + run.out));
    for (const QString& text : err)
        QVERIFY2(run.err.contains(text), qPrintable(text + QStringLiteral(" not in: ") + run.err));
    // When no stdout text is expected, stdout must be wholly empty, so refusals print only to
    // stderr.
    if (out.isEmpty()) QCOMPARE(run.out, QString());
    // The data folder missing after the run shows the program ended before it started up.
    QVERIFY(!QDir(home).exists());
}

void CommandLineTest::screenshotTakesTheAskedRace() {
    GuiSandbox sandbox;
    // The sample day is imported so that races 0 and 1 both exist to be pictured.
    sandbox.ImportSampleDay();
    const QString config = sandbox.Path(QStringLiteral("config"));
    QList<QImage> pictures;
    // Races are counted from 0, as with --print 0.
    for (const QString& race : {QStringLiteral("0"), QStringLiteral("1")}) {
        const QString file = sandbox.Path(QStringLiteral("race%1.png").arg(race));
        const Run run = RunProgram(sandbox.DataFolderText(), config, true,
                                   {QStringLiteral("--screenshot"), file, QStringLiteral("--race"), race});
        QCOMPARE(run.exitCode, 0);
        pictures << QImage(file);
        // A null image means the file was not written or could not be read.
        QVERIFY(!pictures.last().isNull());
    }
    // Both pictures are of one window size, so any difference between them comes from their
    // content.
    QCOMPARE(pictures[0].size(), pictures[1].size());
    // The title line and the card are of another race.
    QVERIFY(pictures[0] != pictures[1]);

    // A window already open on the data folder does not take the picture's run over.
    lunavel::gui::SingleInstance running(sandbox.DataFolderText());
    // Nothing else holds the data folder, so this instance becomes the primary one; it stays alive
    // until the function ends, holding the folder through the run below.
    QVERIFY(running.TryBecomePrimary());
    const QString file = sandbox.Path(QStringLiteral("beside.png"));
    const Run run =
        RunProgram(sandbox.DataFolderText(), config, true, {QStringLiteral("--screenshot"), file});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(!QImage(file).isNull());
}

// QTEST_MAIN gives the test program its main, and the moc include supplies the meta code that
// Q_OBJECT needs.
QTEST_MAIN(CommandLineTest)
#include "command_line_test.moc"
