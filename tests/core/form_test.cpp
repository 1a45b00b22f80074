/*
 * Builds horse lines from PastRace field sets: five past-race blocks written by test::SetPastRace
 * into a fixed-length line. It checks what BuildBachu derives from them against a fixed shown race
 * and clock: running style, distance change, which of the last three races count, surfaces,
 * distances and dates. PastRaceCell renders one block's grid cell from the same line and the built
 * form, so the cell tests build both. The parsers and text helpers the form relies on are then
 * checked case by case on their own, followed by completion from an entry line and the
 * front-runner count.
 */
#include "core/analysis/form.h"
#include "core/card/past_cell.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "core/data/layout.h"
#include "core/error.h"
#include "core/text/strings.h"
#include "test_support.h"

namespace lunavel {
namespace {

namespace P = layout::Past;
using namespace std::chrono;
using test::RecordLine;

constexpr std::size_t kUmaLength = 3425 + 590 - 1;

// The fields of one past-race block that the form reads; the defaults make a counted race on turf.
struct PastRace : test::PastRaceFields {
    // With these defaults a block counts, its last corner of 02 gives the style 逃げ, and its turf
    // 1600 matches the shown race, giving 同距離.
    PastRace() {
        course = "05";
        date = "20090301";
        jump = "0";
        grade = " ";
        weightRule = "00";
        condition = "05000";
        turf = "1";
        side = "0";
        courseClass = "0";
        distance = "1600";
        runners = "16";
        pace = "1";
        horseNumber = "03";
        weight = "570";
        jockey = "横山典";
        popularity = "02";
        finish = "01";
        time = "1345";
        margin = "003";
        firstTime = "345";
        lastTime = "351";
        corners = {"02", "02", "03", "02"};
        other = "ブエナビスタ";
    }
};

// races[0] is written as block 1, the more recent race; blocks left at their defaults are full
// counted races.
std::string UmaLine(const std::array<PastRace, 5>& races, std::string_view horseName = "テストホース") {
    RecordLine line(kUmaLength);
    line.Set(layout::Uma::HorseName, horseName);
    for (int i = 1; i <= 5; ++i) {
        const PastRace& p = races[static_cast<std::size_t>(i - 1)];
        test::SetPastRace(line, i, p);
    }
    return line.str();
}

// Shown race: turf 1600 m on 2009/03/15.
RaceHeader ShownRace() {
    // Turf 1600 m, so the default blocks compare as the same surface and distance.
    RaceHeader race;
    race.RaceDate = "2009/03/15(日)";
    race.RaceDistance = "1600";
    race.RaceSurface = "芝";
    race.RaceRunnerCount = "16";
    return race;
}

// A fixed clock: RaceDates entries that cannot be read fall back to this value, which the date
// tests compare against.
const system_clock::time_point kNow = sys_days{2024y / 5 / 6} + hours{13} + minutes{7};

TBachu Build(const std::array<PastRace, 5>& races) {
    return BuildBachu(UmaLine(races), ShownRace(), kNow);
}

// The grid's cells of the last three races of a horse line of these races.
std::array<std::string, 3> Cells(const std::array<PastRace, 5>& races) {
    // Cells of blocks 0 to 2, each rendered with the form built from the same line.
    const std::string line = UmaLine(races);
    const TBachu form = BuildBachu(line, ShownRace(), kNow);
    return {PastRaceCell(line, 0, form), PastRaceCell(line, 1, form), PastRaceCell(line, 2, form)};
}

// Expected reading: 01-29 as they stand, 30-40 as 0, and higher codes less 40 (43 gives 3, 58
// gives 18). Blank, letters, a sign or a trailing blank give 0, but a leading blank is read (" 7"
// gives 7).
TEST(CornerValue, Codes) {
    struct Case {
        const char* code;
        int expected;
    } cases[] = {
        {"01", 1},  {"05", 5}, {"29", 29}, {"30", 0}, {"35", 0}, {"39", 0}, {"40", 0}, {"43", 3},
        {"58", 18}, {"00", 0}, {"  ", 0},  {"", 0},   {"ab", 0}, {" 7", 7}, {"7 ", 0}, {"-3", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CornerValue(c.code), c.expected) << "'" << c.code << "'";
}

// a is the more recent race. Without a there is no style; a alone falls in bands: 1-2 逃げ, 3-4 先行,
// 5-8 差し, 9 and up 追込. With both, the pair decides, so (2,6) and (6,2) both give 先行.
TEST(StyleFromCorners, OneAndTwoValues) {
    struct Case {
        int a, b;
        const char* expected;
    } cases[] = {
        // no value, or only b
        {0, 0, ""},
        {0, 5, ""},
        // one value: class boundaries
        {1, 0, "逃げ"},
        {2, 0, "逃げ"},
        {3, 0, "先行"},
        {4, 0, "先行"},
        {5, 0, "差し"},
        {8, 0, "差し"},
        {9, 0, "追込"},
        {12, 0, "追込"},
        // the full table, a from the more recent race
        {1, 2, "逃げ"},
        {2, 4, "逃げ"},
        {1, 6, "先行"},
        {2, 9, "先行"},
        {3, 1, "逃げ"},
        {4, 4, "先行"},
        {3, 5, "差し"},
        {4, 10, "差し"},
        {5, 2, "先行"},
        {8, 3, "差し"},
        {6, 8, "差し"},
        {7, 9, "追込"},
        {9, 1, "先行"},
        {10, 4, "差し"},
        {12, 5, "追込"},
        {18, 18, "追込"},
        // the pairs given as examples
        {2, 6, "先行"},
        {6, 2, "先行"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StyleFromCorners(c.a, c.b), c.expected) << c.a << "," << c.b;
}

// A different surface gives 別ﾄﾗｯｸ before distances are compared, but a shown ダ against an empty
// past surface gives nothing. Two empty surfaces compare as equal, so 1600 against a past 2000
// gives 短縮, and 1200 against 0 gives 延長.
TEST(DistanceChangeOf, SurfacesAndDistances) {
    struct Case {
        int shown, past;
        const char* shownSurface;
        const char* pastSurface;
        const char* expected;
    } cases[] = {
        {1600, 1600, "芝", "ダ", "別ﾄﾗｯｸ"}, {1600, 1600, "芝", "障", "別ﾄﾗｯｸ"},
        {1600, 1600, "ダ", "", ""},         {1600, 1600, "芝", "芝", "同距離"},
        {1600, 1800, "芝", "芝", "短縮"},   {1600, 1400, "芝", "芝", "延長"},
        {1200, 0, "ダ", "ダ", "延長"},      {1600, 2000, "", "", "短縮"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DistanceChangeOf(c.shown, c.past, c.shownSurface, c.pastSurface), c.expected)
            << c.shown << c.shownSurface << " vs " << c.past << c.pastSurface;
    }
}

// "00", "04" and "09" are the only non-local codes here; "10" and up, letters, a single character,
// blanks and the empty string are local.
TEST(IsLocalCourse, OnlyTheTenJraCodesAreNot) {
    for (const char* code : {"00", "04", "09"})
        EXPECT_FALSE(IsLocalCourse(code)) << code;
    for (const char* code : {"10", "35", "99", "0A", "0", "  ", ""})
        EXPECT_TRUE(IsLocalCourse(code)) << code;
}

// 中京 gives 名 rather than its first character, a bracketed suffix is dropped, half-width names keep
// two characters, and an empty name stays empty.
TEST(CourseInitial, Names) {
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"東京", "東"}, {"中京", "名"},  {"中山", "中"}, {"----", "--"}, {"札(地)", "札"},
        {"ﾁﾘ", "ﾁﾘ"},   {"ｽﾍﾟｲﾝ", "ｽﾍ"}, {"UAE", "UA"},  {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CourseInitial(c.name), c.expected) << c.name;
}

// Conditions 00001-00003 name the race type, and 00004 takes its text from the grade (0 gives G1,
// 5 gives JG3, a blank gives nothing). Other conditions print their value divided by ten, whatever
// the grade: 05000 gives 500, 01600 gives 160 and 00500 gives 50.
TEST(PastClassText, Codes) {
    struct Case {
        const char* condition;
        const char* grade;
        const char* expected;
    } cases[] = {
        {"00001", " ", "新馬"}, {"00002", " ", "未出走"}, {"00003", " ", "未勝利"}, {"00004", "0", "G1 "},
        {"00004", "5", "JG3 "}, {"00004", " ", ""},       {"05000", " ", "500"},    {"01600", "2", "160"},
        {"00500", " ", "50"},   {"00000", " ", ""},       {"     ", " ", ""},       {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PastClassText(c.condition, c.grade), c.expected) << c.condition << "/" << c.grade;
    }
}

// Three digits are tenths, so 003 is 0.3 and 123 is 12.3. The winner's margin is negated, and 998,
// blanks or an empty field give no text.
TEST(MarginText, WinnerNegatedAndNoMargin) {
    struct Case {
        const char* field;
        int finish;
        const char* expected;
    } cases[] = {
        {"003", 1, "(-0.3)"}, {"003", 2, "(0.3)"}, {"123", 5, "(12.3)"}, {"000", 1, "(0.0)"},
        {"998", 1, ""},       {"998", 4, ""},      {"   ", 3, ""},       {"", 3, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MarginText(c.field, c.finish), c.expected) << "'" << c.field << "' " << c.finish;
    }
}

// The cell has three <BR>-separated lines. Weight 570 shows 57.0, distance 1600 shows 芝16, margin
// 003 for a winner shows (-0.3), and first and last times 345 and 351 show 34.5 and 35.1. The
// corners appear in red with the last one bold, followed by 16 runners and horse number 3.
TEST(BuildBachu, CountedWinOnTurfCellInFull) {
    const TBachu b = Build({});
    const std::array<std::string, 3> cells = Cells({});
    EXPECT_EQ(cells[0],
              "中03/01 500万      横山典57.0   2人"
              "<BR>芝16内A    1345  1着 ﾌﾞｴﾅﾋﾞｽﾀ(-0.3)"
              "<BR>M前34.5後35.1[<font color=\"#FF0000\"> 2- 2- 3-<B> 2</B></font>] 16ﾄ 3ｹﾞ");
    EXPECT_EQ(b.HorseName, "テストホース");
    EXPECT_EQ(b.RunningStyle, "逃げ");
    EXPECT_EQ(b.DistanceChange, "同距離");
    EXPECT_EQ(b.PastCounted, (std::array<bool, 3>{true, true, true}));
    EXPECT_EQ(b.PastSurface, (std::array<int, 3>{1, 1, 1}));
    EXPECT_EQ(b.PastMetres, (std::array<int, 3>{1600, 1600, 1600}));
    // Fields the race display and the points fill later stay empty.
    EXPECT_EQ(b.RT, 0);
    EXPECT_EQ(b.Weight, "");
    EXPECT_EQ(b.Jockey, "");
    EXPECT_EQ(b.Popularity, 0);
    EXPECT_EQ(b.PointType, "");
}

// Course 10 is local and not counted; dirt gives surface 2. Weight rule 02 puts H before 56.0, the
// name is cut to 東京大, and a blank time shows ----. Margin 998 is dropped, and popularity 00 and
// runners 00 show as --. Corner codes 45 and 33 appear as ⑤ and 止.
TEST(BuildBachu, LocalCourseAndBlankFieldsCellInFull) {
    PastRace local;
    local.course = "10";
    local.date = "20081229";
    local.name = "東京大賞典";
    local.weightRule = "02";
    local.jockey = "内田博";
    local.weight = "560";
    local.popularity = "00";
    local.turf = "0";
    local.side = " ";
    local.courseClass = " ";
    local.distance = "2000";
    local.time = "    ";
    local.finish = "03";
    local.other = "カネヒキリ";
    local.margin = "998";
    local.pace = " ";
    local.firstTime = "   ";
    local.lastTime = "   ";
    local.corners = {"  ", "  ", "45", "33"};
    local.runners = "00";
    local.horseNumber = "12";
    const TBachu b = Build({local});
    const std::array<std::string, 3> cells = Cells({local});
    EXPECT_EQ(cells[0],
              "大12/29 東京大     内田博H56.0 --人"
              "<BR>ダ20       ----  3着 ｶﾈﾋｷﾘ"
              "<BR>前--.-後--.- [      ⑤-止] --ﾄ12ｹﾞ");
    EXPECT_FALSE(b.PastCounted[0]);
    EXPECT_EQ(b.PastSurface[0], 2);
}

// A jump race (jump 1) shows 障 with surface 3 and does not count. Grade 0 on condition 00004 adds
// G1 after the name, side 1 and class 2 show 外C, and pace 0 shows H. With no usable corner the
// brackets give way to 14 blanks.
TEST(BuildBachu, HurdleRaceCellInFull) {
    PastRace hurdle;
    hurdle.course = "02";
    hurdle.date = "20090329";
    hurdle.jump = "1";
    hurdle.name = "高松宮";
    hurdle.condition = "00004";
    hurdle.grade = "0";
    hurdle.weight = "600";
    // Six bytes would split 騎 in half: the cut keeps whole characters.
    hurdle.jockey = "ﾙﾒｰﾙｸ騎";
    hurdle.popularity = "01";
    hurdle.side = "1";
    hurdle.courseClass = "2";
    hurdle.distance = "3200";
    hurdle.time = "3201";
    hurdle.finish = "05";
    hurdle.other = "キングカメハメハ";
    hurdle.margin = "012";
    hurdle.pace = "0";
    hurdle.firstTime = "   ";
    hurdle.lastTime = "362";
    hurdle.corners = {"  ", "00", "  ", "  "};
    hurdle.runners = "14";
    hurdle.horseNumber = "01";
    const TBachu b = Build({hurdle});
    const std::array<std::string, 3> cells = Cells({hurdle});
    EXPECT_EQ(cells[0],
              "名03/29 高松宮G1   ﾙﾒｰﾙｸ60.0    1人"
              "<BR>障32外C    3201  5着 ｷﾝｸﾞｶﾒﾊﾒ(1.2)"
              "<BR>H前--.-後36.2" +
                  std::string(14, ' ') + "14ﾄ 1ｹﾞ");
    EXPECT_FALSE(b.PastCounted[0]);
    EXPECT_EQ(b.PastSurface[0], 3);
    EXPECT_EQ(b.PastMetres[0], 3200);
}

// After "03/01 " the cell holds the class text padded to 10 and a space. A named graded race pads
// its name to six bytes before the grade (弥生 becomes "弥生  G2 "), while a local course shows only
// the cut name.
TEST(BuildBachu, ClassTextOfTheCell) {
    struct Case {
        const char* course;
        const char* name;
        const char* condition;
        const char* grade;
        const char* expected;
    } cases[] = {
        {"05", "", "05000", " ", "500万"},
        {"05", "", "00500", " ", ""},  // 1 to 99 is no class of its own
        {"05", "", "00001", " ", "新馬"},
        {"05", "", "00004", "2", "G3 "},
        {"05", "", "00000", " ", ""},
        {"05", "皐月賞", "00004", "0", "皐月賞G1 "},
        {"05", "弥生", "00004", "1", "弥生  G2 "},
        {"10", "東京大賞典", "00004", "0", "東京大"},
        {"05", "ｱ漢字賞", "00003", " ", "ｱ漢字未勝利"},  // 賞 would straddle the sixth byte
    };
    for (const Case& c : cases) {
        PastRace race;
        race.course = c.course;
        race.name = c.name;
        race.condition = c.condition;
        race.grade = c.grade;
        const std::string cell = Cells({race})[0];
        // The default date 20090301 gives "03/01 ", so the class field starts right after it.
        const std::string start = cell.substr(0, cell.find("03/01 ") + 6);
        EXPECT_EQ(cell.substr(start.size(), PadRight(c.expected, 10).size() + 1),
                  PadRight(c.expected, 10) + " ")
            << c.name << "/" << c.condition;
    }
}

// Running style, distance change and counted flags over the five blocks.
TEST(BuildBachu, CountedRaceWalk) {
    struct Case {
        const char* title;
        std::function<void(std::array<PastRace, 5>&)> change;
        const char* style;
        const char* distanceChange;
        std::array<bool, 3> counted;
    };
    // Sets the fourth-corner code of races 0, 1 and so on, in the given order.
    const auto corners = [](std::array<PastRace, 5>& r, std::initializer_list<const char*> c4) {
        std::size_t i = 0;
        for (const char* c : c4)
            r[i++].corners[3] = c;
    };
    // Local courses, jumps and finishes of 00 or blank do not count, while codes such as 31, 33,
    // 34 and 35 do. An unusable corner passes the style slot to the next race, and the first
    // usable surface decides the change. With races 0-2 on course 30, races 3 and 4 decide:
    // corners 10 and 12 give 追込, and the 1400 past race gives 延長.
    const Case cases[] = {
        {"all local courses",
         [](auto& r) {
             for (auto& p : r)
                 p.course = "10";
         },
         "",
         "",
         {false, false, false}},
        {"all hurdles",
         [](auto& r) {
             for (auto& p : r)
                 p.jump = "1";
         },
         "",
         "",
         {false, false, false}},
        {"all finish 0",
         [](auto& r) {
             for (auto& p : r)
                 p.finish = "00";
         },
         "",
         "",
         {false, false, false}},
        {"blank finish",
         [](auto& r) {
             for (auto& p : r)
                 p.finish = "  ";
         },
         "",
         "",
         {false, false, false}},
        {"2 then 6",
         [&](auto& r) {
             corners(r, {"02", "06"});
         },
         "先行",
         "同距離",
         {true, true, true}},
        {"9 then 1",
         [&](auto& r) {
             corners(r, {"09", "01"});
         },
         "先行",
         "同距離",
         {true, true, true}},
        {"1 then 4",
         [&](auto& r) {
             corners(r, {"01", "04"});
         },
         "逃げ",
         "同距離",
         {true, true, true}},
        {"corner 35 leaves the slot to the next race",
         [&](auto& r) {
             corners(r, {"35", "02", "06"});
         },
         "先行",
         "同距離",
         {true, true, true}},
        {"corner 43 counts as 3",
         [&](auto& r) {
             corners(r, {"43", "09"});
         },
         "差し",
         "同距離",
         {true, true, true}},
        {"a blank corner leaves the slot too",
         [&](auto& r) {
             corners(r, {"  ", "12", "10"});
         },
         "追込",
         "同距離",
         {true, true, true}},
        {"a scratch counts and decides the change",
         [&](auto& r) {
             r[0].finish = "34";
             r[0].distance = "1800";
             corners(r, {"01", "05"});
         },
         "先行",
         "短縮",
         {true, true, true}},
        {"fall, stop and exclusion count",
         [](auto& r) {
             r[0].finish = "31";
             r[1].finish = "33";
             r[2].finish = "35";
         },
         "逃げ",
         "同距離",
         {true, true, true}},
        {"only one counted race",
         [&](auto& r) {
             for (auto& p : r)
                 p.course = "12";
             r[1].course = "04";
             r[1].corners[3] = "12";
             r[1].turf = "0";
         },
         "追込",
         "別ﾄﾗｯｸ",
         {false, true, false}},
        {"4th and 5th races decide",
         [&](auto& r) {
             for (int i = 0; i < 3; ++i)
                 r[static_cast<std::size_t>(i)].course = "30";
             r[3].turf = "1";
             r[3].distance = "1400";
             corners(r, {"01", "01", "01", "10", "12"});
         },
         "追込",
         "延長",
         {false, false, false}},
        {"a past race without surface leaves the change to the next",
         [](auto& r) {
             r[0].turf = " ";
             r[1].distance = "2000";
         },
         "逃げ",
         "短縮",
         {true, true, true}},
        {"the more recent race comes first",
         [&](auto& r) {
             r[0].jump = "1";
             r[1].turf = "0";
             corners(r, {"01", "09", "09", "01"});
         },
         "追込",
         "別ﾄﾗｯｸ",
         {false, true, true}},
    };
    for (const Case& c : cases) {
        // Each race starts from the PastRace defaults, so a case changes only what it names.
        std::array<PastRace, 5> races{};
        c.change(races);
        const TBachu b = Build(races);
        EXPECT_EQ(b.RunningStyle, c.style) << c.title;
        EXPECT_EQ(b.DistanceChange, c.distanceChange) << c.title;
        EXPECT_EQ(b.PastCounted, c.counted) << c.title;
    }
}

// Finish 00 leaves block 1 uncounted: its corners show in plain brackets with no font tag, and its
// finish shows as --着.
TEST(BuildBachu, UncountedRacesShowPlainBracketsAndCountedOnesRed) {
    std::array<PastRace, 5> races{};
    races[1].finish = "00";
    const TBachu b = Build(races);
    const std::array<std::string, 3> cells = Cells(races);
    EXPECT_NE(cells[0].find("[<font color=\"#FF0000\"> 2- 2- 3-<B> 2</B></font>]"), std::string::npos);
    EXPECT_NE(cells[1].find("[ 2- 2- 3- 2]"), std::string::npos) << cells[1];
    EXPECT_NE(cells[1].find("--着"), std::string::npos);
    EXPECT_EQ(cells[1].find("font"), std::string::npos);
}

// RaceDates[0] holds the shown race's date, so block 0's date lands in RaceDates[1]. Course 98 and
// a blank course give empty cells but still set surface, metres and date.
TEST(BuildBachu, UnknownCourseLeavesTheCellEmptyButSetsSurfaceDistanceDate) {
    std::array<PastRace, 5> races{};
    races[0].course = "98";
    races[0].turf = "0";
    races[0].distance = "1200";
    races[0].date = "20090214";
    races[2].course = "  ";
    const TBachu b = Build(races);
    const std::array<std::string, 3> cells = Cells(races);
    EXPECT_EQ(cells[0], "");
    EXPECT_EQ(b.PastSurface[0], 2);
    EXPECT_EQ(b.PastMetres[0], 1200);
    EXPECT_EQ(b.RaceDates[1], sys_days{2009y / 2 / 14});
    EXPECT_NE(cells[1], "");
    EXPECT_EQ(cells[2], "");
    // Neither counts: the style comes from race 2 alone.
    EXPECT_EQ(b.PastCounted, (std::array<bool, 3>{false, true, false}));
    // Style from race 1 alone: the default corner 02 gives 逃げ.
    EXPECT_EQ(b.RunningStyle, "逃げ");
}

// RaceDates[0] is the shown race and RaceDates[i + 1] is block i. A blank inside the digits or an
// all-blank date falls back to kNow, and a blank date shows "  /   " in the cell.
TEST(BuildBachu, Dates) {
    std::array<PastRace, 5> races{};
    races[0].date = "20090301";
    races[1].date = "2009 228";
    races[2].date = "        ";
    races[3].date = "20090231";  // the fourth race's date is never read
    const TBachu b = Build(races);
    const std::array<std::string, 3> cells = Cells(races);
    EXPECT_EQ(b.RaceDates[0], sys_days{2009y / 3 / 15});
    EXPECT_EQ(b.RaceDates[1], sys_days{2009y / 3 / 1});
    EXPECT_EQ(b.RaceDates[2], kNow);
    EXPECT_EQ(b.RaceDates[3], kNow);
    EXPECT_NE(cells[2].find("  /   "), std::string::npos);
}

TEST(BuildBachu, BadDatesAreConversionErrors) {
    struct Case {
        std::size_t race;
        const char* date;
    } cases[] = {{0, "20090231"},
                 {2, "20091301"},
                 {1, "2009021X"},
                 {0, "00000101"},
                 // Beyond the years the clock holds (a fuzzer found the overflow).
                 {0, "16770921"},
                 {2, "99991231"}};
    // Each bad date is expected to raise ConversionError quoting the field as read.
    for (const Case& c : cases) {
        std::array<PastRace, 5> races{};
        races[c.race].date = c.date;
        try {
            Build(races);
            ADD_FAILURE() << c.date << " was accepted";
        } catch (const ConversionError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("'") + c.date + "' は正しい日付ではありません。");
        }
    }

    // The shown race's date must be a real date: 2009/02/29, an empty field or blanks throw, while
    // the leap day 2008/02/29 is accepted.
    for (const char* raceDate : {"2009/02/29(日)", "", "    /  /  (祝)"}) {
        RaceHeader race = ShownRace();
        race.RaceDate = raceDate;
        EXPECT_THROW(BuildBachu(UmaLine({}), race, kNow), ConversionError) << raceDate;
    }
    RaceHeader leap = ShownRace();
    leap.RaceDate = "2008/02/29(金)";
    EXPECT_EQ(BuildBachu(UmaLine({}), leap, kNow).RaceDates[0], sys_days{2008y / 2 / 29});
}

TEST(BuildBachu, ShortLineReadsAsMissingData) {
    // The line ends inside the first block's date: nothing after it is an error.
    const std::string line = UmaLine({}).substr(0, 1080);
    // Past dates past the cut fall back to kNow, metres read as 0, and no style can be formed.
    const TBachu b = BuildBachu(line, ShownRace(), kNow);
    EXPECT_EQ(b.RaceDates[1], kNow);
    EXPECT_EQ(b.RaceDates[3], kNow);
    EXPECT_EQ(b.PastMetres, (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(b.RunningStyle, "");
    // The first block's course is there, so its cell shows with every later piece empty.
    const std::string cell = PastRaceCell(line, 0, b);
    // rfind with position 0 tests for a prefix.
    EXPECT_EQ(cell.rfind("中/ ", 0), 0u) << cell;
    EXPECT_TRUE(cell.ends_with("<BR>前--.-後--.-" + std::string(1 + 13 + 1, ' ') + "--ﾄ--ｹﾞ")) << cell;
    EXPECT_EQ(PastRaceCell(line, 1, b), "");
}

// An entry line with only the weight, jockey and sort figure fields set.
std::string EntryLine(const char* weight, const char* jockey, const char* rt) {
    namespace D = layout::Den2;
    RecordLine line(D::Md2Length);
    line.Set(D::WeightCarried, weight).Set(D::JockeyShortName, jockey).Set(D::SortFigure, rt);
    return line.str();
}

TEST(CompleteFromEntry, WeightJockeyRt) {
    TBachu b;
    // 575 tenths show as 57.5, the jockey's leading blank is trimmed, and RT is read from the sort
    // figure.
    CompleteFromEntry(b, EntryLine("575", " 武豊", "123"));
    EXPECT_EQ(b.Weight, "57.5");
    EXPECT_EQ(b.Jockey, "武豊");
    EXPECT_EQ(b.RT, 123);

    // A sort figure of "1x " is no number, so RT becomes 0 rather than raising an error.
    CompleteFromEntry(b, EntryLine("480", "Ｍデムー", "1x "));
    EXPECT_EQ(b.Weight, "48.0");
    EXPECT_EQ(b.Jockey, "Ｍデムー");
    EXPECT_EQ(b.RT, 0);
}

// The weight field holds tenths of a kilogram read as a real number: blanks on either side and a
// decimal point are fine; anything that is no number stops with a message that says so.
TEST(CompleteFromEntry, WeightIsReadAsARealNumber) {
    struct Case {
        const char* field;
        const char* weight;  // nullptr: a ConversionError
    } cases[] = {
        {" 57", "5.7"},   {"57 ", "5.7"},   {"5.5", "0.6"},   {"570", "57.0"},  {"05 ", "0.5"},
        {"ABC", nullptr}, {"   ", nullptr}, {"5a0", nullptr}, {"5 7", nullptr},
    };
    // "5.5" tenths is 0.55 kg and is expected to show as 0.6; "05 " is 0.5.
    for (const Case& c : cases) {
        TBachu b;
        if (c.weight != nullptr) {
            CompleteFromEntry(b, EntryLine(c.field, "武豊", "100"));
            EXPECT_EQ(b.Weight, c.weight) << "'" << c.field << "'";
            continue;
        }
        try {
            CompleteFromEntry(b, EntryLine(c.field, "武豊", "100"));
            ADD_FAILURE() << "'" << c.field << "': no ConversionError";
        } catch (const ConversionError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + std::string(c.field) + "' は有効な数値ではありません。");
        }
    }
}

// Only forms whose style is 逃げ count: two of four here, and none for an empty list.
TEST(NigeCount, CountsTheFrontRunners) {
    std::vector<TBachu> forms(4);
    forms[0].RunningStyle = "逃げ";
    forms[1].RunningStyle = "先行";
    forms[3].RunningStyle = "逃げ";
    EXPECT_EQ(NigeCount(forms), 2);
    EXPECT_EQ(NigeCount({}), 0);
}

}  // namespace
}  // namespace lunavel
