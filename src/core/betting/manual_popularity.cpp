#include "core/betting/manual_popularity.h"

#include <algorithm>
#include <cstddef>
#include <system_error>

#include "core/error.h"
#include "core/fileio.h"
#include "core/staging/staging.h"
#include "core/text/cp932.h"
#include "core/text/divide.h"
#include "core/text/strings.h"

namespace lunavel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kOddsRankKey = "OddsRank";

char FoldAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Names compare as Windows INI names do: ASCII letters without regard to case. A trail byte of a
// double-byte character may look like a letter, so it is compared exactly.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (IsCp932LeadByte(static_cast<unsigned char>(a[i]))) {
            if (a[i] != b[i]) return false;
            if (++i < a.size() && a[i] != b[i]) return false;
        } else if (FoldAscii(a[i]) != FoldAscii(b[i])) {
            return false;
        }
    }
    return true;
}

std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The name of a "[name]" line; false for any other line. "]" may be the trail byte of a double-byte
// character (ゾ is 0x83 0x5D), so the closing bracket is searched character by character.
bool SectionHeader(std::string_view line, std::string_view& name) {
    line = Trim(line);
    if (line.empty() || line.front() != '[') return false;
    std::size_t i = 1;
    while (i < line.size() && line[i] != ']')
        i += IsCp932LeadByte(static_cast<unsigned char>(line[i])) ? 2u : 1u;
    name = Trim(line.substr(1, std::min(i, line.size()) - 1));
    return true;
}

// Key and value of a "key=value" line; false when the line has no "=" ("=" is never a trail byte).
bool KeyLine(std::string_view line, std::string_view& key, std::string_view& value) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return false;
    key = Trim(line.substr(0, equals));
    value = Trim(line.substr(equals + 1));
    return true;
}

struct SectionSpan {
    std::size_t header;  // line of "[name]"
    std::size_t end;     // next section's header line, or the number of lines
};

std::optional<SectionSpan> FindSection(const std::vector<std::string>& lines, std::string_view name) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view found;
        if (!SectionHeader(lines[i], found) || !SameName(found, name)) continue;
        std::size_t end = i + 1;
        std::string_view next;
        while (end < lines.size() && !SectionHeader(lines[end], next))
            ++end;
        return SectionSpan{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> FindKey(const std::vector<std::string>& lines, const SectionSpan& span,
                                   std::string_view key) {
    for (std::size_t i = span.header + 1; i < span.end; ++i) {
        std::string_view found;
        std::string_view value;
        if (KeyLine(lines[i], found, value) && SameName(found, key)) return i;
    }
    return std::nullopt;
}

// One file of a day holds a few dozen short lines.
constexpr std::uintmax_t kMaxFileBytes = 1024 * 1024;

// The lines of the file and, beside them, each line's end as it stands ("\r\n", "\n", "\r" or none
// for a last line without one), so that a rewrite gives back every line it does not change byte
// for byte.
struct IniFile {
    std::vector<std::string> lines;
    std::vector<std::string> ends;
};

IniFile ReadIniFile(const fs::path& file) {
    IniFile ini;
    if (!FileExists(file)) return ini;
    const std::string bytes = ReadFileBytes(file, kMaxFileBytes);
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const char c = bytes[i];
        if (c != '\n' && c != '\r') {
            ++i;
            continue;
        }
        const std::size_t endLength = c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n' ? 2 : 1;
        ini.lines.push_back(bytes.substr(start, i - start));
        ini.ends.push_back(bytes.substr(i, endLength));
        i += endLength;
        start = i;
    }
    if (start < bytes.size()) {
        ini.lines.push_back(bytes.substr(start));
        ini.ends.emplace_back();
    }
    return ini;
}

std::string JoinIni(const IniFile& ini) {
    std::string out;
    for (std::size_t i = 0; i < ini.lines.size(); ++i)
        out += ini.lines[i] + ini.ends[i];
    return out;
}

// Only digits may reach the file name: the date comes from the race-day files, and a "/" or ".."
// there must not move the file out of UserOdds.
std::string DateDigits(std::string_view raceDate, std::size_t pos, std::size_t len) {
    std::string part(raceDate.substr(std::min(pos, raceDate.size()), len));
    for (char& c : part)
        if (c < '0' || c > '9') c = '_';
    return part;
}

}  // namespace

