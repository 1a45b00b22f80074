#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/card/race_analysis.h"

// The horse details window as data: its value labels and its past-race table, filled from one
// runner's horse line. The window only lays them out.
namespace lunavel {

// Colour of a past-race row: 0 normal, 1 course outside JRA, 2 no race time, 3 hurdle race.
enum class PastRowKind { Normal = 0, LocalCourse = 1, NoTime = 2, Hurdle = 3 };

inline constexpr int kPastColumns = 17;
inline constexpr int kPastRows = 5;

// Column headers 0 … 16 of the past-race table (the header row).
inline constexpr std::array<std::string_view, kPastColumns> kPastColumnHeaders{
    "",     "開催日", "レース",   "条件",     "距離",   "タイム", "頭数",   "人気",      "着順",
    "騎手", "斤量",   "ペース/F", "通過順位", "体重　", "馬番　", "着差　", "1（2）着馬"};

// Column widths in pixels at creation.
inline constexpr std::array<int, kPastColumns> kPastColumnWidths{41, 80, 84, 56, 68, 43, 36, 34, 34,
                                                                 46, 36, 64, 60, 34, 34, 34, 112};

// One race row of the table (table rows 1 … 5; row 5 is the last race run).
struct PastRow {
    PastRowKind kind = PastRowKind::Normal;
    std::array<std::string, kPastColumns> cells;  // cells[0] is the row header "5走前" … "1走前"
};

// The texts of the details window. A fill changes them in place, so after a conversion error the
// labels set before it show their new texts and the rest keep what they had.
struct HorseDetails {
    struct Label {
        std::string key;         // "birthPlace", "dirt1000" …: readable, for documents
        std::string legacyName;  // "lblSanti", "lbl1000d" …: the name the text output and the window use
        std::string text;
    };

    HorseDetails();

    // The 39 value labels in the order a fill sets them: profile … topTwoStyles, career … straight,
    // turf1000 … turf2400, dirt1000 … dirt2400. Record labels start as "  0  0  0  0", the rest empty.
    std::vector<Label> labels;
    // Table rows 1 … 5 (index 0 is row 1, "5走前").
    std::array<PastRow, kPastRows> rows;

    // The text of the label with key `key`; throws std::out_of_range for a key that is not a label's.
    const std::string& Text(std::string_view key) const;
    std::string& Text(std::string_view key);
};

// Four record counts (1st, 2nd, 3rd, unplaced), each right-aligned in three characters:
// {2, 1, 0, 5} → "  2  1  0  5". A count wider than three characters is not cut.
std::string StatRecordText(const std::array<int, 4>& counts);

// True for the ten JRA course names "札幌" … "小倉".
bool IsJraCourse(std::string_view name);

// Kind of a filled past-race row from its 開催日 cell (course name first) and its タイム and 距離
// cells: local course, else no time, else hurdle, else normal.
PastRowKind PastRowKindOf(std::string_view dateCell, std::string_view timeCell,
                          std::string_view distanceCell);

// Text colour "#RRGGBB" of a race cell (columns 1 … 16) of a row of this kind; empty for black.
std::string_view PastRowColor(PastRowKind kind);

enum class CellAlignment { Left, Center, Right };
// Horizontal alignment of a table cell: the header row and column 0 centred, columns 5-8 and 10-15
// right, the rest left.
CellAlignment PastCellAlignment(int row, int column);

// Fills `details` from a CP932 horse line and the runner's profile text (sex, age and coat colour):
// clears the race cells of the table, then sets the labels in their order and the race rows.
// Throws ConversionError when a prize field or a running-style count is not a decimal integer
// (leading blanks allowed); the fill ends there and what it set so far stays.
void FillHorseDetails(HorseDetails& details, std::string_view umaLine, std::string_view runnerProfile);

// The profile text of a runner for the details window: its sex and age ("牡4"), then its coat
// colour, each padded to 6 CP932 bytes.
std::string RunnerProfileText(const RunnerAnalysis& runner);

// FillHorseDetails for horse `horse` of the analysed race. Throws std::out_of_range for a horse that
// is no runner of it (nothing changed then), and as FillHorseDetails.
void FillHorseDetails(HorseDetails& details, const RaceAnalysis& race, int horse);

}  // namespace lunavel
