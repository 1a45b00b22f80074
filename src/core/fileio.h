#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lunavel {

// Whole file as raw bytes; throws IoError when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);

// Splits raw bytes into lines as a text-file reader does: LF, CR LF or a lone CR end a line; a last
// line without a line end still counts; an empty line takes a slot. "a\r\nb\r\n" gives {"a", "b"}.
std::vector<std::string> SplitLines(std::string_view bytes);

// Writes bytes to a temporary file in the target's folder and renames it over the target, so a crash
// never leaves half a file. Throws IoError (the temporary file is removed).
void WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes);

// Joins lines with CR LF after every line, the last included.
std::string JoinCrLf(const std::vector<std::string>& lines);

// A temporary file name next to `target` that no other writer of this process uses.
std::filesystem::path TemporarySibling(const std::filesystem::path& target);

// Message text for an I/O failure on a path, in the program's language.
std::string IoMessage(std::string_view what, const std::filesystem::path& path);

}  // namespace lunavel
