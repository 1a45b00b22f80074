#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "core/data/race_day.h"

namespace lunavel {

// Progress of the extraction, 0-100; called with 0 again when an extraction ends.
using ImportProgress = std::function<void(int percent)>;

struct ImportResult {
    bool loaded = false;  // LoadRaceDay succeeded: the caller shows race 0
    // The message to show (UTF-8, CR LF as written); empty when none. With `loaded` it is a
    // warning (kNotStoredMessage): the day is current all the same.
    std::string message;
};

// The refusal message for an archive without record files.
inline constexpr const char* kNoDataMessage =
    "指定した書庫ファイルにデータは含まれておりません。\r\n\r\n正しいMOLデータをご利用ください。";

// The message for an archive path that names no file; the path follows it.
inline constexpr const char* kNoFileMessage = "指定したファイルが見つかりません。\r\n";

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
// step fails, the day stays current and `message` is kNotStoredMessage with the reason.
ImportResult ImportArchive(const std::filesystem::path& archive, const std::filesystem::path& dataFolder,
                           RaceDay& day, const ImportProgress& progress = {});

// A private folder inside `folder` (same file system, so its files can be renamed into place),
// removed with what is left in it. Folders of the same prefix that an ended program left behind
// (unlocked and older than a minute) are removed first. Throws IoError when it cannot be made.
class StagingFolder {
public:
    explicit StagingFolder(const std::filesystem::path& folder, const char* prefix = ".import-");
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    int lock_ = -1;  // the folder, locked (flock) while in use
};

// Renames the day files present in `staging` ("mol_den1.md2" … "mol_ods.md2") into `dataFolder`.
// When one cannot be put in place, those already moved are taken back and IoError is thrown, so
// the folder holds the old day again.
void CommitDay(const std::filesystem::path& staging, const std::filesystem::path& dataFolder);

// Converts one md3 file to the md2 file of the same base name (CR LF lines) and deletes the md3
// file. "mol_uma.md3" and other names are copied line for line. Throws IoError.
void ConvertMd3(const std::filesystem::path& md3);

// Builds the md2 line of an md3 line of the given file name ("mol_den1.md3", "mol_den2.md3",
// "mol_ods.md3"); other names return the line unchanged. Short lines give shorter pieces.
std::string Md3LineToMd2(std::string_view fileName, std::string_view line);

}  // namespace lunavel
