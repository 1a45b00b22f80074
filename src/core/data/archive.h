#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/data/race_day.h"

namespace lunavel {

// Progress of the extraction, 0-100, called with 0 again when an extraction ends; and, when set,
// the question an import asks before it commits: true leaves the data folder and the day as they
// were. Made from a bare progress function too.
struct ImportProgress {
    std::function<void(int percent)> percent;
    std::function<bool()> cancelled;

    ImportProgress() = default;
    template <typename F>
    requires std::is_invocable_v<F&, int> ImportProgress(F report)
        : percent(std::move(report)) {}  // NOLINT(google-explicit-constructor)

    explicit operator bool() const { return static_cast<bool>(percent); }
    void operator()(int p) const {
        if (percent) percent(p);
    }
    bool Cancelled() const { return cancelled && cancelled(); }
};

// The refusal message for an archive without record files.
inline constexpr const char* kNoDataMessage =
    "指定した書庫ファイルにデータは含まれておりません。\r\n\r\n正しいMOLデータをご利用ください。";

// The message for an archive path that names no file; the path follows it.
inline constexpr const char* kNoFileMessage = "指定したファイルが見つかりません。\r\n";
inline constexpr const char* kFolderNotArchiveMessage =
    "指定したのはフォルダです。書庫ファイル（.lzh）を指定してください。\r\n";

// Why `archive` is refused before anything is written: kNoFileMessage and the path (control
// characters shown as "\xNN") when it names no file, kNoDataMessage when it holds none of the
// marker entries of a race day. "" when it may be extracted.
std::string ArchiveRefusal(const std::filesystem::path& archive);

// Extracts a race-day archive (and its companion odds archive beside it, "j…" for "hb…" and
// "md3_jb…" for "md3_hb…", found whatever the case of either name) into `folder`: only the
// entries named in the race-day file list (16 MiB in all at most), each written whole, then md3
// and tok files normalised to md2. The files are written as staged files (WriteStagedFile): not yet
// waited for on disk, which CommitDay does before it shows them. Returns the message listing what
// could not be extracted (and then normalises nothing); "" when all was. Throws IoError from the
// conversion.
std::string ExtractDayArchive(const std::filesystem::path& archive, const std::filesystem::path& folder,
                              const ImportProgress& progress = {});

// The warning of an import whose day has no odds file; what was looked for follows it.
inline constexpr const char* kNoOddsMessage = "予想オッズのファイルが見つかりません: ";

// kNoOddsMessage and the companion archive looked for (or, when it was there, the odds file it
// lacked) when ExtractDayArchive gave `staging` no "mol_ods.md2"; "" when it did.
std::string MissingOddsWarning(const std::filesystem::path& archive, const std::filesystem::path& staging);

// The record files a load of a newly extracted day reads: those `staging` holds, the data folder's
// (an earlier import's) for the rest.
RaceDayFiles FilesOfNewDay(const std::filesystem::path& staging, const std::filesystem::path& dataFolder);

// Converts one md3 file to the md2 file of the same base name (CR LF lines, written as a staged
// file) and deletes the md3 file. "mol_uma.md3" and other names are copied line for line. Throws IoError.
void ConvertMd3(const std::filesystem::path& md3);

// Builds the md2 line of an md3 line of the given file name ("mol_den1.md3", "mol_den2.md3",
// "mol_ods.md3"); other names return the line unchanged. Short lines give shorter pieces.
std::string Md3LineToMd2(std::string_view fileName, std::string_view line);

}  // namespace lunavel
