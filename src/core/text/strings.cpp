/*
 * Converts record text to numbers and formats points, with width, field and display helpers for
 * the same records. Each tolerant and strict pair shares one parser, ParseWhole for integers or
 * ParseFloat for reals, and differs only on failure: the tolerant one returns a default, and the
 * strict one throws ConversionError naming the text. FormatPoint and RoundedPoint both round
 * through PointTenths below 1e9, so a sorted value agrees with its shown text. The padding helpers
 * measure with Cp932Width, and Printable and PrintableLines prepare text for a terminal.
 */
#include "core/text/strings.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <system_error>

#include "core/error.h"
#include "core/text/cp932.h"

namespace lunavel {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Leading blanks, an optional sign, then only digits, within [-negativeLimit, positiveLimit].
std::optional<std::int64_t> ParseWhole(std::string_view text, unsigned long long positiveLimit,
                                       unsigned long long negativeLimit) {
    // Only ASCII blanks are skipped, and only before the sign, so "+ 5" and "5 " fail at the digit
    // check.
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) return std::nullopt;
    const unsigned long long limit = negative ? negativeLimit : positiveLimit;
    unsigned long long value = 0;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i])) return std::nullopt;
        const auto digit = static_cast<unsigned long long>(text[i] - '0');
        // Rejects before multiplying, so value * 10 + digit never passes the limit: with limit
        // 2147483647 and value 214748364, digit 7 passes since (2147483647 - 7) / 10 is 214748364,
        // and digit 8 fails since (2147483647 - 8) / 10 is 214748363.
        if (value > (limit - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    if (!negative) return static_cast<std::int64_t>(value);
    // -2^63 has no positive twin: negate in unsigned arithmetic.
    return static_cast<std::int64_t>(0ULL - value);
}

// A value beyond int is not a number either.
std::optional<int> ParseInt(std::string_view text) {
    // The negative limit is one larger so "-2147483648" parses; the range check makes the cast to
    // int below exact.
    const std::optional<std::int64_t> value = ParseWhole(text, static_cast<unsigned long long>(INT_MAX),
                                                         static_cast<unsigned long long>(INT_MAX) + 1);
    if (!value) return std::nullopt;
    return static_cast<int>(*value);
}

[[noreturn]] void ThrowNotAnInteger(std::string_view text) {
    throw ConversionError("'" + std::string(text) + "' は有効な整数ではありません。");
}

// Blanks around, an optional sign, digits with an optional decimal point (at least one digit) and an
// optional exponent. from_chars does the conversion so the result does not depend on the locale.
std::optional<double> ParseFloat(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && text[begin] == ' ')
        ++begin;
    while (end > begin && text[end - 1] == ' ')
        --end;
    std::string_view s = text.substr(begin, end - begin);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    std::size_t i = 0;
    const auto skipDigits = [&] {
        const std::size_t start = i;
        while (i < s.size() && IsDigit(s[i]))
            ++i;
        return i - start;
    };
    std::size_t digits = skipDigits();
    if (i < s.size() && s[i] == '.') {
        ++i;
        digits += skipDigits();
    }
    // At least one digit on either side of the point is needed: "5." and ".5" pass, and "." and
    // "+" fail.
    if (digits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        // An exponent mark needs digits after it, so "1e" and "1e+" fail.
        if (skipDigits() == 0) return std::nullopt;
    }
    // Any other byte, such as a blank inside the number, "inf" or "nan", makes the text not a
    // number.
    if (i != s.size()) return std::nullopt;
    double value = 0;
    // The sign was stripped above because from_chars takes no leading '+'; a value beyond double's
    // range such as "1e400" reports an error and gives nullopt.
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return negative ? -value : value;
}

}  // namespace

int StrToIntDef0(std::string_view text) {
    return ParseInt(text).value_or(0);
}

int StrToIntDef1(std::string_view text) {
    return ParseInt(text).value_or(1);
}

