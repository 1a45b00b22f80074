#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/analysis/course_stats.h"
#include "core/analysis/form.h"

// Points, type, popularity and marks of the runners of one race.
namespace lunavel {

// Six marked horse numbers: [0] ◎, [1] ○, [2..5] the four △; 0 = none.
using MarkedHorseList = std::array<int, 6>;

// Cell of the table for a development pattern as a number; 0 when the style or the change is empty.
double LookupPoint(std::string_view runningStyle, std::string_view distanceChange, const CourseTable& table);

// "SS", "S", "M", "D" or "" from win and return points (W ≥ 5 and R ≥ 8 → "SS" …).
std::string PointTypeOf(double win, double ret);

// "SS" 3, "S" 2, "M" 1, "D" 0; no type: -1 with a running style, -2 without.
int TypeNumber(std::string_view pointType, std::string_view runningStyle);

// Sets WinPoint, ReturnPoint, TotalPoint and PointType of every runner from the two tables.
void ComputePoints(std::vector<TBachu>& runners, const CourseTable& CourseWinTable,
                   const CourseTable& CourseReturnTable);

// Popularity ranks from the race's odds line, one per runner in horse-number order: ascending odds
// as numbers, "*" and "-" read as "00500", equal odds share a rank (1, 1, 3). All 0 when the odds
// line's race key differs from the header line's.
std::vector<int> PopularityFromOdds(std::string_view odsLine, std::string_view den1Line, int runnerCount);

struct RankResult {
    MarkedHorseList MarkedHorses{};
    std::string message;  // "×" when the work table lost other rows than ◎ and ○; else empty
};

// Chooses ◎, ○ and four △ (no marks for a 新馬 race, without statistics, without points or when
// horse number 1 has no popularity).
RankResult RankRunners(const std::vector<TBachu>& runners, std::string_view raceCondition, bool StatsLoaded);

// 1..6: the first slot of `marks` holding the horse number, plus one; 99 when none.
int MarkOrder(const MarkedHorseList& marks, int horseNumber);

// The mark for a mark order: "◎" for 1, "○" for 2, "△" for 3-6, else "".
std::string_view MarkSymbol(int order);

// The mark cell for a mark order: "<BR><P ALIGN="center">◎</P>" for 1, ○ for 2, △ for 3-6, else "".
std::string MarkText(int order);

// "rank=5,12,3" — marked horses in slot order up to the first 0; "" when there is no ◎.
std::string RankString(const MarkedHorseList& marks);

}  // namespace lunavel
