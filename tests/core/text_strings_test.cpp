/*
 * Checks the string helpers: tolerant and strict number parsing, date and number formatting,
 * padding and cutting by CP932 byte width, field splitting, CP932 decoding and encoding, and the
 * escaping of control characters. Most tests are case tables looped over with the input in the
 * failure message. The strict parsers are checked for the ConversionError they throw, and in one
 * case for its exact message.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/text/cp932.h"
#include "core/text/divide.h"
#include "core/text/strings.h"

namespace lunavel {
namespace {

TEST(StrToInt, TolerantConversions) {
    struct Case {
        std::string_view text;
        int def0;
        int def1;
    };
    // StrToIntDef0 and StrToIntDef1 differ only in their fallback, so a row giving 0 and 1 proves
    // the text was rejected. "0" gives 0 from both, which shows a real zero. Leading blanks and a
    // sign are accepted, but any trailing character is not.
    const Case cases[] = {
        {"12", 12, 12},
        {" 12", 12, 12},
        {"  -08", -8, -8},
        {"+7", 7, 7},
        {"0", 0, 0},
        {"12 ", 0, 1},  // a trailing blank makes it not a number
        {"", 0, 1},
        {"  ", 0, 1},
        {"-", 0, 1},
        {"- 5", 0, 1},
        {"1a", 0, 1},
        {"1.0", 0, 1},
        {"１２", 0, 1},  // full-width digits
        {"2147483647", INT_MAX, INT_MAX},
        {"-2147483648", INT_MIN, INT_MIN},
        {"2147483648", 0, 1},  // beyond int is not a number, not a wrapped value
        {"-2147483649", 0, 1},
        {"99999999999999999999", 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StrToIntDef0(c.text), c.def0) << "'" << c.text << "'";
        EXPECT_EQ(StrToIntDef1(c.text), c.def1) << "'" << c.text << "'";
    }
}

TEST(StrToInt, StrictThrowsWithTheText) {
    EXPECT_EQ(StrToIntStrict(" 08"), 8);
    EXPECT_EQ(StrToIntStrict("-12"), -12);
    // Each bad text must throw, and the message must quote the text; ADD_FAILURE is reached only
    // if no exception came.
    for (const std::string_view bad : {"", "x1", "1 ", "3000000000"}) {
        try {
            StrToIntStrict(bad);
            ADD_FAILURE() << "no exception for '" << bad << "'";
        } catch (const ConversionError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + std::string(bad) + "' は有効な整数ではありません。");
        }
    }
    // CodeWidth2 turns a leading zero into a blank ("05" becomes " 5") and throws like the strict
    // parser on text that is not a number.
    EXPECT_EQ(CodeWidth2("05"), " 5");
    EXPECT_EQ(CodeWidth2("12"), "12");
    EXPECT_THROW(CodeWidth2("ab"), ConversionError);
}

TEST(StrToFloat, Def0) {
    struct Case {
        std::string_view text;
        double expected;
    };
    // Unlike the integer parsers, trailing blanks are accepted here ("7.0 " gives 7.0). Exponents
    // are read, but nan, inf, an overflowing exponent, hex and a decimal comma all fall back to 0.
    const Case cases[] = {
        {"12.5", 12.5}, {"-3", -3.0}, {" 7.0", 7.0},  {"7.0 ", 7.0}, {"+.5", 0.5},   {"4.", 4.0},
        {"1e2", 100.0}, {"", 0.0},    {"abc", 0.0},   {".", 0.0},    {"1.2.3", 0.0}, {"1,5", 0.0},
        {"nan", 0.0},   {"inf", 0.0}, {"1e999", 0.0}, {"0x10", 0.0}, {"1e", 0.0},    {"- 1", 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(StrToFloatDef0(c.text), c.expected) << "'" << c.text << "'";
}

TEST(DateTexts, SlashDateAndDigits) {
    struct Case {
        const char* text;
        const char* slashed;
        bool digits;
    };
    // SlashDate inserts slashes only into eight digits; the seven-digit "2010010" passes unchanged
    // even though AllDigits accepts it, and an empty text is not all digits.
    const Case cases[] = {
        {"20100109", "2010/01/09", true},    {"2010010", "2010010", true},
        {"2010-01-09", "2010-01-09", false}, {"", "", false},
        {"2010010x", "2010010x", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SlashDate(c.text), c.slashed) << c.text;
        EXPECT_EQ(AllDigits(c.text), c.digits) << c.text;
    }
}

TEST(NumberTexts, NumberTextAndWidth2) {
    EXPECT_EQ(NumberText("08"), "8");
    EXPECT_EQ(NumberText("  "), "0");
    EXPECT_EQ(NumberText(" -03"), "-3");
    // As with StrToIntDef0, a trailing blank makes the text no number, so "8 " gives "0".
    EXPECT_EQ(NumberText("8 "), "0");

    struct Case {
        int value;
        std::string_view expected;
    };
    // The cases put a leading blank before every value below 10, negatives included (-12 becomes "
    // -12"), and none before values from 10 up.
    const Case cases[] = {{7, " 7"}, {0, " 0"}, {-3, " -3"}, {-12, " -12"}, {10, "10"}, {123, "123"}};
    for (const Case& c : cases)
        EXPECT_EQ(NumberWidth2(c.value), c.expected) << c.value;
}

TEST(FormatPoint, RoundsHalfAwayFromZeroAsTheValueReads) {
    struct Case {
        double value;
        std::string_view expected;
    };
    // One decimal place, half away from zero by the decimal digits as written rather than the
    // binary value: 0.15 is stored just under 0.15 yet gives "0.2". Large values print in full
    // with no exponent.
    const Case cases[] = {
        {10.96, "11.0"},
        {0.05, "0.1"},
        {-0.3, "-0.3"},
        {0.15, "0.2"},  // stored as 0.14999…
        {1.45, "1.5"},  // stored as 1.44999…
        {9.95, "10.0"},
        {2.25, "2.3"},
        {-2.25, "-2.3"},
        {-0.05, "-0.1"},
        {0.3 + 0.15, "0.5"},  // 0.44999999999999996
        {1.0 / 3.0, "0.3"},
        {2.0 / 3.0, "0.7"},
        {0.0, "0.0"},
        {-0.0, "0.0"},
        {-0.04, "0.0"},  // rounds to zero: no sign
        {0.004, "0.0"},
        {57.0, "57.0"},
        {999.95, "1000.0"},
        {12345.67, "12345.7"},
        {1e20, "100000000000000000000.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatPoint(c.value), c.expected) << c.value;
}

TEST(Widths, PadAndDropByCp932Bytes) {
    // Padding counts CP932 bytes, so the two-byte "東" needs two blanks to reach 4, and text
    // already wider than the target is never cut.
    EXPECT_EQ(PadLeft("東", 4), "  東");
    EXPECT_EQ(PadLeft("ﾄ", 3), "  ﾄ");
    EXPECT_EQ(PadLeft("abcde", 3), "abcde");
    EXPECT_EQ(PadRight("森", 6), "森    ");
    EXPECT_EQ(PadRight("ｽｲｽ", 6), "ｽｲｽ   ");
    EXPECT_EQ(PadRight("", 2), "  ");
    EXPECT_EQ(ZeroPad("7", 2), "07");
    EXPECT_EQ(ZeroPad("", 2), "00");
    EXPECT_EQ(ZeroPad("123", 2), "123");

    struct Case {
        std::string_view text;
        std::size_t n;
        std::string_view expected;
    };
    // DropRight removes n bytes from the end; if the cut lands inside a double-byte character, the
    // whole character goes. "ﾄﾞA" minus 2 removes A and the one-byte ﾞ, and dropping more than the
    // length leaves an empty text.
    const Case cases[] = {
        {"東京A", 1, "東京"}, {"東京", 2, "東"},
        {"東京", 1, "東"},  // never half a character: the cut one goes whole
        {"ﾄﾞA", 2, "ﾄ"},      {"ab", 0, "ab"},
        {"ab", 5, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DropRight(c.text, c.n), c.expected) << c.text << " " << c.n;
}

TEST(FieldOf, CollapsesCommasTrimsAndStopsAtTheLastField) {
    struct Case {
        std::string_view delimiter;
        std::string_view text;
        int n;
        std::string_view expected;
    };
    // With "," a run of delimiters counts as one, but a leading run still opens an empty field 0.
    // An index past the end gives the last field, and a negative index gives "". Blanks at the
    // ends of the whole text are trimmed, while blanks next to a delimiter are kept.
    const Case cases[] = {
        {",", "a,,b,c", 1, "b"},     {",", "a,,,,b,c", 2, "c"},   {",", "a,b", 5, "b"},
        {",", "  a , b  ", 0, "a "}, {",", "  a , b  ", 1, " b"}, {",", ",,a", 0, ""},
        {",", "a,b,", 2, ""},        {",", "abc", 0, "abc"},      {",", "", 3, ""},
        {";", "a;;b", 1, ""},  // only commas collapse
        {";", "a;;b", 2, "b"},       {",", "a,b", -1, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FieldOf(c.delimiter, c.text, c.n), c.expected) << c.text << " " << c.n;
    }
}

TEST(WithTrailingDelimiter, AppendsSlashOnlyWhenMissing) {
    // Either '/' or '\\' counts as already ending the path; an empty path becomes "/".
    EXPECT_EQ(WithTrailingDelimiter("/data/mol"), "/data/mol/");
    EXPECT_EQ(WithTrailingDelimiter("/data/mol/"), "/data/mol/");
    EXPECT_EQ(WithTrailingDelimiter("C:\\mol\\"), "C:\\mol\\");
    EXPECT_EQ(WithTrailingDelimiter(""), "/");
}

TEST(TDivide, SplitsAtEveryDelimiterAndNul) {
    struct Case {
        std::string_view text;
        std::vector<std::string> fields;
    };
    // Unlike FieldOf, TDivide never collapses delimiters and always yields at least one field; an
    // empty text gives one empty field and a lone comma gives two.
    const Case cases[] = {
        {"a,,b", {"a", "", "b"}},
        {"", {""}},
        {"x,", {"x", ""}},
        {",", {"", ""}},
        {" a , b", {" a ", " b"}},
        {std::string_view("a\0b,c", 5), {"a", "b", "c"}},
        {"\x93\x8C,\x8B\x9E", {"\x93\x8C", "\x8B\x9E"}},
    };
    for (const Case& c : cases) {
        const TDivide divide(c.text, ',');
        EXPECT_EQ(divide.GetItems(), c.fields) << c.text;
        EXPECT_EQ(divide.Count(), static_cast<int>(c.fields.size()));
    }
}

TEST(Cp932, DecodesBrokenBytesAsReplacement) {
    struct Case {
        std::string_view bytes;
        std::string_view utf8;
    };
    // A bad or cut lead byte becomes U+FFFD on its own, and the byte after it is read afresh, so
    // "\x81\x20" keeps its blank.
    const Case cases[] = {
        {"\x93\x8C\x8B\x9E", "東京"}, {"\xB6\xDE", "ｶﾞ"},
        {"\x87\x40\x87\x51", "①⑱"},   {"A\x93", "A\uFFFD"},  // lead byte cut in half at the end
        {"\x81\x20", "\uFFFD "},  // lead byte followed by a byte that cannot follow it
        {"\xFF", "\uFFFD"},           {"\x80", "\uFFFD"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeCp932(c.bytes), c.utf8);

    EXPECT_EQ(EncodeCp932("東京ｶ"), "\x93\x8C\x8B\x9E\xB6");
    // The replacement is the two-byte full-width question mark, so a character outside CP932
    // counts as width 2.
    EXPECT_EQ(EncodeCp932("\xF0\x9F\x98\x80"), "\x81\x48");  // not in CP932: a full-width ？
    EXPECT_EQ(Cp932Width("\xF0\x9F\x98\x80"), 2u);
}

TEST(Cp932, WidthAndLeftNeverSplitACharacter) {
    EXPECT_EQ(Cp932Width("ﾄ東A"), 4u);
    EXPECT_EQ(Cp932Width("ﾍﾞﾙｷﾞｰ"), 6u);
    // Cp932Left keeps at most n bytes of whole characters: "東京" is 4 bytes, and 都 would reach 6,
    // so it stays out.
    EXPECT_EQ(Cp932Left("東京都", 5), "東京");
    EXPECT_EQ(Cp932Left("ｱｲ東", 3), "ｱｲ");  // the full-width character at the cut stays out
    EXPECT_EQ(Cp932Left("ｱｲ東", 4), "ｱｲ東");
    EXPECT_EQ(Cp932Left("ﾊﾟｿｺﾝ", 2), "ﾊﾟ");
    EXPECT_EQ(Cp932Left("東", 1), "");
}

TEST(StrToInt64Strict, TenDigitMoneyAndItsLimits) {
    struct Case {
        const char* text;
        std::int64_t value;
    };
    // The full int64 range is accepted with a leading blank or a plus sign; the bad texts include
    // one past the maximum, a blank-only text and a trailing blank.
    const Case cases[] = {
        {"2147483648", 2147483648LL},
        {" 9999999999", 9999999999LL},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"+9223372036854775807", std::numeric_limits<std::int64_t>::max()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrToInt64Strict(c.text), c.value) << c.text;
    for (const char* bad : {"9223372036854775808", "12a", "", "  ", "1 "})
        EXPECT_THROW(StrToInt64Strict(bad), ConversionError) << bad;
}

TEST(Printable, ControlCharactersBecomeTheirCodes) {
    struct Case {
        std::string_view text;
        std::string_view printable;       // Printable
        std::string_view printableLines;  // PrintableLines
    };
    // Control bytes become uppercase \xHH escapes. A C1 control is escaped as the single code
    // point (\x9B), not its two UTF-8 bytes, while a lone lead byte such as "\xC2" passes through
    // unchanged. PrintableLines differs only in keeping LF and turning CR LF into LF.
    const Case cases[] = {
        {"東京11R 日本ダービー", "東京11R 日本ダービー", "東京11R 日本ダービー"},
        // Set the title, clear the screen, a colour: ESC and BEL are shown, the rest is plain text.
        {"\x1B]0;owned\x07\x1B[2J\x1B[31m赤", "\\x1B]0;owned\\x07\\x1B[2J\\x1B[31m赤",
         "\\x1B]0;owned\\x07\\x1B[2J\\x1B[31m赤"},
        {"a\tb\x7F"
         "c",
         "a\\x09b\\x7Fc", "a\\x09b\\x7Fc"},
        // C1 controls in UTF-8 (CSI U+009B); U+00A0 and U+00E9 are no controls.
        {"x\xC2\x9B"
         "2Jy\xC2\xA0\xC3\xA9",
         "x\\x9B2Jy\xC2\xA0\xC3\xA9", "x\\x9B2Jy\xC2\xA0\xC3\xA9"},
        {"\xC2", "\xC2", "\xC2"},
        // Line ends: all escaped, or kept as LF; a lone CR is no line end.
        {"one\r\ntwo\nthree\rfour\n", "one\\x0D\\x0Atwo\\x0Athree\\x0Dfour\\x0A",
         "one\ntwo\nthree\\x0Dfour\n"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Printable(c.text), c.printable) << c.text;
        EXPECT_EQ(PrintableLines(c.text), c.printableLines) << c.text;
    }
}

}  // namespace
}  // namespace lunavel
