/*
 * Tests that FillHorseDetails turns one fixed-width horse record and a profile string into
 * labelled header texts and a five-row table of past races. UmaLine builds that record from a
 * Horse fixture with RecordLine: it zeroes every stat group, writes the listed groups over them,
 * then writes each past race through SetPastRace. Fill wraps UmaLine with a fixed profile. The
 * tests compare label texts by legacy name or key, table cells by column, and row kinds, and they
 * check that a failing strict field leaves the later labels untouched. Smaller tests cover
 * StatRecordText, IsJraCourse and PastCellAlignment on their own.
 */
#include "core/views/details.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/data/layout.h"
#include "core/error.h"
#include "test_support.h"

namespace lunavel {
namespace {

namespace P = layout::Past;
namespace U = layout::Uma;
using test::RecordLine;

// Every record UmaLine builds has this length; RecordLine is sized once with it, and every Set
// below writes into that line.
constexpr std::size_t kUmaLength = 3425 + 590 - 1;

// One past race; the defaults are a JRA turf race won by 0.3 seconds.
struct PastRace : test::PastRaceFields {
    // PastRaceCells shows how these raw strings are read. Time "1480" becomes 1.48.0 and margin
    // "003" on a winner becomes -0.3. Weight "560" becomes 56.0, firstTime and lastTime become
    // M35.6-34.4, and date "20090315" with course "05" becomes 中山09/03/15.
    PastRace() {
        course = "05";
        date = "20090315";
        jump = "0";
        // The padding is trimmed away, so the race cell reads スプリングS.
        name = "  スプリングS  ";
        grade = "2";
        weightRule = "00";
        condition = "00004";
        turf = "1";
        distance = "1800";
        runners = "16";
        pace = "1";
        going = "0";
        horseNumber = "03";
        weight = "560";
        bodyWeight = "482";
        jockey = "横山典";
        popularity = "02";
        finish = "01";
        time = "1480";
        margin = "003";
        firstTime = "356";
        lastTime = "344";
        corners = {"05", "04", "03", "41"};
        lane = "2";
        other = "アンライバルド";
    }
};

// The header fields of a fixture horse; stat groups not listed are zero.
struct Horse {
    // Per the label cases below, mark "01" shows as (抽) and birthplace "003" as 浦河 with its
    // trailing padding kept.
    std::string mark = "01";
    std::string birthplace = "003";
    // The surrounding spaces are trimmed for the sire label, as they are for the owner label.
    std::string sire = " ネオユニヴァース ";
    std::string dam = "ダム";
    std::string damSire = "ダムシア";
    std::string damDam = "ダムダム";
    std::string owner = "  テスト馬主  ";
    std::string breeder = "テスト牧場";
    std::string trainer = "調教師";
    // Affiliation "51" adds (南) after the trainer's name.
    std::string affiliation = "51";
    // Read as whole yen and shown in units of ten thousand: 120,000,000 yen becomes 12000万円.
    std::string mainPrize = "0120000000";
    // The total label adds A and B before dividing: 2,500,000,000 + 1,234,567 = 2,501,234,567,
    // which shows as 250123万円.
    std::string totalA = "2500000000";
    std::string totalB = "0001234567";
    // Career counts in the order first, second, third, other; lbl1 shows them as "  3  2  1  5".
    std::array<std::string, 4> career{"003", "002", "001", "005"};
    // Each pair is a stat group number and its four counts, and some labels sum two groups. For
    // example, lbl2 = group 2 (1,0,2,3) + group 3 (0,1,0,4) = 1,1,2,7. Group 1 feeds the
    // running-style label. Group 5's " 1" reads as 1 and group 15's "xx" as 0, while a malformed
    // count in group 1 ends the fill.
    std::vector<std::pair<int, std::array<std::string, 4>>> groups = {
        {1, {"00", "03", "02", "00"}},  {2, {"01", "00", "02", "03"}},  {3, {"00", "01", "00", "04"}},
        {4, {"02", "00", "00", "01"}},  {5, {"00", "00", " 1", "00"}},  {6, {"01", "00", "00", "00"}},
        {10, {"01", "00", "00", "00"}}, {11, {"00", "01", "00", "00"}}, {14, {"00", "00", "01", "00"}},
        {15, {"xx", "00", "00", "01"}}, {20, {"04", "03", "02", "01"}}, {35, {"00", "00", "00", "12"}}};
    // Five races by default. past[k] lands in table row 4 - k, so rows[4] holds the last race and
    // rows[0] the fifth one back.
    std::vector<PastRace> past = std::vector<PastRace>(5);  // [0] the last race run
};

// The order matters here: stat groups are zeroed before the fixture's groups are written over
// them.
std::string UmaLine(const Horse& h) {
    RecordLine line(kUmaLength);
    line.Set(U::HorseMarkCode, h.mark)
        .Set(U::BirthplaceCode, h.birthplace)
        .Set(U::SireName, h.sire)
        .Set(U::DamName, h.dam)
        .Set(U::DamSireName, h.damSire)
        .Set(U::DamDamName, h.damDam)
        .Set(U::OwnerName, h.owner)
        .Set(U::BreederName, h.breeder)
        .Set(U::TrainerName, h.trainer)
        .Set(U::TrainerAffiliationCode, h.affiliation)
        .Set(U::MainPrize, h.mainPrize)
        .Set(U::TotalPrizeA, h.totalA)
        .Set(U::TotalPrizeB, h.totalB)
        .Set(U::CareerFirst, h.career[0])
        .Set(U::CareerSecond, h.career[1])
        .Set(U::CareerThird, h.career[2])
        .Set(U::CareerOther, h.career[3]);
    // Every count starts as "00", so a group missing from h.groups reads as zero. This loop must
    // run before the next one, or it would wipe the fixture's counts.
    for (int g = 0; g < U::StatGroupCount; ++g)
        for (int j = 0; j < 4; ++j)
            line.Set(U::StatCount(g, j), "00");
    for (const auto& [g, counts] : h.groups)
        for (int j = 0; j < 4; ++j)
            line.Set(U::StatCount(g, j), counts[static_cast<std::size_t>(j)]);
    for (std::size_t k = 0; k < h.past.size(); ++k) {
        const PastRace& p = h.past[k];
        // SetPastRace numbers its race slots from 1, so past[0] goes to slot 1.
        const int i = static_cast<int>(k) + 1;
        test::SetPastRace(line, i, p);
    }
    return line.str();
}

// Fills a fresh HorseDetails with a fixed profile string, which comes back unchanged as the
// profile label.
HorseDetails Fill(const Horse& horse) {
    HorseDetails details;
    FillHorseDetails(details, UmaLine(horse), "牡3    鹿毛  ");
    return details;
}

TEST(StatRecordText, PadsEachCountToThree) {
    // Each count is right-aligned in three characters and never cut, so " 12" + "  0" + "100" +
    // "1234" runs together as " 12  01001234".
    EXPECT_EQ(StatRecordText({2, 1, 0, 5}), "  2  1  0  5");
    EXPECT_EQ(StatRecordText({12, 0, 100, 1234}), " 12  01001234");
}

TEST(IsJraCourse, TenCourses) {
    // All ten names must be accepted whole.
    for (const char* name : {"札幌", "函館", "福島", "新潟", "東京", "中山", "中京", "京都", "阪神", "小倉"})
        EXPECT_TRUE(IsJraCourse(name)) << name;
    // A prefix, an empty string, a dash filler or a name with a trailing code is rejected, so the
    // match is on the entire string.
    for (const char* name : {"大井", "札(", "", "----", "東京09"})
        EXPECT_FALSE(IsJraCourse(name)) << name;
}

TEST(PastCellAlignment, ByRowAndColumn) {
    std::string got;
    // The enum value indexes "LCR", so Left, Center and Right must keep that order for the string
    // to read as expected.
    for (int c = 0; c < kPastColumns; ++c)
        got += "LCR"[static_cast<int>(PastCellAlignment(1, c))];
    EXPECT_EQ(got, "CLLLLRRRRLRRRRRRL");
    // Row 0 centres its last column, unlike row 1, which aligns it left.
    EXPECT_EQ(PastCellAlignment(0, 16), CellAlignment::Center);
}

// The text of the label the window and the text output call `name`.
const std::string& LabelText(const HorseDetails& d, std::string_view name) {
    // A linear search by legacy name. An unknown name throws with that name instead of comparing
    // against an empty text, so a misspelt case fails loudly.
    for (const auto& label : d.labels)
        if (label.legacyName == name) return label.text;
    throw std::out_of_range(std::string(name));
}

TEST(FillHorseDetails, LabelsInTheirOrder) {
    const HorseDetails d = Fill(Horse{});
    std::vector<std::string> names, keys;
    for (const auto& label : d.labels) {
        names.push_back(label.legacyName);
        keys.push_back(label.key);
    }
    // The 39 labels are 13 header labels, then lbl1 to lbl10, then eight turf and eight dirt
    // distance labels.
    ASSERT_EQ(names.size(), 39u);
    // Readable keys for documents, each once.
    EXPECT_EQ(keys[0], "profile");
    EXPECT_EQ(keys[6], "totalPrizeManYen");
    EXPECT_EQ(keys[12], "topTwoStyles");
    EXPECT_EQ(keys[13], "career");
    EXPECT_EQ(keys[22], "straight");
    EXPECT_EQ(keys[23], "turf1000");
    EXPECT_EQ(keys[38], "dirt2400");
    // Sorting a copy and finding no equal neighbours proves that each key occurs once.
    std::vector<std::string> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_EQ(names[0], "lblSeinen");
    EXPECT_EQ(names[12], "lblKyakusitu");
    EXPECT_EQ(names[13], "lbl1");
    EXPECT_EQ(names[22], "lbl10");
    EXPECT_EQ(names[23], "lbl1000");
    EXPECT_EQ(names[30], "lbl2400");
    EXPECT_EQ(names[31], "lbl1000d");
    EXPECT_EQ(names[38], "lbl2400d");

    struct Case {
        const char* label;
        std::string text;
    };
    const Case cases[] = {
        {"lblSeinen", "牡3    鹿毛  "},
        {"lblUmakigou", "(抽)"},
        {"lblSanti", "浦河  "},
        {"lblSeisansya", "テスト牧場"},
        {"lblBanusi", "テスト馬主"},
        {"lblChokyosi", "調教師 (南)"},
        // 2,500,000,000 + 1,234,567 yen: beyond 32 bits, neither an error nor a wrapped sum.
        {"lblSouSyokin", "250123万円"},
        {"lblHonSyokin", "12000万円"},
        {"lblTiti", "ネオユニヴァース"},
        {"lblHahaHaha", "ダムダム"},
        {"lblKyakusitu", "逃0 先3 差2 追0"},
        {"lbl1", "  3  2  1  5"},
        {"lbl2", "  1  1  2  7"},   // groups 2 + 3
        {"lbl3", "  2  0  1  1"},   // 4 + 5, with a count " 1"
        {"lbl4", "  1  1  0  0"},   // 10 + 11
        {"lbl5", "  0  0  1  1"},   // 14 + 15, "xx" counts 0
        {"lbl6", "  1  0  2  3"},   // 2
        {"lbl9", "  0  0  1  0"},   // 5
        {"lbl10", "  1  0  0  0"},  // 6
        {"lbl1000", "  4  3  2  1"},
        {"lbl1200", "  0  0  0  0"},
        {"lbl2400d", "  0  0  0 12"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LabelText(d, c.label), c.text) << c.label;
}

TEST(FillHorseDetails, PrizesInUnitsOfTenThousandYen) {
    struct Case {
        std::string main, totalA, totalB;
        std::string hon, sou;
    };
    // A field of "0000009999" is 9,999 yen, which truncates to 0万円, and a field padded with
    // leading spaces is still read. In the last case, 9,999,999,999 × 2 = 19,999,999,998 yen gives
    // 1999999万円.
    const Case cases[] = {
        {"0000009999", "0000009999", "0000000000", "0万円", "0万円"},
        {"0120000000", "0100000000", "0020000000", "12000万円", "12000万円"},
        {"      9999", "    123456", "0000000000", "0万円", "12万円"},
        // 32-bit limits: a field above it is read, and a sum above it does not wrap.
        {"2147483648", "2147483647", "0000000001", "214748万円", "214748万円"},
        {"9999999999", "9999999999", "9999999999", "999999万円", "1999999万円"},
    };
    for (const Case& c : cases) {
        Horse horse;
        horse.mainPrize = c.main;
        horse.totalA = c.totalA;
        horse.totalB = c.totalB;
        const HorseDetails d = Fill(horse);
        // Text looks a label up by its key, while LabelText above goes by legacy name.
        EXPECT_EQ(d.Text("mainPrizeManYen"), c.hon) << c.main;
        EXPECT_EQ(d.Text("totalPrizeManYen"), c.sou) << c.totalA << " + " << c.totalB;
    }
}

// A strict field that is not a number ends the fill: the labels before it are new, the rest old.
TEST(FillHorseDetails, StrictFieldEndsTheFill) {
    struct Case {
        const char* what;
        void (*spoil)(Horse&);
        const char* lastNew;   // the last label set before the error
        const char* firstOld;  // the label that keeps its old text
    };
    // The failing field shows the fill order: trainer, then the total prize, then the main prize.
    // A blank field fails where a space-padded one passes. A trailing space in a style count
    // fails, while the leading space in group 5 passes.
    const Case cases[] = {
        {"total A", [](Horse& h) { h.totalA = "12345x7890"; }, "trainer", "totalPrizeManYen"},
        {"total B blank", [](Horse& h) { h.totalB = ""; }, "trainer", "totalPrizeManYen"},
        {"main prize", [](Horse& h) { h.mainPrize = "01200000 0"; }, "totalPrizeManYen", "mainPrizeManYen"},
        {"style count", [](Horse& h) { h.groups[0].second[2] = "2 "; }, "damDam", "topTwoStyles"},
    };
    for (const Case& c : cases) {
        Horse horse;
        c.spoil(horse);
        HorseDetails d;
        // Marks every label and one table cell as old so the test can tell which were rewritten
        // before the throw.
        for (auto& label : d.labels)
            label.text = "old";
        d.rows[4].cells[1] = "old";
        EXPECT_THROW(FillHorseDetails(d, UmaLine(horse), "牡3    鹿毛  "), ConversionError) << c.what;
        EXPECT_NE(d.Text(c.lastNew), "old") << c.what;
        EXPECT_EQ(d.Text(c.firstOld), "old") << c.what;
        EXPECT_EQ(d.Text("dirt2400"), "old") << c.what;
        // The cell is blank rather than old or a race date, so the table is reset before any
        // header field is read.
        EXPECT_EQ(d.rows[4].cells[1], "") << c.what;  // the table was cleared first
    }
}

TEST(FillHorseDetails, PastRaceCells) {
    Horse horse;
    // Weight rule "02" puts an H before the carried weight: H56.0.
    horse.past[0].weightRule = "02";
    const HorseDetails d = Fill(horse);
    const std::array<std::string, kPastColumns> expected{
        "1走前",          "中山09/03/15", "スプリングS", "G3",     "芝1800M良",     "1.48.0",
        "16頭",           " 2人",         " 1着",        "横山典", "H56.0",         "M35.6-34.4",
        " 5- 4- 3-①中　", "482k",         " 3番",        "-0.3",   "アンライバルド"};
    // The columns are the row label, course and date, race name, grade, surface with distance and
    // going, time, runners, popularity, finish, jockey, weight, first and last times, corners,
    // body weight, horse number, margin and other horse.
    EXPECT_EQ(d.rows[4].cells, expected);
    EXPECT_EQ(d.rows[4].kind, PastRowKind::Normal);
    // Row labels count down from 5走前 in row 0 to 1走前 in row 4.
    EXPECT_EQ(d.rows[0].cells[0], "5走前");
}

TEST(FillHorseDetails, PastRaceCodesAndBlanks) {
    struct Case {
        const char* what;
        void (*change)(PastRace&);
        int column;
        std::string text;
    };
    // A winner's margin is negative and a loser's positive, and margin "998" or a blank margin
    // reads as 0.0. A blank time empties both the time and margin cells. Finish codes 31 to 35 and
    // popularity codes 34 and 35 become words, and blank or zero fields give empty cells. A jump
    // race shows 障 whatever the surface.
    const Case cases[] = {
        {"loser's margin", [](PastRace& p) { p.finish = "04", p.margin = "005"; }, 15, "0.5"},
        {"margin 998", [](PastRace& p) { p.margin = "998"; }, 15, "0.0"},
        {"margin blank", [](PastRace& p) { p.finish = "02", p.margin = "   "; }, 15, "0.0"},
        {"margin without a time", [](PastRace& p) { p.time = "    "; }, 15, ""},
        {"no time", [](PastRace& p) { p.time = "    "; }, 5, ""},
        {"fell", [](PastRace& p) { p.finish = "31"; }, 8, "落馬"},
        {"disqualified", [](PastRace& p) { p.finish = "32"; }, 8, "失格"},
        {"did not finish", [](PastRace& p) { p.finish = "33"; }, 8, "中止"},
        {"finish scratched", [](PastRace& p) { p.finish = "34"; }, 8, "取消"},
        {"finish excluded", [](PastRace& p) { p.finish = "35"; }, 8, "除外"},
        {"no finish", [](PastRace& p) { p.finish = "00"; }, 8, ""},
        {"popularity scratched", [](PastRace& p) { p.popularity = "34"; }, 7, "取消"},
        {"popularity excluded", [](PastRace& p) { p.popularity = "35"; }, 7, "除外"},
        {"popularity 12", [](PastRace& p) { p.popularity = "12"; }, 7, "12人"},
        {"no weight", [](PastRace& p) { p.weight = "   "; }, 10, ""},
        {"no body weight", [](PastRace& p) { p.bodyWeight = "   "; }, 13, ""},
        {"no runner count", [](PastRace& p) { p.runners = "  "; }, 6, ""},
        {"no horse number", [](PastRace& p) { p.horseNumber = "00"; }, 14, ""},
        {"no first time", [](PastRace& p) { p.firstTime = "   "; }, 11, "M34.4"},
        {"no times", [](PastRace& p) { p.pace = " ", p.firstTime = "   ", p.lastTime = "   "; }, 11, ""},
        {"prize class", [](PastRace& p) { p.condition = "05000"; }, 3, "500万"},
        {"prize class 0", [](PastRace& p) { p.condition = "0000 "; }, 3, ""},
        {"dirt, heavy", [](PastRace& p) { p.turf = "0", p.going = "2"; }, 4, "ダ1800M重"},
        {"hurdle", [](PastRace& p) { p.jump = "1", p.distance = "3000"; }, 4, "障3000M良"},
    };
    for (const Case& c : cases) {
        Horse horse;
        c.change(horse.past[0]);
        // The column indexes the cells of rows[4], which holds past[0].
        EXPECT_EQ(Fill(horse).rows[4].cells[static_cast<std::size_t>(c.column)], c.text) << c.what;
    }
}

TEST(FillHorseDetails, RowsAndKinds) {
    Horse horse;
    horse.past[1].course = "10";  // 大井
    horse.past[2].time = "    ";
    horse.past[3].jump = "1";
    horse.past[4].course = "35";  // 札(地): a local course although it starts with 札
    HorseDetails d = Fill(horse);
    // The rows run from past[4] down to past[0]: the local course, hurdle, missing time and local
    // course set above, then the default race.
    const PastRowKind kinds[] = {PastRowKind::LocalCourse, PastRowKind::Hurdle, PastRowKind::NoTime,
                                 PastRowKind::LocalCourse, PastRowKind::Normal};
    for (std::size_t r = 0; r < 5; ++r) {
        EXPECT_EQ(d.rows[r].kind, kinds[r]) << "row " << r + 1;
        // Every row still gets its course and date, whatever its kind.
        EXPECT_FALSE(d.rows[r].cells[1].empty()) << "row " << r + 1;
    }
    EXPECT_EQ(d.rows[3].cells[1], "大井09/03/15");
    // Only local-course and no-time rows get a colour; hurdle and normal rows get an empty one.
    EXPECT_EQ(PastRowColor(d.rows[0].kind), "#800000");
    EXPECT_EQ(PastRowColor(d.rows[2].kind), "#808080");
    EXPECT_EQ(PastRowColor(d.rows[1].kind), "");
    EXPECT_EQ(PastRowColor(d.rows[4].kind), "");

    // A horse with two past races refills rows 4 and 5 only; the others are cleared.
    Horse young;
    young.past.resize(2);
    young.past[1].course = "04";
    FillHorseDetails(d, UmaLine(young), "牝2    栗毛  ");
    for (std::size_t r = 0; r < 3; ++r) {
        EXPECT_EQ(d.rows[r].kind, PastRowKind::Normal) << "row " << r + 1;
        for (int c = 1; c < kPastColumns; ++c)
            EXPECT_EQ(d.rows[r].cells[static_cast<std::size_t>(c)], "") << "row " << r + 1 << " col " << c;
        // Cleared rows keep their countdown label in column 0.
        EXPECT_EQ(d.rows[r].cells[0], std::to_string(5 - r) + "走前");
    }
    // With two races, past[1] (course "04", shown as 東京) lands in row 3 and past[0] in row 4.
    EXPECT_EQ(d.rows[3].cells[1], "東京09/03/15");
    EXPECT_EQ(d.rows[4].cells[1], "中山09/03/15");
    EXPECT_EQ(d.Text("profile"), "牝2    栗毛  ");
}

}  // namespace
}  // namespace lunavel
