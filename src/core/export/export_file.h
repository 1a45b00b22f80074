#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Writing the export files: the other programs that read them expect CP932 with CR LF after every
// line, the last included, and no byte-order mark.
namespace lunavel {

// The message when a file exists and the caller has not confirmed replacing it.
inline constexpr std::string_view kFileExistsMessage = "同名のファイルが存在します。";

// Throws InputError (kFileExistsMessage and the path) when `path` exists and `replace` is false.
void RefuseExisting(const std::filesystem::path& path, bool replace);

// The message when an output file would replace something that is no file.
inline constexpr std::string_view kNotAFileMessage = "通常のファイルではないため書き込めません。";

// Throws InputError (a reason, CR LF, the path) when `path` cannot take an output file: it exists
// and `replace` is false (kFileExistsMessage), or, whatever `replace` says, it is something other
// than a regular file or a link (kNotAFileMessage): a FIFO would block the writer and a device or
// a folder is not the user's file to replace.
void RefuseOutputTarget(const std::filesystem::path& path, bool replace);

// Writes bytes as they stand (a printed PDF) to `path`: refused as RefuseOutputTarget says, then
// written to a temporary file in its folder, flushed to disk and renamed over it, so a full disk or
// a failed write leaves no file and the old one as it was. Throws InputError for a refusal and
// IoError when writing fails, each with a reason, CR LF, and the path.
void SaveOutputBytes(const std::filesystem::path& path, std::string_view bytes, bool replace);

// Writes UTF-8 lines as CP932, CR LF after every line, through a temporary file and a rename.
// Throws InputError when the file exists and `replace` is false, IoError when it cannot be written.
void SaveExportLines(const std::filesystem::path& path, const std::vector<std::string>& lines, bool replace);
// The bytes of a UTF-8 text as an export file holds them (CP932).
std::string ExportTextBytes(std::string_view text);
// The same for a UTF-8 text that already ends every line in CR LF.
void SaveExportText(const std::filesystem::path& path, std::string_view text, bool replace);

// The date part of the default file names: characters 3-4, 6-7 and 9-10 of a RaceDate
// ("2009/06/07(日)" → "090607"). Anything but an ASCII letter or digit becomes "_", so a
// malformed date in the data can never put a path delimiter into a file name.
std::string ExportDateText(std::string_view raceDate);

}  // namespace lunavel
