#pragma once

#include <filesystem>

namespace lunavel {

// The data folder: $LUNAVEL_HOME when set, else $XDG_DATA_HOME/Lunavel, else ~/.local/share/Lunavel.
// It holds the current day's record files, UserOdds/, kakin.log and settei.txt.
std::filesystem::path DefaultDataFolder();

}  // namespace lunavel
