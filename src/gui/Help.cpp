#include "gui/Help.h"

#include <string>

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace lunavel::gui {

QString HelpIndexPath() {
    for (const char* dir : {LUNAVEL_DOCS_DIR, LUNAVEL_INSTALL_DOCS_DIR}) {
        const QString index = QDir(QString::fromUtf8(dir)).filePath(QStringLiteral("index.html"));
        if (QFileInfo(index).isFile()) return index;
    }
    return {};
}

bool OpenHelp() {
    const QString index = HelpIndexPath();
    if (index.isEmpty()) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(index));
}

bool OpenWebAddress(lunavel::SettingsStore& settings, std::string_view name) {
    const lunavel::StoredSetting* row = lunavel::FindStoredSetting("URL", name);
    const std::string fallback = row ? std::string(row->defaultValue) : std::string();
    const std::string address = lunavel::ReadTextSetting(settings, "URL", name, fallback);
    const QUrl url(QString::fromStdString(address).trimmed(), QUrl::StrictMode);
    // The settings file is plain text: a web address must not turn into a local file or program.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    return QDesktopServices::openUrl(url);
}

}  // namespace lunavel::gui
