#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Tolerant number conversions and byte-width helpers used by every reader of the records. Widths
// count CP932 bytes of UTF-8 text (a full-width character counts 2).
namespace lunavel {

// Integer value of the text; leading blanks and a sign allowed, anything else (a trailing blank
// included) makes it not a number → 0. StrToIntDef0(" 12") == 12, StrToIntDef0("12 ") == 0.
int StrToIntDef0(std::string_view text);
// The same, 1 when not a number.
int StrToIntDef1(std::string_view text);
// Decimal real ("12.5", "-3", " 7.0", "1e2"); blanks around it allowed; 0 when not a number.
double StrToFloatDef0(std::string_view text);
// Strict conversion; throws ConversionError with a message naming the text when it is not a number.
int StrToIntStrict(std::string_view text);
// Strict real conversion of what StrToFloatDef0 reads (" 57", "57 ", "5.5"); throws ConversionError
// naming the text when it is not a number.
double StrToFloatStrict(std::string_view text);
// The same for 64 bits (ten-digit money fields): "2147483648" is a number here.
std::int64_t StrToInt64Strict(std::string_view text);
// The integer in `text` when it is a decimal integer (optional sign, digits only, in range of int);
// nullopt otherwise. ParseDecimalInt("-1") == -1, ParseDecimalInt("7a") == nullopt.
std::optional<int> ParseDecimalInt(std::string_view text);
// True for a text of one or more ASCII digits and nothing else.
bool AllDigits(std::string_view text);
// A date yyyymmdd as the windows write it, "2010/01/09"; any other text as it stands.
std::string SlashDate(std::string_view yyyymmdd);
// Decimal text of StrToIntDef0: "08" → "8", "  " → "0".
std::string NumberText(std::string_view text);
// Formats a real as "#0.0" (one decimal, rounded half away from zero, at least one integer digit).
std::string FormatPoint(double value);
// The value FormatPoint shows, as a number: 5.55 → 5.6 (the double nearest the shown text); 0 for
// NaN and infinities. Sorts and comparisons of points use it so they agree with the shown texts.
double RoundedPoint(double value);

// Bytes [pos, pos + len) of a text, shorter or empty past its end (like a field of a short line).
std::string_view ByteRange(std::string_view text, std::size_t pos, std::size_t len);
// Prefix ASCII blanks until the CP932 width reaches `width`; longer texts are not cut.
std::string PadLeft(std::string_view text, std::size_t width);
// Append ASCII blanks until the CP932 width reaches `width`; longer texts are not cut.
std::string PadRight(std::string_view text, std::size_t width);
// Prefix "0" until the CP932 width reaches `width`.
std::string ZeroPad(std::string_view text, std::size_t width);
// Removes the last n CP932 bytes' worth of characters (a full-width character counts as 2).
std::string DropRight(std::string_view text, std::size_t n);
// Decimal text; a number below 10 (negatives included) gets one leading blank: 7 → " 7", -3 → " -3".
std::string NumberWidth2(int value);
// NumberWidth2 of a numeric text, converted strictly (throws ConversionError when not a number).
std::string CodeWidth2(std::string_view text);
// Removes leading and trailing bytes up to 0x20 (ASCII blanks and control characters); full-width
// blanks stay.
std::string_view TrimBlanks(std::string_view text);
// Field n (0-based) of a delimited text; for "," runs of commas collapse first; the text is trimmed;
// asking past the last field gives the last field. FieldOf(",", "a,,b,c", 1) == "b".
std::string FieldOf(std::string_view delimiter, std::string_view text, int n);
// Replaces every occurrence of `from` (not empty) by `to`, scanning on after each replacement.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to);
// The text with every CR LF made a plain LF (messages are written with CR LF; terminals and message
// boxes want LF).
std::string CrLfToLf(std::string_view text);
// A text as a terminal or a message may show it: control characters (C0 with TAB, CR and LF, DEL,
// and the C1 controls as UTF-8 writes them) would reshape the lines or drive the terminal, so each
// is written as "\xNN" (its code). Printable("a\x1B[2Jb") == "a\\x1B[2Jb".
std::string Printable(std::string_view text);
// The same for a text of several lines: its line ends (LF or CR LF) become LF, and only the other
// control characters are written as "\xNN".
std::string PrintableLines(std::string_view text);
// Appends "/" unless the path already ends with a path delimiter ("/" or "\").
std::string WithTrailingDelimiter(std::string_view path);

}  // namespace lunavel
