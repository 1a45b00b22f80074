/*
 * Checks the code-to-text decoders against fixed case tables and whole-range sweeps. The table
 * cases give each decoder single codes, including blank, short and out-of-range ones. The sweeps
 * run every two- or three-digit code built by Code through a decoder, count the non-empty answers,
 * and check that each text survives a CP932 round trip and has a fixed byte width.
 * PastConditionText, the surface helpers, CircledNumber and PassingText have their own case lists,
 * and the CP932 bytes of the circled numbers are checked directly.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "core/text/codes.h"
#include "core/text/cp932.h"

namespace lunavel {
namespace {

// Zero-pads value to at least digits characters through the "%0*d" width argument, so Code(7, 2)
// gives "07" and Code(55, 3) gives "055"; a value wider than digits is printed in full.
std::string Code(int value, int digits) {
    // Room for any int at any width the tests ask for, so nothing is ever cut.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*d", digits, value);
    return buffer;
}

TEST(Codes, DecodersByTable) {
    using Decoder = std::string (*)(std::string_view);
    // Every decoder shares the signature std::string(std::string_view), so one array of function
    // pointers can hold cases for all of them.
    struct Case {
        Decoder decoder;
        std::string_view code;
        std::string_view expected;
    };
    const Case cases[] = {
        {CourseName, "00", "京都"},
        {CourseName, "09", "函館"},
        {CourseName, "35", "札(地)"},
        {CourseName, "48", ""},
        {CourseName, "49", ""},
        {CourseName, "51", "美浦南"},
        {CourseName, "72", "ﾁﾘ"},
        {CourseName, "79", "ﾍﾞﾙｷﾞｰ"},
        {CourseName, "80", "ﾏｶｵ"},
        {CourseName, "81", "----"},
        {CourseName, "98", "----"},
        {CourseName, "99", "北海"},
        {CourseName, "  ", "----"},
        {CourseName, "4", "----"},  // the code is compared whole
        {CourseName, " 4", "----"},
        {CourseCodeOf, "東京", "04"},
        {CourseCodeOf, "函館", "09"},
        {CourseCodeOf, "大井", ""},
        {CourseCodeOf, "", ""},
        {DayOfWeekText, "01", "(土)"},
        {DayOfWeekText, "07", "(金)"},
        {DayOfWeekText, "08", "(祝)"},
        {DayOfWeekText, "  ", "(祝)"},
        {DayOfWeekText, "1", "(祝)"},
        {ClassText, "0", "サラ障害"},
        {ClassText, "A", "アラブ4歳以上"},
        {ClassText, "C", "アラブ4歳"},
        {ClassText, "D", ""},
        {ClassText, "a", ""},
        {ConditionText, "00001", "新馬"},
        {ConditionText, "00004", "オープン"},
        {ConditionText, "01600", "160万"},
        {ConditionText, "01000", "100万"},
        {ConditionText, "00005", "0万"},
        {ConditionText, "     ", "0万"},
        {GradeText, "0", "G1 "},
        {GradeText, "3", "JG1 "},
        {GradeText, "6", ""},
        {WeightRuleText, "02", "ハンデ"},
        {WeightRuleText, "90", "規定"},
        {WeightRuleText, "04", ""},
        {HandicapMark, "02", "H"},
        {HandicapMark, "00", ""},
        {RaceSymbolText, "00", " 勝入"},
        {RaceSymbolText, "04", " (混)"},
        {RaceSymbolText, "34", " ＪＲＡ認定"},
        {RaceSymbolText, "40", " (国際)牡・牝"},
        {RaceSymbolText, "41", ""},
        {RaceSymbolText, "  ", ""},
        {DesignationText, "01", " (指定)"},
        {DesignationText, "02", " (特指) "},
        {DesignationText, "05", ""},
        {DirectionText, "2", "直"},
        {DirectionText, "3", ""},
        {CourseSideText, "3", "ﾀｽ"},
        {CourseSideText, "5", "内2"},
        {CourseSideText, "7", ""},
        {CourseClassText, "6", "E"},
        {SexText, "2", "セン"},
        {SexText, "3", ""},
        {CoatColorText, "13", "粕"},
        {CoatColorText, "14", "鹿毛"},
        {CoatColorText, "35", "黒鹿毛"},
        {CoatColorText, "  ", "鹿毛"},
        {HorseMarkText, "00", ""},
        {HorseMarkText, "01", "(抽)"},
        {HorseMarkText, "13", ""},
        {HorseMarkText, "27", "(父)[外]"},
        {BirthplaceText, "000", "北檜山"},
        {BirthplaceText, "055", "森    "},
        {BirthplaceText, "099", "チリ  "},
        {BirthplaceText, "228", "      "},
        {BirthplaceText, "255", "ロシア"},
        {BirthplaceText, "113", ""},
        {BirthplaceText, "55", ""},
        {AffiliationText, "51", " (南)"},
        {AffiliationText, "53", ""},
        {TrackConditionText, "3", "不"},
        {PaceText, "2", "S"},
        {LaneText, "0", "最内"},
        {LaneText, "1", "内　"},
        {LaneText, "4", "大外"},
        {LaneText, "9", "　　"},
        {LaneText, " ", "　　"},
    };
    // The failure message names the code, because the expected texts alone do not show which row
    // failed.
    for (const Case& c : cases)
        EXPECT_EQ(c.decoder(c.code), c.expected) << "code '" << c.code << "'";
}

TEST(Codes, TableSizesAndWidths) {
    int courses = 0;
    // Sweeps all hundred two-digit codes; the case table shows "----" as the answer for unknown
    // codes, so every other answer counts as a course.
    for (int i = 0; i < 100; ++i) {
        const std::string name = CourseName(Code(i, 2));
        if (name == "----") continue;
        ++courses;
        // EncodeCp932 turns a character outside CP932 into a full-width question mark, so a name
        // that does not come back unchanged holds such a character.
        EXPECT_EQ(DecodeCp932(EncodeCp932(name)), name) << "not in CP932: " << name;
        // The reverse lookup is asserted only for the first ten codes; names of later codes are
        // not required to map back to their codes.
        if (i < 10) {
            EXPECT_EQ(CourseCodeOf(name), Code(i, 2));
        }
    }
    EXPECT_EQ(courses, 84);

    int symbols = 0;
    // Unknown race symbols decode to an empty string, so the count is of non-empty answers.
    for (int i = 0; i < 100; ++i) {
        if (!RaceSymbolText(Code(i, 2)).empty()) ++symbols;
    }
    EXPECT_EQ(symbols, 41);

    int marks = 0;
    for (int i = 0; i < 100; ++i) {
        if (!HorseMarkText(Code(i, 2)).empty()) ++marks;
    }
    EXPECT_EQ(marks, 25);

    int birthplaces = 0;
    // Three-digit codes run from 000 to 999; every non-empty birthplace must fill exactly six
    // CP932 bytes, as "森    " does with two bytes for the kanji and four blanks.
    for (int i = 0; i < 1000; ++i) {
        const std::string text = BirthplaceText(Code(i, 3));
        if (text.empty()) continue;
        ++birthplaces;
        EXPECT_EQ(Cp932Width(text), 6u) << Code(i, 3);
        EXPECT_EQ(DecodeCp932(EncodeCp932(text)), text) << "not in CP932: " << text;
    }
    EXPECT_EQ(birthplaces, 169);

    // Each lane text, including the one for an empty code, must be four bytes wide, for example
    // two full-width characters or one followed by a full-width blank.
    for (const char* lane : {"0", "1", "2", "3", "4", "5", ""})
        EXPECT_EQ(Cp932Width(LaneText(lane)), 4u);
}

TEST(Codes, PastConditionGrades) {
    struct Case {
        std::string_view condition;
        std::string_view grade;
        std::string_view expected;
    };
    // Only condition 00004 combines with the grade: grades 0 and 3 to 5 give the G and J.G texts,
    // while grade 6, a blank or any other condition leave the grade out.
    const Case cases[] = {
        {"00004", "0", "G1"},
        {"00004", "3", "J.G1"},
        {"00004", "5", "J.G3"},
        {"00004", "6", "オープン"},
        {"00004", " ", "オープン"},
        {"00005", "0", "オープン，牝馬"},  // only the plain open class takes the grade
        {"00009", "1", "オーブン，牝馬，アラブ混合"},
        {"00000", "", "未受"},
        {"00044", "", "D4"},
        {"00094", "", "能力試験"},
        {"00500", "0", "50万"},
        {"     ", "0", "0万"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PastConditionText(c.condition, c.grade), c.expected) << c.condition << "/" << c.grade;
    }
}

TEST(Codes, SurfacesAndCircledNumbers) {
    EXPECT_EQ(SurfaceOf("1", "1"), "障");
    EXPECT_EQ(SurfaceOf("0", "1"), "芝");
    EXPECT_EQ(SurfaceOf(" ", "0"), "ダ");
    EXPECT_EQ(SurfaceOf("0", " "), "");
    // SurfaceKind must invert SurfaceText for kinds 1 to 3; the next line shows that the match is
    // exact, so a trailing blank gives 0.
    for (int kind = 1; kind <= 3; ++kind)
        EXPECT_EQ(SurfaceKind(SurfaceText(kind)), kind);
    EXPECT_EQ(SurfaceKind("芝 "), 0);
    EXPECT_EQ(SurfaceText(0), "");
    EXPECT_EQ(SurfaceText(4), "");

    EXPECT_EQ(CircledNumber(1), "①");
    EXPECT_EQ(CircledNumber(10), "⑩");
    EXPECT_EQ(CircledNumber(18), "⑱");
    for (int n = 1; n <= 18; ++n) {
        // CircledNumber(n) must encode to lead byte 0x87 and trail 0x40 + n - 1: n = 1 gives 0x87
        // 0x40 and n = 18 gives 0x87 0x51.
        const std::string expected{'\x87', static_cast<char>(0x40 + n - 1)};
        EXPECT_EQ(EncodeCp932(CircledNumber(n)), expected) << n;
    }
    // Zero, negatives and numbers above 18 have no circled form and give an empty string.
    for (const int n : {0, -1, 19, 100})
        EXPECT_EQ(CircledNumber(n), "") << n;
}

TEST(Codes, PassingText) {
    struct Case {
        std::string_view code;
        bool last;
        bool bold;
        std::string_view expected;
    };
    // A plain position is padded to width 2 and followed by "-" unless it is the last corner. The
    // cases pair 43 with ③ and 58 with ⑱, forty above the circled number. 31, 33 and 35 give
    // single characters, and bold wraps the whole text in <B></B>.
    const Case cases[] = {
        {"05", false, false, " 5-"},
        {"05", true, false, " 5"},
        {" 7", false, false, " 7-"},
        {"12", true, false, "12"},
        {"39", false, false, "39-"},
        {"43", true, true, "<B>③</B>"},
        {"43", false, false, "③-"},
        {"58", false, false, "⑱-"},
        {"59", false, false, "   -"},
        {"99", true, false, "   "},
        {"40", false, false, "　"},
        {"40", true, true, "<B>　</B>"},
        {"31", false, false, "落"},
        {"33", false, false, "止"},
        {"35", false, true, "<B>除</B>"},
        {"00", false, false, "   "},
        {"  ", false, true, "<B>   </B>"},
        // Not a number: shown as no position rather than stopping the race card.
        {"1 ", false, false, "   "},
        {"ab", false, true, "<B>   </B>"},
        {"", false, false, "   "},
    };
    // The failure message shows both flags, since the same code gives different texts for last and
    // bold.
    for (const Case& c : cases) {
        EXPECT_EQ(PassingText(c.code, c.last, c.bold), c.expected)
            << "'" << c.code << "' last=" << c.last << " bold=" << c.bold;
    }
}

}  // namespace
}  // namespace lunavel
