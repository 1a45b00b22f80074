#pragma once

#include <string_view>

#include <QString>

#include "core/settings/settings.h"

// The folder each file dialog last used, kept in the settings (section "Folders").
namespace lunavel::gui {

// The folder stored under `name` when it still exists; else `fallback` when that exists; else empty.
QString RememberedFolder(const lunavel::SettingsStore& settings, std::string_view name,
                         const QString& fallback = {});

// `fileName` placed in the remembered folder (as it is without one).
QString InRememberedFolder(const lunavel::SettingsStore& settings, std::string_view name,
                           const QString& fileName);

// Stores the folder of `path` (a file chosen in a dialog) under `name`; `isFolder`: `path` is itself
// the folder. Nothing for an empty path.
void RememberFolder(lunavel::SettingsStore& settings, std::string_view name, const QString& path,
                    bool isFolder = false);

}  // namespace lunavel::gui