fs::path ManualPopularityPath(const fs::path& dataFolder, std::string_view raceDate) {
    const std::string name =
        DateDigits(raceDate, 0, 4) + DateDigits(raceDate, 5, 2) + DateDigits(raceDate, 8, 2) + ".ods";
    return dataFolder / "UserOdds" / name;
}

std::string ManualPopularitySection(std::string_view raceCourse, std::string_view raceNumber) {
    return std::string(raceCourse) + std::string(raceNumber) + "R";
}

std::optional<std::vector<int>> ReadManualPopularity(const fs::path& file, std::string_view section) {
    if (!FileExists(file)) return std::nullopt;
    const std::vector<std::string> lines = SplitLines(ReadFileBytes(file, kMaxFileBytes));
    const std::optional<SectionSpan> span = FindSection(lines, EncodeCp932(section));
    if (!span) return std::nullopt;
    const std::optional<std::size_t> at = FindKey(lines, *span, kOddsRankKey);
    if (!at) return std::nullopt;
    std::string_view key;
    std::string_view value;
    KeyLine(lines[*at], key, value);
    if (value.find(',') == std::string_view::npos) return std::nullopt;

    std::vector<int> ranks;
    const TDivide items(value, ',');
    const auto count = static_cast<int>(items.GetItems().size());
    for (const std::string& item : items.GetItems()) {
        // The list is used only when it has one item per runner, so a rank outside 0 … items is no
        // rank of this race (the ranking indexes by rank): it counts as not entered.
        const int rank = StrToIntDef0(item);
        ranks.push_back(rank >= 0 && rank <= count ? rank : 0);
    }
    return ranks;
}

void SaveManualPopularity(const fs::path& file, std::string_view section, const std::vector<int>& ranks) {
    const fs::path folder = file.parent_path();
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec || !fs::is_directory(folder, ec))
            throw IoError("フォルダを作成できません。\r\n" + folder.string());
    }

    // Read, changed and written back as one step: the ranks another program saves meanwhile (another
    // race of the same day) are not overwritten with the file as it was before.
    const DataFolderLock hold(folder.parent_path());
    IniFile ini = ReadIniFile(file);
    std::vector<std::string>& lines = ini.lines;
    std::string value;
    for (std::size_t i = 0; i < ranks.size(); ++i) {
        if (i > 0) value += ',';
        value += std::to_string(ranks[i]);
    }
    const std::string keyLine = std::string(kOddsRankKey) + "=" + value;
    const std::string sectionName = EncodeCp932(section);
    // A line is added after one that may be the last of the file without a line end.
    const auto insert = [&ini](std::size_t at, std::string line) {
        if (at > 0 && ini.ends[at - 1].empty()) ini.ends[at - 1] = "\r\n";
        ini.lines.insert(ini.lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
        ini.ends.insert(ini.ends.begin() + static_cast<std::ptrdiff_t>(at), "\r\n");
    };

    if (const std::optional<SectionSpan> span = FindSection(lines, sectionName)) {
        if (const std::optional<std::size_t> at = FindKey(lines, *span, kOddsRankKey)) {
            lines[*at] = keyLine;
            if (ini.ends[*at].empty()) ini.ends[*at] = "\r\n";
        } else {
            // After the section's last non-empty line, so the empty line before the next section stays.
            std::size_t insertAt = span->end;
            while (insertAt > span->header + 1 && Trim(lines[insertAt - 1]).empty())
                --insertAt;
            insert(insertAt, keyLine);
        }
    } else {
        insert(lines.size(), "[" + sectionName + "]");
        insert(lines.size(), keyLine);
    }
    WriteFileAtomic(file, JoinIni(ini));
}

std::vector<std::string> PopularityItems(int runnerCount) {
    std::vector<std::string> items{""};
    for (int n = 1; n <= runnerCount; ++n)
        items.push_back(std::to_string(n) + "位");
    return items;
}

}  // namespace lunavel
