#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lunavel {

// The data service's settings file: "[NAME]" lines open sections (names without regard to case),
// the lines that follow belong to the section; blank lines and lines before the first section are
// dropped and nothing is trimmed. A section named twice gathers the lines of both in file order.
class SetteiFile {
public:
    // Parses CP932 bytes (any line end); the lines are kept as UTF-8.
    static SetteiFile Parse(std::string_view bytes);
    // Parses the file at `path`; throws IoError when it cannot be read.
    static SetteiFile Load(const std::filesystem::path& path);

    bool HasSection(std::string_view section) const;
    // Everything after the first "=" of the first line of the section whose text before that "="
    // equals `key` without regard to case; nullopt when no line has the key or the section is absent.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    // The lines of the section in file order; empty when the section is absent.
    const std::vector<std::string>& Lines(std::string_view section) const;

private:
    // Keyed by the upper-case section name.
    std::map<std::string, std::vector<std::string>, std::less<>> sections_;
};

// ASCII upper case of the text; other bytes unchanged.
std::string AsciiUpper(std::string_view text);

}  // namespace lunavel
