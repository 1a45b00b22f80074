#pragma once

#include <string_view>

#include <QString>

#include "core/settings/settings.h"

// The help pages that come with the program and the web addresses it opens in the browser.
namespace lunavel::gui {

// index.html of the help pages: the source tree's copy when the program runs from a build, else the
// installed copy; empty when neither exists.
QString HelpIndexPath();

// Opens the help pages' contents in the default browser; false when there are none or opening failed.
bool OpenHelp();

// Opens the web address stored under section "URL" (name "Support", "Portal" or "Home"; the table's
// default when not stored). Only http and https addresses are opened; false otherwise or on failure.
bool OpenWebAddress(lunavel::SettingsStore& settings, std::string_view name);

}  // namespace lunavel::gui
