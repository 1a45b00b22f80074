/*
 * Parses the data service's settings file into named sections and answers lookups by section and
 * key. Parse drops lines holding only spaces and tabs while they are still CP932 bytes, decodes
 * the rest, lets each "[NAME]" line pick the vector kept under the upper-cased name, and appends
 * the following lines to it. HasSection and Lines upper-case the asked name before the map lookup,
 * and Value searches the lines that Lines returns.
 */
#include "core/download/settei.h"

#include "core/fileio.h"
#include "core/text/cp932.h"

namespace lunavel {

namespace {

// An empty line is blank too. Only ASCII space and tab count, so a line of full-width spaces is
// kept.
bool IsBlankLine(std::string_view line) {
    for (const char c : line)
        if (c != ' ' && c != '\t') return false;
    return true;
}

}  // namespace

std::string AsciiUpper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

SetteiFile SetteiFile::Parse(std::string_view bytes) {
    SetteiFile file;
    std::vector<std::string>* current = nullptr;
    for (const std::string& raw : SplitLines(bytes)) {
        if (IsBlankLine(raw)) continue;
        std::string line = DecodeCp932(raw);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            // operator[] creates the section or reuses it, so a repeated name keeps appending. The
            // pointer stays valid while later sections are inserted, because std::map never moves
            // its elements.
            current = &file.sections_[AsciiUpper(std::string_view(line).substr(1, line.size() - 2))];
            continue;
        }
        if (current != nullptr) current->push_back(std::move(line));
    }
    return file;
}

SetteiFile SetteiFile::Load(const std::filesystem::path& path) {
    return Parse(ReadFileBytes(path));
}

bool SetteiFile::HasSection(std::string_view section) const {
    return sections_.find(AsciiUpper(section)) != sections_.end();
}

std::optional<std::string> SetteiFile::Value(std::string_view section, std::string_view key) const {
    const std::string wanted = AsciiUpper(key);
    for (const std::string& line : Lines(section)) {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        // The key is not trimmed: "Key =x" has the key "KEY ", which does not match "key". The
        // value keeps any later "=", so "a=b=c" yields "b=c".
        if (AsciiUpper(std::string_view(line).substr(0, equals)) == wanted) return line.substr(equals + 1);
    }
    return std::nullopt;
}

const std::vector<std::string>& SetteiFile::Lines(std::string_view section) const {
    static const std::vector<std::string> kNone;
    const auto it = sections_.find(AsciiUpper(section));
    return it == sections_.end() ? kNone : it->second;
}

}  // namespace lunavel
