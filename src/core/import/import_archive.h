#pragma once

#include <filesystem>
#include <string>

#include "core/data/archive.h"
#include "core/data/race_day.h"

namespace lunavel {

struct ImportResult {
    bool loaded = false;  // LoadRaceDay succeeded: the caller shows race 0
    // The message to show (UTF-8, CR LF as written); empty when none. With `loaded` it is a
    // warning (kNoOddsMessage, kNotStoredMessage): the day is current all the same.
    std::string message;
};

// The warning of an import whose day became current but could not be kept in the library of days;
// the reason follows it.
inline constexpr const char* kNotStoredMessage =
    "データを読み込みましたが、開催日を保存できませんでした。\r\n";

// Imports a race-day archive (and its companion odds archive beside it) into `dataFolder`,
// normalises md3 and tok files to md2 and reloads `day`, as one transaction: only the entries named
// in the race-day file list are extracted (16 MiB in all at most), everything is converted and
// loaded from a private folder inside `dataFolder`, and only then are "mol_den1.md2",
// "mol_den2.md2", "mol_uma.md2" and "mol_ods.md2" renamed into place and `day` replaced. On any
// failure (a message, or InputError/IoError from the load or the renames) the folder and `day`
// stay as they were. A day with races is then kept in the library of days; when only that last
// step fails, the day stays current and `message` is kNotStoredMessage with the reason. A day
// whose archives hold no odds is loaded without them (the odds file left by an earlier day keeps
// only lines of this day's races, see KeepOwnOdds) and warned of with kNoOddsMessage. A results
// database of the folder is then brought up to date (UpdateResultsAfterStore); when that fails,
// `message` says so and the day stays current and stored. When
// `progress` says cancelled before the commit, nothing changes and the result is empty.
ImportResult ImportArchive(const std::filesystem::path& archive, const std::filesystem::path& dataFolder,
                           RaceDay& day, const ImportProgress& progress = {});

}  // namespace lunavel
