#pragma once

#include <array>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/race_day.h"

// A runner's form: its last races decoded from the horse line, the running style and the distance
// change that make its development pattern, and the few fields the race display adds.
namespace lunavel {

// One runner of the shown race. All texts UTF-8. Dates are UTC midnight of the day they name.
struct TBachu {
    std::array<int, 3> PastSurface{};   // 1 芝, 2 ダ, 3 障, 0 none
    std::array<int, 3> PastMetres{};    // distance in metres, 0 when not a number
    std::array<bool, 3> PastCounted{};  // the race counts for the running style
    std::array<std::chrono::system_clock::time_point, 4> RaceDates{};  // [0] shown race, [1..3] past
    int RT = 0;
    double WinPoint = 0.0;
    double ReturnPoint = 0.0;
    double TotalPoint = 0.0;
    std::string RunningStyle;    // 逃げ, 先行, 差し, 追込 or empty
    std::string DistanceChange;  // 同距離, 短縮, 延長, 別ﾄﾗｯｸ or empty
    std::string PointType;       // SS, S, M, D or empty
    int Popularity = 0;
    std::string Weight;  // 57.0
    std::string Jockey;
    std::string HorseName;
};

// Corner position of a two-byte corner code: not a number → 0, 30-39 → 0, 40 and above → code − 40.
// A negative number is no position either → 0.
int CornerValue(std::string_view code);

// Running style from the corner values of the two most recent counted races (a the more recent,
// 0 = none): "逃げ", "先行", "差し", "追込", or empty when a is 0.
std::string StyleFromCorners(int a, int b);

// "同距離", "短縮", "延長" or "別ﾄﾗｯｸ" of a past race against the shown race; empty when the
// surfaces differ and the past surface is empty.
std::string DistanceChangeOf(int shownDistance, int pastDistance, std::string_view shownSurface,
                             std::string_view pastSurface);

// False exactly for the ten JRA course codes "00" … "09".
bool IsLocalCourse(std::string_view code);

// Short course label of a course name: its first character, "名" for "中京", "--" for "----".
std::string CourseInitial(std::string_view courseName);

// Class text of a past race from its five-byte condition code and grade code: "新馬", "G1 ", "500" …;
// empty for a condition whose number is 0.
std::string PastClassText(std::string_view classCode, std::string_view gradeCode);

// Margin text of a past race: "(0.3)", "(-0.3)" for a winner; empty for a blank field or 998.
std::string MarginText(std::string_view marginField, int finish);

// Decodes a CP932 horse line against the shown race. `now` stands in for a past date that holds a
// blank. Throws ConversionError naming the text when a past date or the race's RaceDate is no date.
TBachu BuildBachu(std::string_view umaLine, const RaceHeader& race,
                  std::chrono::system_clock::time_point now);

// Adds Weight, Jockey and RT from the runner's CP932 entry line. Throws ConversionError when the
// weight carried is not a number.
void CompleteFromEntry(TBachu& bachu, std::string_view den2Line);

// Number of runners whose RunningStyle is "逃げ".
int NigeCount(const std::vector<TBachu>& forms);

}  // namespace lunavel
