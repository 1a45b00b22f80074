#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lunavel {

// The most ReadFileBytes reads when the caller names no smaller limit.
inline constexpr std::uintmax_t kMaxReadBytes = 64u * 1024 * 1024;

// Whole regular file as raw bytes. Throws IoError when it is missing, not a regular file (a folder,
// a FIFO, a device) or cannot be read, and InputError when it is larger than `maxBytes`; both before
// anything is read.
std::string ReadFileBytes(const std::filesystem::path& path, std::uintmax_t maxBytes = kMaxReadBytes);

// The lines of a regular file as SplitLines cuts them, read in pieces of kReadPieceBytes straight
// into the lines, never holding the whole file twice. Throws as ReadFileBytes.
inline constexpr std::size_t kReadPieceBytes = 256 * 1024;
std::vector<std::string> ReadFileLines(const std::filesystem::path& path,
                                       std::uintmax_t maxBytes = kMaxReadBytes);

// Feeds a regular file to `piece` in pieces of at most kReadPieceBytes, for a reader that needs no
// copy of the whole (a hash). Throws as ReadFileBytes.
void ReadFilePieces(const std::filesystem::path& path, std::uintmax_t maxBytes,
                    const std::function<void(std::string_view)>& piece);

// A whole regular file's bytes and its lines, cut as SplitLines cuts them, as views into those bytes.
struct FileLineViews {
    std::unique_ptr<char[]> bytes;
    std::vector<std::string_view> lines;
};
// Reads a whole file into one buffer (never cleared first) and cuts it into line views, for a reader
// that copies the lines into strings it already holds. Throws as ReadFileBytes.
FileLineViews ReadFileLineViews(const std::filesystem::path& path, std::uintmax_t maxBytes = kMaxReadBytes);

// True when `path` names something (links followed); false when it or a folder on the way is missing
// or a link dangles. Throws IoError for anything else (a looping link, no permission to look).
bool FileExists(const std::filesystem::path& path);

// Removes a file (or an empty folder) or renames one, for clean-ups and take-backs that do what they
// can: a failure is not reported.
void RemoveQuietly(const std::filesystem::path& path);
void RenameQuietly(const std::filesystem::path& from, const std::filesystem::path& to);

// True when the folder holds an entry of that name, whatever it is (a dangling link included).
bool EntryExists(const std::filesystem::path& path);

// Splits raw bytes into lines as a text-file reader does: LF, CR LF or a lone CR end a line; a last
// line without a line end still counts; an empty line takes a slot. "a\r\nb\r\n" gives {"a", "b"}.
std::vector<std::string> SplitLines(std::string_view bytes);

// Writes bytes to a new file in the target's folder with an unpredictable name, created exclusively
// and never through a link, and returns that name; the caller renames it into place or removes it.
// Throws IoError (nothing is left behind).
std::filesystem::path WriteTemporarySibling(const std::filesystem::path& target, std::string_view bytes);

// Writes bytes through WriteTemporarySibling and renames the file over the target (a link standing
// at the target is replaced, never followed), so a crash never leaves half a file. Throws IoError
// (the temporary file is removed).
void WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes);

// Writes bytes as WriteFileAtomic does, for a file in a private folder that no reader looks into (a
// staging folder), without waiting for the disk: its writeback is started and SyncFiles must put it
// on disk before a rename shows it anywhere else. Throws IoError (nothing is left behind).
void WriteStagedFile(const std::filesystem::path& path, std::string_view bytes);

// fsync(2) of every file named. Files whose writeback was started together (WriteStagedFile) reach
// the disk in one commit of the file system's journal rather than one each. Throws IoError.
void SyncFiles(const std::vector<std::filesystem::path>& files);

// Joins lines with CR LF after every line, the last included.
std::string JoinCrLf(const std::vector<std::string>& lines);

// Message text for an I/O failure on a path, in the program's language.
std::string IoMessage(std::string_view what, const std::filesystem::path& path);

// Message text for a failed system call on a path: the reason the error number gives, in the
// program's language, then the path.
std::string IoErrorMessage(int errorNumber, const std::filesystem::path& path);

}  // namespace lunavel
