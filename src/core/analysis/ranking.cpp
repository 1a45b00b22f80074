/*
 * Turns course-table figures into runner points and point types, ranks the win odds into
 * popularity, and fills the mark slots: ◎ and ○ first, then △. RankRunners works on a table of
 * rows reordered by chains of stable sorts. In each chain the last sort is the main key.
 * MarkOrder, MarkSymbol, MarkText and RankString read the filled slots, where 0 ends the list.
 */
#include "core/analysis/ranking.h"

#include <algorithm>
#include <functional>

#include "core/data/fields.h"
#include "core/data/layout.h"
#include "core/text/strings.h"

namespace lunavel {

namespace {

// The orders match CourseTable's rows and columns, so an index found here addresses the table
// directly.
constexpr std::array<std::string_view, 4> kStyles{"逃げ", "先行", "差し", "追込"};
constexpr std::array<std::string_view, 4> kChanges{"同距離", "短縮", "延長", "別ﾄﾗｯｸ"};

template <std::size_t N>
int IndexOf(const std::array<std::string_view, N>& names, std::string_view name) {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == name) return static_cast<int>(i);
    }
    return -1;
}

// One row of the ranking's work table. Points are kept as their one-decimal texts, read back as
// numbers, so they compare at one decimal (12.34 and 12.3 are equal).
struct WorkRow {
    int horse;
    // TypeNumber of the runner: 3 for SS down to 0 for D, -1 or -2 without a type.
    int type;
    int popularity;
    double win;
    double ret;
    double total;
    int rt;
    // 1 when IsAxis holds, so a descending sort puts axis runners first.
    int axis;
    bool taken = false;  // "済": became a △ in the first two passes
};

using Rows = std::vector<WorkRow>;

double OneDecimal(double value) {
    return RoundedPoint(value);
}

// The stable numeric sorts of the work table, one column at a time.
template <typename Key>
void SortAscending(Rows& rows, Key key) {
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const WorkRow& a, const WorkRow& b) { return key(a) < key(b); });
}
template <typename Key>
void SortDescending(Rows& rows, Key key) {
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const WorkRow& a, const WorkRow& b) { return key(a) > key(b); });
}

const auto kHorse = [](const WorkRow& row) { return row.horse; };
const auto kRt = [](const WorkRow& row) { return row.rt; };
const auto kPopularity = [](const WorkRow& row) { return row.popularity; };
const auto kWin = [](const WorkRow& row) { return row.win; };
const auto kReturn = [](const WorkRow& row) { return row.ret; };
const auto kTotal = [](const WorkRow& row) { return row.total; };
const auto kAxis = [](const WorkRow& row) { return row.axis; };

// Horse number ascending, RT descending, 人気 ascending: the final order is by popularity, then RT.
void SortByPopularity(Rows& rows) {
    SortAscending(rows, kHorse);
    SortDescending(rows, kRt);
    SortAscending(rows, kPopularity);
}

// SS always counts as an axis, S only as 8th favourite or better, M only as 1st or 2nd; Popularity
// 0 passes both limits.
bool IsAxis(const TBachu& runner) {
    return runner.PointType == "SS" || (runner.PointType == "S" && runner.Popularity <= 8) ||
           (runner.PointType == "M" && runner.Popularity <= 2);
}

// A total at or above this takes a △ in the first pass; below it only a D type or the popularity
// fill can.
constexpr double kTriangleThreshold = 11.0;

}  // namespace

