#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Half-width ↔ full-width conversion by the byte rules of CP932 text, with UTF-8 wrappers.
namespace lunavel {

// CP932 bytes → CP932 bytes with ASCII letters, digits, the 37 signs and half-width katakana
// made full-width ("ｶﾞ" → "ガ", "SS" → "ＳＳ"). Never fails.
std::string ToZenkaku(std::string_view sjis);
// CP932 bytes → CP932 bytes with full-width letters, digits, signs and kana made half-width
// (hiragana too; "ヲ" → "ｵ"). Never fails.
std::string ToHankaku(std::string_view sjis);
// UTF-8 in, UTF-8 out.
std::string ToZenkakuUtf8(std::string_view utf8);
std::string ToHankakuUtf8(std::string_view utf8);

std::uint16_t JisToSjis(std::uint16_t jis);   // JIS X 0208 row/cell → Shift-JIS, arithmetically
std::uint16_t SjisToJis(std::uint16_t sjis);  // and back
std::string WordToStr(std::uint16_t code);    // two bytes, high byte first
std::uint16_t StrToWord(std::string_view s);  // code of the first two bytes, first byte high
// Shift-JIS code of the full-width partner of one of the 37 half-width signs; 0 for any other byte.
std::uint16_t ZenkakuSymbol(std::uint8_t byte);

}  // namespace lunavel
