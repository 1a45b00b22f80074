/*
 * Tests for DeriveRaceFields and ShortRaceName. BaseHeader builds one fixed-width header line and
 * Derive turns it into a RaceHeader. Each test changes a few fields of that line and checks the
 * display strings that come out.
 */
#include "core/data/header_texts.h"

#include <gtest/gtest.h>

#include "core/data/layout.h"
#include "test_support.h"

namespace lunavel {
namespace {

namespace L = layout::Den1;
using test::RecordLine;

// The header line of a G1-style race; each case changes a few fields.
RecordLine BaseHeader() {
    // The line is Md2Length wide, so every field placed below falls inside it. Set returns the
    // line, which lets the calls chain.
    RecordLine line(L::Md2Length);
    line.Set(L::CourseCode, "05")
        .Set(L::Kai, "02")
        .Set(L::Nichi, "08")
        .Set(L::RaceNo, "11")
        .Set(L::Year, "2009")
        .Set(L::Month, "03")
        .Set(L::Day, "05")
        .Set(L::DayOfWeekCode, "06")
        .Set(L::JumpFlag, "0")
        .Set(L::Edition, "052")
        .Set(L::RaceName, "ホープフルステークス")
        .Set(L::GradeCode, "0")
        .Set(L::WeightRuleCode, "03")
        .Set(L::RaceSymbolCode, "04")
        .Set(L::DesignationCode, "01")
        .Set(L::ClassCode, "3")
        .Set(L::ConditionCode, "00004")
        .Set(L::TurfFlag, "1")
        .Set(L::DirectionCode, "0")
        .Set(L::CourseSideCode, "1")
        .Set(L::CourseClassCode, "0")
        .Set(L::Distance, "2500")
        .Set(L::StartTime, "15:40")
        .Set(L::RunnerCount, "16")
        .Set(L::JpnFlag, " ");
    return line;
}

// Fills the fields the header gets before DeriveRaceFields runs, then calls it.
RaceHeader Derive(const RecordLine& line) {
    RaceHeader race;
    // Fixed values equal to BaseHeader's Distance and RaceNo, so they do not follow changes a test
    // makes to the line.
    race.RaceDistance = "2500";
    // Field positions are 1-based, so pos - 1 is the string index; exactly one byte is copied.
    race.RaceJpnFlag = std::string(1, line.str()[L::JpnFlag.pos - 1]);
    race.RaceNumber = "11";
    DeriveRaceFields(line.str(), race);
    return race;
}

TEST(DeriveRaceFields, GradedNumberedRace) {
    const RaceHeader race = Derive(BaseHeader());
    EXPECT_EQ(race.RaceDate, "2009/03/05(木)");
    EXPECT_EQ(race.RaceCourse, "中山");
    EXPECT_EQ(race.RaceMeeting, "2回中山8日目");
    EXPECT_EQ(race.RaceSurface, "芝");
    EXPECT_EQ(race.RaceCourseSide, "外");
    EXPECT_EQ(race.RaceCondition, "オープン");
    EXPECT_EQ(race.RaceGrade, "G1");
    EXPECT_EQ(race.RaceTitle1, "2回中山8日目11R　第52回　ホープフルＳ (G1)  発走15:40");
    EXPECT_EQ(race.RaceTitle2, "2009年3月05日(木) サラ3歳以上オープン (指定) (混) 定量 芝右外A2500m 16頭");
    EXPECT_EQ(race.RaceSummary, "サラ3歳以上 オープン 定量 ホープフルＳ G1 ");
    EXPECT_EQ(race.RaceLabel, "中山11R サラ3歳以上 オープン 定量 ホープフルＳ G1 ");
    EXPECT_EQ(race.RaceMenuCaption, "中山11R サラ3歳以上 オープン ホープフルステークス G1 ");
}

// Each case pairs the input fields with the grade and first title it should produce. An edition of
// "000", or one that is not a number, drops the edition part of the title, and an empty name drops
// the name part.
TEST(DeriveRaceFields, GradeAndNamePartVariants) {
    struct Case {
        const char* name;
        const char* grade;
        const char* jpn;
        const char* edition;
        const char* raceName;
        const char* condition;
        const char* raceGrade;
        const char* title1;
    };
    const Case cases[] = {
        {"Jpn grade", "0", "1", "052", "ホープフルステークス", "00004", "Jpn(G1)",
         "2回中山8日目11R　第52回　ホープフルＳ (Jpn(G1))  発走15:40"},
        {"numbered open race without G grade", " ", " ", "012", "ホープフルステークス", "00004", "オープン",
         "2回中山8日目11R　第12回　ホープフルＳ ()  発走15:40"},
        {"jump grade is no G grade", "3", " ", "000", "ホープフルステークス", "00004", "オープン",
         "2回中山8日目11R　ホープフルＳ  発走15:40"},
        {"no edition and no name", "0", " ", "000", "", "01000", "G1", "2回中山8日目11R  発走15:40"},
        {"edition not a number", " ", " ", "x1 ", "", "00003", "未勝利", "2回中山8日目11R  発走15:40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh base line, so one case's field changes never carry into
        // the next.
        RecordLine line = BaseHeader();
        line.Set(L::GradeCode, c.grade)
            .Set(L::JpnFlag, c.jpn)
            .Set(L::Edition, c.edition)
            .Set(L::RaceName, c.raceName)
            .Set(L::ConditionCode, c.condition);
        const RaceHeader race = Derive(line);
        EXPECT_EQ(race.RaceGrade, c.raceGrade);
        EXPECT_EQ(race.RaceTitle1, c.title1);
    }
}

// Blank, non-digit and empty fields must come out as 0 in the meeting, race number, month and
// runner count.
TEST(DeriveRaceFields, FieldsThatAreNotNumbersCountAsZero) {
    RecordLine line = BaseHeader();
    line.Set(L::Kai, "  ")
        .Set(L::Nichi, "x")
        .Set(L::RaceNo, "  ")
        .Set(L::Month, "  ")
        .Set(L::RunnerCount, "");
    const RaceHeader race = Derive(line);
    EXPECT_EQ(race.RaceMeeting, "0回中山0日目");
    // All characters are ASCII, so the meeting text plus two more bytes covers exactly the "0R"
    // that follows it.
    EXPECT_EQ(race.RaceTitle1.substr(0, race.RaceMeeting.size() + 2), "0回中山0日目0R");
    EXPECT_NE(race.RaceTitle2.find("年0月"), std::string::npos);
    // The runner count field was set to an empty string, and the title still ends in a count of 0.
    EXPECT_TRUE(race.RaceTitle2.ends_with("m 0頭")) << race.RaceTitle2;
}

// Each output is compared in full, so a replacement applied in the wrong order shows up as a
// mismatch. The last case checks that empty input stays empty.
TEST(ShortRaceName, ReplacesInOrder) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"チャンピオンズカップ", "チャンピオンズＣ"},
        {"ホープフルステークス", "ホープフルＳ"},
        {"ジャパンカップ", "ジャパンＣ"},
        {"マイルチャンピオンＳ", "マイルＣＳ"},
        {"阪神ジュベナイルＦ", "阪神ＪＦ"},
        {"チャレンジカップ", "ＣＣ"},
        {"アメリカジョッキークラブカップ", "アメリカジョッキークラブＣ"},
        {"京都レーシングトロフィー", "京都ＲＴ"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShortRaceName(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace lunavel