double StrToFloatDef0(std::string_view text) {
    return ParseFloat(text).value_or(0.0);
}

int StrToIntStrict(std::string_view text) {
    const std::optional<int> value = ParseInt(text);
    if (!value) ThrowNotAnInteger(text);
    return *value;
}

double StrToFloatStrict(std::string_view text) {
    const std::optional<double> value = ParseFloat(text);
    if (!value) throw ConversionError("'" + std::string(text) + "' は有効な数値ではありません。");
    return *value;
}

std::int64_t StrToInt64Strict(std::string_view text) {
    constexpr auto kMax = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
    // kMax + 1 is 2^63, so the most negative int64 parses; unsigned arithmetic keeps the limit
    // from overflowing.
    const std::optional<std::int64_t> value = ParseWhole(text, kMax, kMax + 1);
    if (!value) ThrowNotAnInteger(text);
    return *value;
}

bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string SlashDate(std::string_view yyyymmdd) {
    // Only the length and the digits are checked, so "20101399" becomes "2010/13/99".
    if (yyyymmdd.size() != 8 || !AllDigits(yyyymmdd)) return std::string(yyyymmdd);
    return std::string(yyyymmdd.substr(0, 4)) + "/" + std::string(yyyymmdd.substr(4, 2)) + "/" +
           std::string(yyyymmdd.substr(6, 2));
}

