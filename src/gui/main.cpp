// lunavel: the desktop program. One instance per user and data folder; a second start hands its
// archive to the first and ends.
#include <array>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPrinter>
#include <QStringList>
#include <QTimer>

#include "core/paths.h"
#include "core/session/race_session.h"
#include "core/settings/settings.h"
#include "core/staging/staging.h"
#include "core/text/cp932.h"
#include "core/text/strings.h"
#include "gui/AboutWindow.h"
#include "gui/Artwork.h"
#include "gui/Dialogs.h"
#include "gui/Hints.h"
#include "gui/MainWindow.h"
#include "gui/Printing.h"
#include "gui/QtSettingsStore.h"
#include "gui/RaceGridModel.h"
#include "gui/SingleInstance.h"

namespace {

struct CommandLine {
    QString archive;               // the first argument: an archive to import at start
    QString screenshot;            // --screenshot FILE: save a picture of the window and end
    std::optional<QString> race;   // --race N: with --screenshot, the race to take
    std::optional<QString> print;  // --print R: print race R to the --output file and end, without a window
    QString output;                // --output FILE.pdf
    bool map = false;              // --map: with --print, the race's development map
    bool force = false;            // --force: with --print, an existing FILE.pdf is replaced
};

// The program's options, once: the help text and the reading of the command line both come from here.
struct OptionEntry {
    const char* name;
    const char* valueName;  // nullptr for a switch
    const char* description;
    void (*take)(CommandLine& line, const QString& value);
};

constexpr std::array<OptionEntry, 6> kOptions{{
    {"screenshot", "FILE", "Save a picture of the window to FILE and end.",
     [](CommandLine& line, const QString& value) { line.screenshot = value; }},
    {"race", "N", "With --screenshot: take race N of the day, counted from 0.",
     [](CommandLine& line, const QString& value) { line.race = value; }},
    {"print", "R", "Print race R of the current day to the --output file without a window, and end.",
     [](CommandLine& line, const QString& value) { line.print = value; }},
    {"output", "FILE.pdf", "The PDF file --print writes.",
     [](CommandLine& line, const QString& value) { line.output = value; }},
    {"map", nullptr, "With --print: print the race's development map instead.",
     [](CommandLine& line, const QString&) { line.map = true; }},
    {"force", nullptr, "With --print: replace FILE.pdf when it exists.",
     [](CommandLine& line, const QString&) { line.force = true; }},
}};

constexpr int kUsage = 2;

void DeclareOptions(QCommandLineParser& parser) {
    // Qt's own options (-platform, -style) are single-dash words; ours read the same way.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addHelpOption();
    parser.addVersionOption();
    for (const OptionEntry& option : kOptions) {
        parser.addOption(
            QCommandLineOption(QString::fromLatin1(option.name), QString::fromUtf8(option.description),
                               option.valueName ? QString::fromLatin1(option.valueName) : QString()));
    }
    parser.addPositionalArgument(
        QStringLiteral("archive"),
        QStringLiteral("A race-day archive (.lzh) to import when the window opens. "
                       "When the program already runs, it is handed to that window."),
        QStringLiteral("[ARCHIVE]"));
}

CommandLine ReadCommandLine(const QCommandLineParser& parser) {
    CommandLine line;
    for (const OptionEntry& option : kOptions) {
        const QString name = QString::fromLatin1(option.name);
        if (parser.isSet(name)) option.take(line, parser.value(name));
    }
    const QStringList archives = parser.positionalArguments();
    if (!archives.isEmpty()) line.archive = archives.first();
    return line;
}

void WriteText(std::FILE* stream, const QString& text) {
    std::fputs(text.toUtf8().constData(), stream);
}

// A race index as --print and --race take it: a decimal number from 0.
std::optional<int> RaceIndex(const QString& text) {
    const std::optional<int> race = lunavel::ParseDecimalInt(text.toStdString());
    return race && *race >= 0 ? race : std::nullopt;
}

// Why the options read are bad usage, or empty: a race that is no number, --print without a file.
QString UsageProblem(const CommandLine& line) {
    for (const std::optional<QString>& race : {line.print, line.race}) {
        if (race && !RaceIndex(*race)) return QStringLiteral("レース番号が正しくありません: '%1'").arg(*race);
    }
    if (line.print && line.output.isEmpty())
        return QStringLiteral("--print には --output FILE.pdf が必要です。");
    return {};
}

// --help and --version answered from the raw arguments, before QApplication, which needs a display.
// Qt's own options are unknown here and left for the second reading.
std::optional<int> AnswerHelpOrVersion(int& argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    DeclareOptions(parser);
    parser.parse(args);
    if (parser.isSet(QStringLiteral("version"))) {
        WriteText(stdout, QCoreApplication::applicationName() + QLatin1Char(' ') +
                              QCoreApplication::applicationVersion() + QLatin1Char('\n'));
        return 0;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        // The usage line names the program as it was started, which takes an application object.
        const QCoreApplication terminal(argc, argv);
        WriteText(stdout, parser.helpText());
        return 0;
    }
    return std::nullopt;
}

// The program's icon: the crescent of the toolbar's home-page picture.
QIcon MoonIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 32.0, size / 32.0);
        lunavel::gui::PaintGoldCrescent(painter, QPointF(15, 16));
        icon.addPixmap(pixmap);
    }
    return icon;
}

