#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lunavel {

// CP932 (Shift-JIS as Windows writes it) bytes → UTF-8. Bytes that do not decode become U+FFFD;
// never throws. DecodeCp932("\x93\x8C\x8B\x9E") == "東京".
std::string DecodeCp932(std::string_view bytes);

// UTF-8 → CP932 bytes. A character CP932 cannot hold becomes "？" (two bytes), so the byte width
// stays what Cp932Width says; invalid UTF-8 is treated the same way. Never throws.
std::string EncodeCp932(std::string_view utf8);

// Byte length of UTF-8 text once written as CP932: ASCII and half-width katakana count 1, every
// other character 2. Cp932Width("ﾄ東A") == 4.
std::size_t Cp932Width(std::string_view utf8);

// The longest prefix of UTF-8 text whose CP932 width is at most `bytes`; never splits a character.
// Cp932Left("東京都", 5) == "東京".
std::string Cp932Left(std::string_view utf8, std::size_t bytes);

// Bytes of the UTF-8 character that starts with `lead`: 1-4; 1 for a byte that starts none.
std::size_t Utf8CharLength(unsigned char lead);

// UTF-8 text cut into its characters (a stray byte is a character of its own).
std::vector<std::string_view> Utf8Characters(std::string_view utf8);

// True for a byte that starts a double-byte CP932 character (0x81-0x9F, 0xE0-0xFC).
bool IsCp932LeadByte(unsigned char byte);

// Makes sure LC_CTYPE uses UTF-8 (the C library's multibyte functions then read UTF-8); sets "C.UTF-8"
// when the current locale is not UTF-8. Returns false when no UTF-8 locale could be set.
bool EnsureUtf8Locale();

}  // namespace lunavel