// An empty or unknown style or change gives 0.0; 先行 with 延長 reads row 1, column 2.
double LookupPoint(std::string_view runningStyle, std::string_view distanceChange, const CourseTable& table) {
    const int row = IndexOf(kStyles, runningStyle);
    const int column = IndexOf(kChanges, distanceChange);
    if (row < 0 || column < 0) return 0.0;
    return table[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

// With a win figure of 5 or more, the return figure decides SS (8 and up), S (5 and up) or M;
// below 5, a return of 5 or more gives D. Win 6.0, return 5.2 → S; win 4.0, return 6.0 → D.
std::string PointTypeOf(double win, double ret) {
    if (win >= 5) {
        if (ret >= 8) return "SS";
        if (ret >= 5) return "S";
        return "M";
    }
    return ret >= 5 ? "D" : "";
}

// -1 for a style without a type, -2 for no style at all, so both sort below D.
int TypeNumber(std::string_view pointType, std::string_view runningStyle) {
    if (pointType == "SS") return 3;
    if (pointType == "S") return 2;
    if (pointType == "M") return 1;
    if (pointType == "D") return 0;
    return runningStyle.empty() ? -2 : -1;
}

void ComputePoints(std::vector<TBachu>& runners, const CourseTable& CourseWinTable,
                   const CourseTable& CourseReturnTable) {
    for (TBachu& runner : runners) {
        runner.WinPoint = LookupPoint(runner.RunningStyle, runner.DistanceChange, CourseWinTable);
        runner.ReturnPoint = LookupPoint(runner.RunningStyle, runner.DistanceChange, CourseReturnTable);
        runner.TotalPoint = runner.WinPoint + runner.ReturnPoint;
        runner.PointType = PointTypeOf(runner.WinPoint, runner.ReturnPoint);
    }
}

// Ranks the win odds ascending, with equal odds texts sharing a rank and the next rank skipping:
// 0015, 0015, 0032 give 1, 1, 3. A text that is no number reads as 0 and ranks first.
std::vector<int> PopularityFromOdds(std::string_view odsLine, std::string_view den1Line, int runnerCount) {
    const std::size_t count = runnerCount > 0 ? static_cast<std::size_t>(runnerCount) : 0;
    std::vector<int> ranks(count, 0);
    if (CutField(odsLine, layout::Ods::RaceKey) != CutField(den1Line, layout::Den1::RaceKey)) return ranks;

    struct Entry {
        std::size_t index;
        std::string odds;
        double value;
    };
    std::vector<Entry> entries;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string odds(CutField(odsLine, layout::Ods::WinOdds(static_cast<int>(i) + 1)));
        const std::string_view trimmed = TrimBlanks(odds);
        // '*' and '-' are replaced by the text 00500 before reading, so such runners rank by that
        // value.
        if (trimmed == "*" || trimmed == "-") odds = "00500";
        const double value = StrToFloatDef0(odds);
        entries.push_back({i, std::move(odds), value});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.value < b.value; });
    int rank = 0;
    for (std::size_t pos = 0; pos < entries.size(); ++pos) {
        // Ties are decided on the texts as they stand: equal texts share a rank.
        if (pos == 0 || entries[pos].odds != entries[pos - 1].odds) rank = static_cast<int>(pos) + 1;
        ranks[entries[pos].index] = rank;
    }
    return ranks;
}