// The executable's path with its extension changed to ".ini".
QString DeveloperIniPath() {
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    return QDir(exe.path()).filePath(exe.completeBaseName() + QStringLiteral(".ini"));
}

// The shown race (or its map) printed to a PDF file with no window; 0 when written, else 1 with the
// reason on stderr. The options have been checked (UsageProblem).
int PrintToFile(const CommandLine& line, const std::filesystem::path& dataFolder) {
    const auto fail = [](const QString& message) {
        std::fprintf(stderr, "%s\n", lunavel::PrintableLines(message.toStdString()).c_str());
        return 1;
    };
    // A target that will be refused is said before the day is read.
    if (const QString refused = lunavel::gui::RefusedPdfTarget(line.output, line.force); !refused.isEmpty())
        return fail(refused);

    QtSettingsStore settings;
    lunavel::RaceSession session(dataFolder);
    session.SetMessageSink([](const std::string& message) {
        std::fprintf(stderr, "%s\n", lunavel::PrintableLines(message).c_str());
    });
    try {
        if (!session.LoadRaceDay())
            return fail(QStringLiteral("データフォルダにレースデータがありません: ") +
                        QString::fromStdString(dataFolder.string()));
        session.ShowRace(*RaceIndex(*line.print));
    } catch (const std::exception& error) {
        return fail(lunavel::gui::BoxText(error.what()));
    }

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(line.output);
    const lunavel::gui::RaceGridModel model(session);
    const QString problem = lunavel::gui::PrintPages(printer, line.force, [&](QPagedPaintDevice& device) {
        if (line.map) {
            return lunavel::gui::PrintMapPage(device, session,
                                              lunavel::ReadBoolSetting(settings, "frmGraph", "ShowPattern"));
        }
        return lunavel::gui::PrintRace(device, session, model,
                                       lunavel::ReadBoolSetting(settings, "frmMain", "Show3Sou"));
    });
    return problem.isEmpty() ? 0 : fail(problem);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication::setOrganizationName(QStringLiteral("Lunavel"));
    QApplication::setApplicationName(QStringLiteral("Lunavel"));
    // No display name: the window titles already name the program ("ルナヴェル - 2009/06/07(日) 東京11R").
    QApplication::setApplicationVersion(QStringLiteral(LUNAVEL_VERSION));
    if (const std::optional<int> status = AnswerHelpOrVersion(argc, argv)) return *status;

    QApplication app(argc, argv);
    // Read again without the options QApplication has taken for itself.
    QCommandLineParser parser;
    DeclareOptions(parser);
    if (!parser.parse(QApplication::arguments())) {
        WriteText(stderr,
                  QStringLiteral("lunavel: ") + parser.errorText() + QLatin1Char('\n') + parser.helpText());
        return kUsage;
    }
    // Lists Qt's own options too, which only the application object knows, and ends.
    if (parser.isSet(QStringLiteral("help-all"))) parser.process(app);
    const CommandLine line = ReadCommandLine(parser);
    if (const QString problem = UsageProblem(line); !problem.isEmpty()) {
        WriteText(stderr, QStringLiteral("lunavel: ") + problem + QLatin1Char('\n') + parser.helpText());
        return kUsage;
    }

    QApplication::setStyle(new lunavel::gui::HintStyle);
    app.installEventFilter(new lunavel::gui::HintDuration(&app));
    QApplication::setWindowIcon(MoonIcon());
    lunavel::EnsureUtf8Locale();
    // Standard buttons and dialogs in Japanese; without Qt's translations they stay in English.
    lunavel::gui::LoadQtTranslations(app);

    const std::filesystem::path dataFolder = lunavel::DefaultDataFolder();
    if (line.print) return PrintToFile(line, dataFolder);
    std::error_code ec;
    std::filesystem::create_directories(dataFolder, ec);
    const QString folder = QString::fromStdString(dataFolder.string());
    if (ec) {
        lunavel::gui::MessageBoxes::critical(nullptr, QStringLiteral("ルナヴェル"),
                                             QStringLiteral("データフォルダを作成できません: ") + folder);
        return 1;
    }

    lunavel::gui::SingleInstance instance(folder);
    // A picture for the documentation is a run of its own: handed to a running window it would
    // end at once without its file.
    if (line.screenshot.isEmpty() && !instance.TryBecomePrimary()) {
        if (instance.HandOver(line.archive)) return 0;
        const QString message =
            QStringLiteral("起動中のルナヴェルに応答がないため、") +
            (line.archive.isEmpty() ? QStringLiteral("切り替えられません。")
                                    : QStringLiteral("書庫を渡せません。\r\n") + line.archive);
        std::fprintf(stderr, "%s\n", lunavel::PrintableLines(message.toStdString()).c_str());
        lunavel::gui::MessageBoxes::critical(nullptr, QStringLiteral("ルナヴェル"), message);
        return 1;
    }
    // Said once: later starts cannot hand their archives to this window.
    const QString listenProblem =
        instance.ListenProblem().isEmpty()
            ? QString()
            : QStringLiteral("後から起動したルナヴェルから書庫を受け取れません。\r\n") +
                  instance.ListenProblem();
    if (!listenProblem.isEmpty())
        std::fprintf(stderr, "%s\n", lunavel::PrintableLines(listenProblem.toStdString()).c_str());

    // A repair of the data folder that could not be done is said, from whichever thread found it,
    // once the window's events run.
    lunavel::SetDataFolderRepairNotice([](const std::string& notice) {
        std::fprintf(stderr, "%s\n", lunavel::PrintableLines(notice).c_str());
        const QString text = QString::fromStdString(notice);
        QMetaObject::invokeMethod(
            qApp,
            [text] {
                lunavel::gui::MessageBoxes::warning(QApplication::activeWindow(),
                                                    QStringLiteral("ルナヴェル"), text);
            },
            Qt::QueuedConnection);
    });

    QPointer<AboutWindow> splash = AboutWindow::ShowSplash();
    QtSettingsStore settings;
    MainWindow window(settings, DeveloperIniPath(), dataFolder);
    window.SetCommandLineArchive(line.archive);
    QObject::connect(&instance, &lunavel::gui::SingleInstance::activationRequested, &window,
                     &MainWindow::ActivateFromOtherInstance);
    window.show();
    window.activateWindow();
    // The splash leaves once the main window is up, also where no window manager moves activation.
    QTimer::singleShot(0, &window, [splash] {
        if (splash) splash->close();
    });
    if (!listenProblem.isEmpty()) {
        QTimer::singleShot(0, &window, [&window, listenProblem] {
            lunavel::gui::MessageBoxes::warning(&window, QStringLiteral("ルナヴェル"), listenProblem);
        });
    }

    if (!line.screenshot.isEmpty()) {
        window.SetPrepareNextRace(false);
        QTimer::singleShot(0, &window, [&window, &line] {
            // Pictures for the documentation: the day's first race, or the one asked for, once an
            // archive of the command line has been read.
            window.RunWhenIdle([&window, &line] {
                const int race = line.race ? *RaceIndex(*line.race) : 0;
                for (int r = 0; r < race; ++r)
                    window.showNextRace();
                const bool saved = window.grab().save(line.screenshot);
                QCoreApplication::exit(saved ? 0 : 1);
            });
        });
    }
    return app.exec();
}
