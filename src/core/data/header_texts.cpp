/*
 * Builds a race's display texts from its fixed-width header line: each field is cut and mapped
 * through code tables into date, meeting, grade, titles and labels, and race names are shortened
 * by ordered replacements. DeriveRaceFields reads RaceJpnFlag and RaceDistance, so those stored
 * fields must be set before it runs.
 */
#include "core/data/header_texts.h"

#include <array>

#include "core/data/fields.h"
#include "core/data/layout.h"
#include "core/text/codes.h"
#include "core/text/strings.h"

namespace lunavel {

namespace {

// Turns the trimmed view into an owned string, so the trailing blank of gradeSuffix can be dropped
// inside the title.
std::string Trim(std::string_view text) {
    return std::string(TrimBlanks(text));
}

}  // namespace

// Replacements run in array order over the whole name, so "チャレンジカップ" becomes "Ｃカップ" and then "ＣＣ".
std::string ShortRaceName(std::string_view name) {
    // The order matters: "チャンピオンＳ" before "ステークス", "カップ" after "チャレンジ".
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kReplacements{{
        {"ジュベナイルＦ", "ＪＦ"},
        {"チャンピオンＳ", "ＣＳ"},
        {"チャレンジ", "Ｃ"},
        {"レーシング", "Ｒ"},
        {"ステークス", "Ｓ"},
        {"トロフィー", "Ｔ"},
        {"カップ", "Ｃ"},
    }};
    std::string result(name);
    for (const auto& [from, to] : kReplacements)
        ReplaceAll(result, from, to);
    return result;
}

void DeriveRaceFields(std::string_view line, RaceHeader& race) {
    namespace L = layout::Den1;
    const std::string year = FieldText(line, L::Year);
    const std::string month = FieldText(line, L::Month);
    const std::string day = FieldText(line, L::Day);
    const std::string dayOfWeek = DayOfWeekText(FieldText(line, L::DayOfWeekCode));

    race.RaceDate = year + "/" + month + "/" + day + dayOfWeek;
    race.RaceCourse = CourseName(FieldText(line, L::CourseCode));
    race.RaceMeeting = NumberText(FieldText(line, L::Kai)) + "回" + race.RaceCourse +
                       NumberText(FieldText(line, L::Nichi)) + "日目";
    race.RaceSurface = SurfaceOf(FieldText(line, L::JumpFlag), FieldText(line, L::TurfFlag));

    const std::string conditionText = ConditionText(FieldText(line, L::ConditionCode));
    const std::string gradeText = GradeText(FieldText(line, L::GradeCode));
    std::string gradeSuffix;
    // GradeText pads graded codes with a blank, so "G1 " is cut to "G1", which becomes "Jpn(G1)"
    // when RaceJpnFlag is "1". gradeSuffix then keeps one trailing blank, and ungraded races show
    // the condition text as their grade.
    if (gradeText == "G1 " || gradeText == "G2 " || gradeText == "G3 ") {
        const std::string grade = gradeText.substr(0, 2);
        race.RaceGrade = race.RaceJpnFlag == "1" ? "Jpn(" + grade + ")" : grade;
        gradeSuffix = race.RaceGrade + " ";
    } else {
        race.RaceGrade = conditionText;
    }

    race.RaceCourseSide = CourseSideText(FieldText(line, L::CourseSideCode));

    const int edition = StrToIntDef0(FieldText(line, L::Edition));
    const std::string name = FieldName(line, L::RaceName);
    const std::string shortName = ShortRaceName(name);
    std::string namePart;
    if (edition >= 1) {
        namePart = "　第" + std::to_string(edition) + "回　" + shortName + " (" + Trim(gradeSuffix) + ")";
    } else if (!name.empty()) {
        namePart = "　" + shortName;
    }

    race.RaceTitle1 = race.RaceMeeting + NumberText(FieldText(line, L::RaceNo)) + "R" + namePart + "  発走" +
                      FieldText(line, L::StartTime);

    const std::string classText = ClassText(FieldText(line, L::ClassCode));
    const std::string weightRule = WeightRuleText(FieldText(line, L::WeightRuleCode));
    // The month goes through NumberText but the day is used raw. RaceDistance comes from the
    // stored fields rather than from this line.
    race.RaceTitle2 = year + "年" + NumberText(month) + "月" + day + "日" + dayOfWeek + " " + classText +
                      conditionText + DesignationText(FieldText(line, L::DesignationCode)) +
                      RaceSymbolText(FieldText(line, L::RaceSymbolCode)) + " " + weightRule + " " +
                      race.RaceSurface + DirectionText(FieldText(line, L::DirectionCode)) +
                      race.RaceCourseSide + CourseClassText(FieldText(line, L::CourseClassCode)) +
                      race.RaceDistance + "m " + NumberText(FieldText(line, L::RunnerCount)) + "頭";

    // The race number is used raw here, unlike in RaceTitle1, where it goes through NumberText.
    const std::string raceNo = FieldText(line, L::RaceNo);
    race.RaceSummary =
        classText + " " + conditionText + " " + weightRule + " " + shortName + " " + gradeSuffix;
    race.RaceLabel = race.RaceCourse + raceNo + "R " + race.RaceSummary;
    race.RaceCondition = conditionText;
    // The menu caption keeps the full race name, while the summary and label use the short one.
    race.RaceMenuCaption =
        race.RaceCourse + raceNo + "R " + classText + " " + conditionText + " " + name + " " + gradeSuffix;
}

}  // namespace lunavel