// Leaves every mark 0 for a 新馬 race, when no runner has points, when there are no runners, when
// the first runner has no popularity, or when the statistics did not load.
RankResult RankRunners(const std::vector<TBachu>& runners, std::string_view raceCondition, bool StatsLoaded) {
    RankResult result;
    MarkedHorseList& marks = result.MarkedHorses;
    const bool anyPoints =
        std::any_of(runners.begin(), runners.end(), [](const TBachu& r) { return r.TotalPoint != 0.0; });
    if (raceCondition == "新馬" || !anyPoints || runners.empty() || runners[0].Popularity == 0 ||
        !StatsLoaded) {
        return result;
    }

    Rows rows;
    rows.reserve(runners.size());
    for (std::size_t i = 0; i < runners.size(); ++i) {
        const TBachu& runner = runners[i];
        rows.push_back({static_cast<int>(i) + 1, TypeNumber(runner.PointType, runner.RunningStyle),
                        runner.Popularity, OneDecimal(runner.WinPoint), OneDecimal(runner.ReturnPoint),
                        OneDecimal(runner.TotalPoint), runner.RT, IsAxis(runner) ? 1 : 0});
    }

    // Resulting order: axis runners first, then total descending, popularity ascending and RT
    // descending.
    SortDescending(rows, kRt);
    SortAscending(rows, kPopularity);
    SortDescending(rows, kTotal);
    SortDescending(rows, kAxis);

    if (rows.front().axis == 1) {
        marks[0] = rows.front().horse;
        // Two axis runners tied on total at one decimal take ◎ and ○ together.
        if (rows.size() >= 2 && rows[0].total == rows[1].total && rows[1].axis == 1) {
            marks[1] = rows[1].horse;
            rows.erase(rows.begin(), rows.begin() + 2);
        } else {
            rows.erase(rows.begin());
            if (!rows.empty()) {
                // The rest are reordered by axis, win, return, popularity, RT and horse number;
                // when the best of them is no axis runner, ○ goes to the favourite instead.
                SortAscending(rows, kHorse);
                SortDescending(rows, kRt);
                SortAscending(rows, kPopularity);
                SortDescending(rows, kReturn);
                SortDescending(rows, kWin);
                SortDescending(rows, kAxis);
                if (rows.front().axis != 1) SortByPopularity(rows);
                marks[1] = rows.front().horse;
                rows.erase(rows.begin());
            }
        }
    } else {
        // With no axis runner, ◎ and ○ go to the two best by popularity, then RT.
        SortByPopularity(rows);
        const std::size_t taken = std::min<std::size_t>(rows.size(), 2);
        for (std::size_t i = 0; i < taken; ++i)
            marks[i] = rows[i].horse;
        rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(taken));
    }
    // Set when fewer than two runners left the table, which happens only with a single runner.
    if (rows.size() + 2 != runners.size()) result.message = "×";

    SortAscending(rows, kHorse);
    SortDescending(rows, kRt);
    SortAscending(rows, kPopularity);
    SortDescending(rows, kTotal);

    // First △ pass: only the four best totals are looked at, and each of these at 11.0 or above
    // takes the next slot.
    std::size_t next = 2;
    for (std::size_t i = 0; i < rows.size() && i < 4; ++i) {
        if (rows[i].total >= kTriangleThreshold) {
            marks[next++] = rows[i].horse;
            rows[i].taken = true;
        }
    }
    // Second pass: among the rest, in total order, D types below the threshold take the free
    // slots.
    for (std::size_t i = 0; i < rows.size() && next < marks.size(); ++i) {
        if (!rows[i].taken && rows[i].total < kTriangleThreshold && rows[i].type == 0) {
            marks[next++] = rows[i].horse;
            rows[i].taken = true;
        }
    }
    // Slots still free go to untaken runners by popularity, then RT; the taken flags move with the
    // rows through the resort.
    if (next < marks.size()) {
        SortDescending(rows, kRt);
        SortAscending(rows, kPopularity);
        for (std::size_t i = 0; i < rows.size() && next < marks.size(); ++i) {
            if (!rows[i].taken) marks[next++] = rows[i].horse;
        }
    }
    return result;
}

// 1-based slot of the horse number, or 99 when it holds no mark.
int MarkOrder(const MarkedHorseList& marks, int horseNumber) {
    for (std::size_t i = 0; i < marks.size(); ++i) {
        if (marks[i] == horseNumber) return static_cast<int>(i) + 1;
    }
    return 99;
}

std::string_view MarkSymbol(int order) {
    if (order == 1) return "◎";
    if (order == 2) return "○";
    if (order >= 3 && order <= 6) return "△";
    return "";
}

// HTML fragment placing the symbol centred after a line break; empty when the order has no symbol.
std::string MarkText(int order) {
    const std::string_view mark = MarkSymbol(order);
    if (mark.empty()) return "";
    return "<BR><P ALIGN=\"center\">" + std::string(mark) + "</P>";
}

// Horse numbers of the filled slots up to the first 0, e.g. rank=5,2,9; empty when ◎ is unset.
std::string RankString(const MarkedHorseList& marks) {
    if (marks[0] == 0) return "";
    std::string text = "rank=";
    for (std::size_t i = 0; i < marks.size() && marks[i] != 0; ++i) {
        if (i > 0) text += ",";
        text += std::to_string(marks[i]);
    }
    return text;
}

}  // namespace lunavel
