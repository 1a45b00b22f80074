/*
 * Maps the core's section and name pairs onto QSettings keys of the form "section/name", reads
 * values back as text and writes each one straight through to the store. Each instance owns one
 * QSettings: the default constructor picks the platform's user store, the other an INI file at the
 * given path.
 */
#include "gui/QtSettingsStore.h"

#include <QSettings>
#include <QStringList>
#include <QVariant>

namespace {

QString Key(std::string_view section, std::string_view name) {
    // Both parts are read as UTF-8 by their size, so views without a closing zero work; section
    // "Grid" and name "Width" make the key "Grid/Width".
    return QString::fromUtf8(section.data(), static_cast<qsizetype>(section.size())) + QLatin1Char('/') +
           QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace

QtSettingsStore::QtSettingsStore()
#ifdef Q_OS_WIN
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            QStringLiteral("Lunavel"), QStringLiteral("Lunavel")))
#else
    : settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                            QStringLiteral("Lunavel"), QStringLiteral("Lunavel")))
#endif
{
}

QtSettingsStore::QtSettingsStore(const QString& iniPath)
    : settings_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {}

QtSettingsStore::~QtSettingsStore() = default;

std::optional<std::string> QtSettingsStore::Read(std::string_view section, std::string_view name) const {
    const QVariant value = settings_->value(Key(section, name));
    // A missing key gives nullopt, so callers can tell it from a stored empty text.
    if (!value.isValid()) return std::nullopt;
    // A hand-edited INI line "a,b" comes back as a list; it was one text to the user.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(',')).toStdString();
    return value.toString().toStdString();
}

void QtSettingsStore::Write(std::string_view section, std::string_view name, std::string value) {
    settings_->setValue(Key(section, name), QString::fromStdString(value));
    // Syncing after every write puts each value into permanent storage at once.
    settings_->sync();
}

QString QtSettingsStore::location() const {
    return settings_->fileName();
}
