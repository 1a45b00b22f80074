/*
 * Reads and writes the last folder each file dialog used, kept as text under the "Folders"
 * section. A read falls back to the given folder and then to empty whenever the stored path is no
 * longer a directory. A write always stores an absolute path.
 */
#include "gui/Folders.h"

#include <QDir>
#include <QFileInfo>

namespace lunavel::gui {

QString RememberedFolder(const lunavel::SettingsStore& settings, std::string_view name,
                         const QString& fallback) {
    const QString stored = QString::fromStdString(lunavel::ReadTextSetting(settings, "Folders", name, ""));
    if (!stored.isEmpty() && QFileInfo(stored).isDir()) return stored;
    if (!fallback.isEmpty() && QFileInfo(fallback).isDir()) return fallback;
    return {};
}

QString InRememberedFolder(const lunavel::SettingsStore& settings, std::string_view name,
                           const QString& fileName) {
    const QString folder = RememberedFolder(settings, name);
    return folder.isEmpty() ? fileName : QDir(folder).filePath(fileName);
}

void RememberFolder(lunavel::SettingsStore& settings, std::string_view name, const QString& path,
                    bool isFolder) {
    if (path.isEmpty()) return;
    // For a chosen file the absolute parent folder is stored; with isFolder set, the path itself
    // is stored, made absolute.
    const QString folder = isFolder ? QFileInfo(path).absoluteFilePath() : QFileInfo(path).absolutePath();
    lunavel::WriteTextSetting(settings, "Folders", name, folder.toStdString());
}

}  // namespace lunavel::gui
