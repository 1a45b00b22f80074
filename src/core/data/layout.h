#pragma once

#include "core/data/fields.h"

// Every field position of the data service's record files, in one place. Positions are 1-based
// bytes of the CP932 line.
namespace lunavel::layout {

// Race header file "mol_den1.md2": one line per race.
namespace Den1 {
inline constexpr Field RaceKey{1, 22};
inline constexpr Field CourseCode{1, 2};
inline constexpr Field Kai{7, 2};
inline constexpr Field Nichi{9, 2};
inline constexpr Field RaceNo{11, 2};
inline constexpr Field Year{13, 4};
inline constexpr Field Month{17, 2};
inline constexpr Field Day{19, 2};
inline constexpr Field DayOfWeekCode{21, 2};
inline constexpr Field JumpFlag{25, 1};
inline constexpr Field Edition{26, 3};
inline constexpr Field RaceName{29, 30};
inline constexpr Field GradeCode{73, 1};
inline constexpr Field WeightRuleCode{74, 2};
inline constexpr Field RaceSymbolCode{94, 2};
inline constexpr Field DesignationCode{96, 2};
inline constexpr Field ClassCode{98, 1};
inline constexpr Field ConditionCode{100, 5};
inline constexpr Field TurfFlag{105, 1};
inline constexpr Field DirectionCode{106, 1};
inline constexpr Field CourseSideCode{107, 1};
inline constexpr Field CourseClassCode{108, 1};
inline constexpr Field Distance{109, 4};
inline constexpr Field StartTime{332, 5};
inline constexpr Field RunnerCount{337, 2};
inline constexpr Field JpnFlag{358, 1};
inline constexpr int Md2Length = 777;
}  // namespace Den1

// Runner entry file "mol_den2.md2": one line per runner.
namespace Den2 {
inline constexpr Field FrameNo{23, 1};
inline constexpr Field HorseName{33, 18};
inline constexpr Field SexCode{65, 1};
inline constexpr Field Age{66, 2};
inline constexpr Field WeightCarried{149, 3};
inline constexpr Field JockeyName{157, 12};
inline constexpr Field JockeyShortName{189, 8};
inline constexpr Field SortFigure{706, 3};
inline constexpr int Md2Length = 741;
}  // namespace Den2

// Horse file "mol_uma.md2": one line per runner, same order as the entry file.
namespace Uma {
inline constexpr Field HorseName{8, 30};
inline constexpr Field CoatColorCode{86, 2};
inline constexpr Field BirthplaceCode{90, 3};
inline constexpr Field HorseMarkCode{93, 2};
inline constexpr Field SireName{105, 34};
inline constexpr Field DamName{146, 34};
inline constexpr Field DamSireName{187, 34};
inline constexpr Field DamDamName{228, 34};
inline constexpr Field OwnerName{344, 40};
inline constexpr Field BreederName{464, 20};
inline constexpr Field TrainerName{526, 8};
inline constexpr Field TrainerAffiliationCode{534, 2};
inline constexpr Field MainPrize{570, 10};
inline constexpr Field TotalPrizeA{580, 10};
inline constexpr Field TotalPrizeB{610, 10};
inline constexpr Field CareerFirst{633, 3};
inline constexpr Field CareerSecond{636, 3};
inline constexpr Field CareerThird{639, 3};
inline constexpr Field CareerOther{642, 3};
inline constexpr Field StatBlock{657, 288};
inline constexpr int StatGroupCount = 36;
inline constexpr int PastRaceCount = 5;
inline constexpr int PastRaceStride = 590;
inline constexpr int PastRace1Pos = 1065;

// Count c (0..3) of StatBlock group g (0..35): two digits at 657 + 8g + 2c.
constexpr Field StatCount(int group, int count) {
    return Field{657 + 8 * group + 2 * count, 2};
}
}  // namespace Uma

// Fields of a past-race block, at the positions of PastRace1; use PastField for race i (1..5).
namespace Past {
inline constexpr Field CourseCode{1065, 2};
inline constexpr Field Date{1077, 8};
inline constexpr Field JumpFlag{1090, 1};
inline constexpr Field RaceName{1124, 14};
inline constexpr Field GradeCode{1138, 1};
inline constexpr Field WeightRuleCode{1139, 2};
inline constexpr Field ConditionCode{1165, 5};
inline constexpr Field TurfFlag{1180, 1};
inline constexpr Field CourseSideCode{1182, 1};
inline constexpr Field CourseClassCode{1183, 1};
inline constexpr Field Distance{1184, 4};
inline constexpr Field RunnerCount{1188, 2};
inline constexpr Field PaceCode{1192, 1};
inline constexpr Field TrackConditionCode{1194, 1};
inline constexpr Field HorseNumber{1217, 2};
inline constexpr Field WeightCarried{1307, 3};
inline constexpr Field BodyWeight{1310, 3};
inline constexpr Field JockeyName{1356, 8};
inline constexpr Field Popularity{1424, 2};
inline constexpr Field Finish{1431, 2};
inline constexpr Field Time{1439, 4};
inline constexpr Field Margin{1446, 3};
inline constexpr Field FirstTime{1449, 3};
inline constexpr Field LastTime{1452, 3};
inline constexpr Field Corner1{1455, 2};
inline constexpr Field Corner2{1457, 2};
inline constexpr Field Corner3{1459, 2};
inline constexpr Field Corner4{1461, 2};
inline constexpr Field LaneCode{1463, 1};
inline constexpr Field OtherHorse{1581, 30};
}  // namespace Past

// The field `f` (given at PastRace1's positions) of past race i, 1 = the last race run … 5.
constexpr Field PastField(Field f, int i) {
    return Field{f.pos + Uma::PastRaceStride * (i - 1), f.len};
}

// Odds file "mol_ods.md2": one line per race.
namespace Ods {
inline constexpr Field RaceKey{1, 22};
inline constexpr int Md2Length = 1502;
// Win odds of horse number h (1-based): five bytes at 162 + 5 (h - 1).
constexpr Field WinOdds(int h) {
    return Field{162 + 5 * (h - 1), 5};
}
}  // namespace Ods

// md3 → md2: each md2 line is the concatenation of these md3 byte ranges (1-based, inclusive).
struct ByteRange {
    int first;
    int last;
};
namespace Md3 {
inline constexpr ByteRange Den1[] = {{1, 73}, {75, 350}, {419, 426}, {74, 74}, {428, 846}};
inline constexpr ByteRange Den2[] = {{1, 255}, {257, 694}, {728, 742}, {844, 855}, {856, 876}};
// The odds line gets one ASCII blank between the two ranges; {0, 0} stands for it.
inline constexpr ByteRange Ods[] = {{1, 73}, {75, 161}, {0, 0}, {162, 1502}};
}  // namespace Md3

}  // namespace lunavel::layout
