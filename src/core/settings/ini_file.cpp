/*
 * Reads settings text in the INI format the header describes into a MemorySettingsStore, without
 * Qt. ReadIniFile returns an empty store for an empty or missing path, otherwise hands the file's
 * bytes to ReadIniText. ReadIniText splits the text into lines, tracks the current section, and
 * decodes each name through UnescapedName and each value through UnescapedValue. UnescapedValue
 * handles quoting, backslash escapes, surrogate pairs and blanks around the value, building UTF-8
 * with AppendUtf8.
 */
#include "core/settings/ini_file.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include "core/fileio.h"

namespace lunavel {

namespace {

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // Only called after IsHex; `| 0x20` folds an upper-case letter to lower case, so 'C' and 'c'
    // both give 12.
    return (c | 0x20) - 'a' + 10;
}

// The byte count follows the code's range; for example 0x3042 is below 0x10000 and becomes the
// three bytes E3 81 82.
void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string_view Trim(std::string_view text) {
    // Carriage return counts as a blank so lines of a CRLF file lose it.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// "%XX" in a name is the byte XX (Qt escapes every character outside a plain name that way).
std::string UnescapedName(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // A '%' not followed by two hex digits is kept as it is; "%20" becomes a space.
        if (name[i] == '%' && i + 2 < name.size() && IsHex(name[i + 1]) && IsHex(name[i + 2])) {
            out += static_cast<char>(HexValue(name[i + 1]) * 16 + HexValue(name[i + 2]));
            i += 2;
        } else {
            out += name[i];
        }
    }
    return out;
}

// A value as Qt writes it: quoted parts keep their blanks, escapes stand for one character, and a
// UTF-16 surrogate pair written as two \x escapes becomes one character.
std::string UnescapedValue(std::string_view raw) {
    std::string out;
    bool quoted = false;
    std::size_t kept = 0;  // out's length up to the last character that is not an unquoted blank
    // A high surrogate from an escape, held until the next escape decides whether it pairs.
    char32_t highSurrogate = 0;
    const auto keep = [&] { kept = out.size(); };
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '"') {
            quoted = !quoted;
            // keep() here means a closing quote protects the quoted blanks before it from the
            // final resize.
            keep();
            continue;
        }
        if (c == '\\' && i + 1 < raw.size()) {
            const char e = raw[++i];
            char32_t code = 0;
            bool isCode = false;
            switch (e) {
                case 'a':
                    out += '\a';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'v':
                    out += '\v';
                    break;
                case 'x':
                    // Digits are read only while code is at most 0x10FFF, so one more digit can
                    // reach at most 0x10FFFF.
                    while (i + 1 < raw.size() && IsHex(raw[i + 1]) && code <= 0x10FFF)
                        code = code * 16 + static_cast<char32_t>(HexValue(raw[++i]));
                    isCode = true;
                    break;
                default:
                    if (e >= '0' && e <= '7') {
                        code = static_cast<char32_t>(e - '0');
                        // Octal digits are read while code is below 0x1000, bounding the value at
                        // 0x7FFF.
                        while (i + 1 < raw.size() && raw[i + 1] >= '0' && raw[i + 1] <= '7' && code < 0x1000)
                            code = code * 8 + static_cast<char32_t>(raw[++i] - '0');
                        isCode = true;
                    } else {
                        out += e;  // \" \' \? \\ and anything else stand for themselves
                    }
            }
            if (isCode) {
                // A high surrogate appends nothing yet; \xD83D\xDE00 combines to 0x10000 + (0x3D
                // << 10) + 0x200 = 0x1F600.
                if (code >= 0xD800 && code < 0xDC00) {
                    highSurrogate = code;
                    continue;
                }
                if (code >= 0xDC00 && code < 0xE000 && highSurrogate != 0)
                    code = 0x10000 + ((highSurrogate - 0xD800) << 10) + (code - 0xDC00);
                AppendUtf8(out, code);
            }
            // Any escape or character other than the matching low surrogate clears the held high
            // surrogate, which is then dropped unwritten.
            highSurrogate = 0;
            keep();
            continue;
        }
        highSurrogate = 0;
        // Unquoted blanks are appended but not kept, so they survive only if a later character
        // follows: "a b  " ends as "a b".
        if (!quoted && (c == ' ' || c == '\t' || c == '\r')) {
            if (out.empty()) continue;  // blanks before an unquoted value are not part of it
            out += c;
            continue;
        }
        out += c;
        keep();
    }
    out.resize(kept);  // nor are blanks after it
    // Only a doubled "@" is shortened; a value starting with a single "@" passes through
    // unchanged.
    if (out.starts_with("@@")) out.erase(0, 1);
    return out;
}

}  // namespace

std::filesystem::path DesktopSettingsFile() {
    std::filesystem::path config;
    // XDG_CONFIG_HOME is used only when it is an absolute path; with neither variable usable the
    // empty path makes ReadIniFile return an empty store.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
        config = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        config = std::filesystem::path(home) / ".config";
    } else {
        return {};
    }
    return config / "Lunavel" / "Lunavel.ini";
}

void ReadIniText(std::string_view text, MemorySettingsStore& store) {
    // Keys before any section header land in "General".
    std::string section = "General";
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        // A last line without '\n' is still read, since substr with npos takes the rest.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            // A '[' line without ']' is skipped and leaves the section unchanged; text after ']'
            // is ignored.
            if (close != std::string_view::npos) section = UnescapedName(line.substr(1, close - 1));
            continue;
        }
        // Only the first '=' splits, so a value may itself contain '='.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        // The name is trimmed before unescaping, so blanks written as %20 survive.
        std::string name = UnescapedName(Trim(line.substr(0, equals)));
        // Qt writes a key's "/" as "\"; a name in a section may itself hold a group ("a\b").
        for (char& c : name)
            if (c == '\\') c = '/';
        // The value is passed untrimmed because UnescapedValue drops only unquoted blanks and must
        // see the quotes.
        store.Write(section, name, UnescapedValue(line.substr(equals + 1)));
    }
}

MemorySettingsStore ReadIniFile(const std::filesystem::path& path) {
    MemorySettingsStore store;
    std::error_code error;
    // An error while checking existence also yields the empty store.
    if (path.empty() || !std::filesystem::exists(path, error)) return store;
    ReadIniText(ReadFileBytes(path, 1 << 20), store);
    return store;
}

}  // namespace lunavel
