#pragma once

#include <filesystem>
#include <string_view>

#include "core/settings/settings.h"

// The desktop program's settings file (Qt's INI format) read without Qt, so that the command line
// signs in as the window would. Only reading: the command line never changes the window's settings.
namespace lunavel {

// Where the desktop program keeps its settings: $XDG_CONFIG_HOME/Lunavel/Lunavel.ini, else
// ~/.config/Lunavel/Lunavel.ini.
std::filesystem::path DesktopSettingsFile();

// Adds the values of INI text to `store`: "[Section]" lines, "name=value" lines (names with %XX
// escapes decoded), values as Qt writes them — quoted parts, backslash escapes (\n, \", \\, \xHHHH,
// octal), a leading "@@" for "@", unquoted blanks around the value dropped, a list's commas kept as
// commas. Lines starting with ";" or "#" and lines without "=" are skipped.
void ReadIniText(std::string_view text, MemorySettingsStore& store);

// The values of the INI file at `path`; an empty store when it does not exist. Throws IoError when it
// exists and cannot be read.
MemorySettingsStore ReadIniFile(const std::filesystem::path& path);

}  // namespace lunavel
