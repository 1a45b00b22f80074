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
    std::string message;  // the message to show (UTF-8, CR LF as written); empty when none
};

// The refusal message for an archive without record files.
inline constexpr const char* kNoDataMessage =
    "指定した書庫ファイルにデータは含まれておりません。\r\n\r\n正しいMOLデータをご利用ください。";

// Imports a race-day archive (and its companion odds archive beside it) into `dataFolder`,
// normalises md3 and tok files to md2 and reloads `day`. Never leaves half a record file: each file
// is written under a temporary name and renamed. Throws InputError/IoError from the reload.
ImportResult ImportArchive(const std::filesystem::path& archive, const std::filesystem::path& dataFolder,
                           RaceDay& day, const ImportProgress& progress = {});

// Converts one md3 file to the md2 file of the same base name (CR LF lines) and deletes the md3
// file. "mol_uma.md3" and other names are copied line for line. Throws IoError.
void ConvertMd3(const std::filesystem::path& md3);

// Builds the md2 line of an md3 line of the given file name ("mol_den1.md3", "mol_den2.md3",
// "mol_ods.md3"); other names return the line unchanged. Short lines give shorter pieces.
std::string Md3LineToMd2(std::string_view fileName, std::string_view line);

}  // namespace lunavel
