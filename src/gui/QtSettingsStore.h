#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

#include "core/settings/settings.h"

class QSettings;

// The user's settings through QSettings: organisation and application "Lunavel", the registry on
// Windows and an INI file in the user's config folder elsewhere. Every value is written as text.
class QtSettingsStore : public lunavel::SettingsStore {
public:
    QtSettingsStore();
    // An explicit INI file (tests, portable runs).
    explicit QtSettingsStore(const QString& iniPath);
    ~QtSettingsStore() override;
    QtSettingsStore(const QtSettingsStore&) = delete;
    QtSettingsStore& operator=(const QtSettingsStore&) = delete;

    std::optional<std::string> Read(std::string_view section, std::string_view name) const override;
    void Write(std::string_view section, std::string_view name, std::string value) override;

    // Where the values live (a file path, or a registry path on Windows).
    QString location() const;

private:
    std::unique_ptr<QSettings> settings_;
};
