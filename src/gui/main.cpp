// lunavel: the desktop program. One instance per user and data folder; a second start hands its
// archive to the first and ends.
#include <filesystem>
#include <system_error>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProxyStyle>
#include <QStringList>
#include <QTimer>

#include "core/paths.h"
#include "core/text/cp932.h"
#include "gui/Artwork.h"
#include "gui/Dialogs.h"
#include "gui/QtSettingsStore.h"
#include "gui/SingleInstance.h"
#include "gui/TfrmAbout.h"
#include "gui/TfrmLunavel.h"

namespace {

struct CommandLine {
    QString archive;     // the first argument: an archive to import at start
    QString screenshot;  // --screenshot FILE: save a picture of the window and end
    int race = 0;        // --race N: with --screenshot, the race to take
};

CommandLine ParseCommandLine(QStringList args) {
    CommandLine line;
    args.removeFirst();
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--screenshot") && !args.isEmpty()) {
            line.screenshot = args.takeFirst();
        } else if (arg == QLatin1String("--race") && !args.isEmpty()) {
            line.race = args.takeFirst().toInt();
        } else if (line.archive.isEmpty()) {
            line.archive = arg;
        }
    }
    return line;
}

// Hints come up after a quarter of a second.
class HintStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_ToolTip_WakeUpDelay || hint == QStyle::SH_ToolTip_FallAsleepDelay) return 250;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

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

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Lunavel"));
    QApplication::setApplicationName(QStringLiteral("Lunavel"));
    QApplication::setApplicationDisplayName(QStringLiteral("ルナヴェル"));
    QApplication::setStyle(new HintStyle);
    QApplication::setWindowIcon(MoonIcon());
    lunavel::EnsureUtf8Locale();

    const CommandLine line = ParseCommandLine(QApplication::arguments());
    const std::filesystem::path dataFolder = lunavel::DefaultDataFolder();
    std::error_code ec;
    std::filesystem::create_directories(dataFolder, ec);
    const QString folder = QString::fromStdString(dataFolder.string());
    if (ec) {
        lunavel::gui::MessageBoxes::critical(nullptr, QStringLiteral("ルナヴェル"),
                                             QStringLiteral("データフォルダーを作成できません: ") + folder);
        return 1;
    }

    lunavel::gui::SingleInstance instance(folder);
    if (!instance.TryBecomePrimary()) {
        instance.HandOver(line.archive);
        return 0;
    }

    QPointer<TfrmAbout> splash = line.screenshot.isEmpty() ? TfrmAbout::ShowSplash() : nullptr;
    QtSettingsStore settings;
    TfrmLunavel window(settings, DeveloperIniPath(), dataFolder);
    window.SetCommandLineArchive(line.archive);
    QObject::connect(&instance, &lunavel::gui::SingleInstance::activationRequested, &window,
                     &TfrmLunavel::ActivateFromOtherInstance);
    window.show();
    window.activateWindow();
    // The splash leaves once the main window is up, also where no window manager moves activation.
    QTimer::singleShot(0, &window, [splash] {
        if (splash) splash->close();
    });

    if (!line.screenshot.isEmpty()) {
        QTimer::singleShot(0, &window, [&window, &line] {
            // Pictures for the documentation: the day's first race, or the one asked for.
            for (int r = 0; r < line.race; ++r)
                window.ImgBtn4Click();
            const bool saved = window.grab().save(line.screenshot);
            QCoreApplication::exit(saved ? 0 : 1);
        });
    }
    return app.exec();
}