// Unlike ParseWhole, no blank is allowed anywhere in the text.
std::optional<int> ParseDecimalInt(std::string_view text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // from_chars alone would accept a sign only as '-' and stop quietly at the first non-digit.
    if (digits.empty()) return std::nullopt;
    for (const char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    long long value = 0;
    // A digit string too long for long long makes from_chars report an error. The value is negated
    // only after parsing, which cannot overflow because it is at most LLONG_MAX.
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    if (negative) value = -value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

std::string NumberText(std::string_view text) {
    return std::to_string(StrToIntDef0(text));
}

// The value is first taken to 15 significant digits, the precision a double reliably carries, and
// that decimal text is rounded half away from zero. So 0.15 (stored as 0.1499999…) and sums such as
// 0.3 + 0.15 (0.4499999…) round up as they read, and a rounded zero carries no sign.
namespace {

// The tenths FormatPoint shows for a value of the usual magnitudes (below 1e9).
long long PointTenths(double value) {
    const double scaled = value * 10.0;
    const double floor = std::floor(scaled);
    // The tolerance scales with the value. A scaled value of 4.4999999999999991 lies within 1e-9 ×
    // 4.5 of floor 4 plus 0.5, so it counts as the half and gives 5 where std::round would give 4.
    const bool half = std::fabs(scaled - floor - 0.5) < 1e-9 * std::max(1.0, std::fabs(scaled));
    // Halves go away from zero: 2.5 gives floor 2 + 1 = 3, and -2.5 has floor -3 and keeps it.
    // Other values use std::round.
    return static_cast<long long>(half ? (scaled >= 0 ? floor + 1 : floor) : std::round(scaled));
}

}  // namespace

std::string FormatPoint(double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    // Points are formatted for every cell and sort key of every race: the usual magnitudes take an
    // arithmetic path; a tenths value within binary noise of a half counts as the half.
    if (std::fabs(value) < 1e9) {
        // The sign comes from the rounded count: -0.04 has count 0 and prints "0.0", and count -57
        // prints "-5.7".
        const long long count = PointTenths(value);
        const unsigned long long magnitude =
            count < 0 ? static_cast<unsigned long long>(-count) : static_cast<unsigned long long>(count);
        std::string text = count < 0 ? "-" : "";
        text += std::to_string(magnitude / 10);
        text += '.';
        text += static_cast<char>('0' + magnitude % 10);
        return text;
    }
    char buffer[64];
    // %.14e writes one digit before the point and fourteen after, for example 1234567890.25 as
    // "1.23456789025000e+09".
    std::snprintf(buffer, sizeof buffer, "%.14e", value);
    const std::string_view text(buffer);
    const bool negative = text[0] == '-';
    const std::size_t mantissaStart = negative ? 1 : 0;
    const std::size_t ePos = text.find('e');
    std::string digits;  // 15 significant digits d1 d2 …; the value is d1.d2… × 10^exponent
    for (std::size_t i = mantissaStart; i < ePos; ++i) {
        if (text[i] != '.') digits += text[i];
    }
    int exponent = 0;
    // The '+' of the exponent is skipped because from_chars takes no leading '+'; a '-' is left
    // for it to read.
    std::from_chars(text.data() + ePos + (text[ePos + 1] == '+' ? 2 : 1), text.data() + text.size(),
                    exponent);

    // Digits down to the tenths place, as an integer count of tenths.
    const long keep = static_cast<long>(exponent) + 2;
    // keep = exponent + 2 counts the digits from d1 through the tenths. For exponent 9 it is 11,
    // so tenths is "12345678902" and roundDigit is the 5 at index 11, giving "1234567890.3".
    std::string tenths;
    int roundDigit = 0;
    if (keep <= 0) {
        roundDigit = keep == 0 ? digits[0] - '0' : 0;
    } else if (keep >= static_cast<long>(digits.size())) {
        // From exponent 13 on, every digit lies above the tenths, so zeros pad instead of
        // rounding: 1e20 gives 22 digits and "100000000000000000000.0".
        tenths = digits + std::string(static_cast<std::size_t>(keep) - digits.size(), '0');
    } else {
        tenths = digits.substr(0, static_cast<std::size_t>(keep));
        roundDigit = digits[static_cast<std::size_t>(keep)] - '0';
    }
    if (tenths.empty()) tenths = "0";
    if (roundDigit >= 5) {
        // Rounding up carries through trailing nines; if every digit was a nine they all become
        // zeros and a '1' is put in front, so "999" becomes "1000".
        std::size_t i = tenths.size();
        while (i > 0 && tenths[i - 1] == '9')
            tenths[--i] = '0';
        if (i == 0) {
            tenths.insert(tenths.begin(), '1');
        } else {
            ++tenths[i - 1];
        }
    }
    const std::size_t firstNonZero = tenths.find_first_not_of('0');
    if (firstNonZero == std::string::npos) return "0.0";
    // Leading zeros go, but the last digit, the tenths, always stays.
    tenths.erase(0, std::min(firstNonZero, tenths.size() - 1));
    std::string integerPart = tenths.substr(0, tenths.size() - 1);
    if (integerPart.empty()) integerPart = "0";
    return (negative ? "-" : "") + integerPart + "." + tenths.back();
}

double RoundedPoint(double value) {
    if (!std::isfinite(value)) return 0.0;
    // The tenths count divided by 10 is the double nearest the shown text: 5.55 gives count 56 and
    // then 5.6.
    if (std::fabs(value) < 1e9) return static_cast<double>(PointTenths(value)) / 10.0;
    // Points never come near this; the shown text of such a value is its own rounding.
    return StrToFloatDef0(FormatPoint(value));
}

std::string_view ByteRange(std::string_view text, std::size_t pos, std::size_t len) {
    // A pos past the end gives an empty view rather than substr's exception; a len past the end is
    // cut by substr.
    if (pos >= text.size()) return {};
    return text.substr(pos, len);
}

std::string PadLeft(std::string_view text, std::size_t width) {
    // The width is Cp932Width, not the UTF-8 byte count, so per the header a full-width character
    // fills two columns.
    const std::size_t have = Cp932Width(text);
    if (have >= width) return std::string(text);
    return std::string(width - have, ' ') + std::string(text);
}

std::string PadRight(std::string_view text, std::size_t width) {
    const std::size_t have = Cp932Width(text);
    if (have >= width) return std::string(text);
    return std::string(text) + std::string(width - have, ' ');
}

std::string ZeroPad(std::string_view text, std::size_t width) {
    const std::size_t have = Cp932Width(text);
    if (have >= width) return std::string(text);
    return std::string(width - have, '0') + std::string(text);
}

// Removing one byte of a full-width character would leave half of it, so such a character goes whole.
std::string DropRight(std::string_view text, std::size_t n) {
    const std::size_t have = Cp932Width(text);
    if (n >= have) return {};
    return Cp932Left(text, have - n);
}

std::string NumberWidth2(int value) {
    std::string text = std::to_string(value);
    if (value < 10) text.insert(text.begin(), ' ');
    return text;
}

std::string CodeWidth2(std::string_view text) {
    return NumberWidth2(StrToIntStrict(text));
}

std::string_view TrimBlanks(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    // Bytes are compared unsigned, so bytes from 0x80 up are never taken for blanks.
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20)
        --end;
    return text.substr(begin, end - begin);
}

std::string FieldOf(std::string_view delimiter, std::string_view text, int n) {
    std::string rest(text);
    if (delimiter == ",") {
        // After one comma is erased the search restarts at the same place, so any run collapses:
        // "a,,,b" becomes "a,b".
        for (std::size_t pos = rest.find(",,"); pos != std::string::npos; pos = rest.find(",,", pos)) {
            rest.erase(pos, 1);
        }
    }
    std::size_t begin = 0;
    std::size_t end = rest.size();
    // Trimming comes after the collapse, so a leading comma stays and field 0 of ",a" is empty.
    while (begin < end && static_cast<unsigned char>(rest[begin]) <= 0x20)
        ++begin;
    while (end > begin && static_cast<unsigned char>(rest[end - 1]) <= 0x20)
        --end;
    rest = rest.substr(begin, end - begin);

    std::string result;
    // The loop runs n + 1 times. Once no delimiter remains, each pass sets result to the whole
    // rest, so FieldOf(",", "a,b", 5) is "b". A negative n gives "", and an empty delimiter gives
    // the whole trimmed text.
    for (int i = 0; i <= n; ++i) {
        const std::size_t pos = delimiter.empty() ? std::string::npos : rest.find(delimiter);
        if (pos == std::string::npos) {
            result = rest;
        } else {
            result = rest.substr(0, pos);
            rest.erase(0, pos + delimiter.size());
        }
    }
    return result;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    // The search goes on from the end of the inserted text, so it is never rescanned: replacing
    // "a" by "aa" in "aa" gives "aaaa" and stops.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string WithTrailingDelimiter(std::string_view path) {
    if (!path.empty() && (path.back() == '/' || path.back() == '\\')) return std::string(path);
    return std::string(path) + "/";
}

std::string CrLfToLf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A lone CR stays; only a CR just before an LF is dropped, so "a\r\r\nb" becomes "a\r\nb".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

std::string Printable(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        // A C1 control is U+0080-U+009F: C2 80 … C2 9F in UTF-8.
        const bool c1 = b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        // For a C1 control the second byte is the one shown, and i steps past it, so C2 85 becomes
        // "\x85". Other bytes from 0x80 up pass through unchanged.
        const unsigned char shown = c1 ? static_cast<unsigned char>(text[++i]) : b;
        if (c1 || b < 0x20 || b == 0x7F) {
            out += "\\x";
            out += kHex[shown >> 4];
            out += kHex[shown & 0x0F];
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string PrintableLines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (true) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Only a CR right before an LF counts as part of the line end; a CR on a last line without
        // an LF stays and is shown as "\x0D".
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        out += Printable(line);
        // A text ending in LF gives an empty last line, so the output also ends in LF; a text
        // without one ends without.
        if (end == std::string_view::npos) break;
        out += '\n';
        text.remove_prefix(end + 1);
    }
    return out;
}

}  // namespace lunavel
