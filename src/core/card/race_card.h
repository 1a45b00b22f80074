#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/analysis/form.h"
#include "core/card/race_analysis.h"

// The race card presented from a race analysis: the cell texts of the race grid (with their small
// HTML subset), the type badge of the タイプ column, the sort keys and the grid's order, and the rules
// the grid asks for (colours, borders, alignment, hints, header clicks). The GUI only draws what is
// here.
namespace lunavel {

// The columns of the race grid, in their order on screen and in print.
enum class GridColumn : int {
    Mark,         // 印
    Frame,        // 枠
    HorseNumber,  // 馬
    HorseName,    // 馬　名 (sex and age, name link, weight and jockey)
    Pattern,      // 展開パターン
    Type,         // タイプ
    Popularity,   // 人気
    WinPoint,     // 勝利P
    ReturnPoint,  // 回収P
    TotalPoint,   // 合計P
    Past1,        // 前走
    Past2,        // 2走前
    Past3,        // 3走前
};
inline constexpr int kGridColumns = 13;

// The columns of the grid's sort table: one numeric key per way of sorting.
enum class SortColumn : int {
    HorseNumber,  // 馬
    Mark,         // 印: mark order, 99 unmarked
    Weight,       // 斤量
    Type,         // タイプ: TypeNumber
    Popularity,   // 人気
    TotalPoint,   // 合計P
    WinPoint,     // 勝利P
    ReturnPoint,  // 回収P
};
inline constexpr int kSortColumns = 8;

// The grid's sort order; the values are the stored codes (there is no 1).
enum class SortKey : int {
    Mark = 0,
    HorseNumber = 2,
    Weight = 3,
    Type = 4,
    Popularity = 5,
    TotalPoint = 6,
    WinPoint = 7,
    ReturnPoint = 8,
};

constexpr std::size_t Index(GridColumn column) {
    return static_cast<std::size_t>(column);
}
constexpr std::size_t Index(SortColumn column) {
    return static_cast<std::size_t>(column);
}
// 前走, 2走前, 3走前 for i = 0, 1, 2.
constexpr GridColumn PastColumn(std::size_t i) {
    return static_cast<GridColumn>(static_cast<int>(GridColumn::Past1) + static_cast<int>(i));
}

// The header texts of the race grid and of its sort table.
const std::array<std::string_view, kGridColumns>& GridHeaders();
const std::array<std::string_view, kSortColumns>& SortTableHeaders();

// The cells of one runner's row of the race grid, with their small HTML subset.
using CardCells = std::array<std::string, kGridColumns>;
// The keys of one runner's row of the sort table, as numbers in text.
using SortKeyTexts = std::array<std::string, kSortColumns>;

// The rank the 人気 cell of a horse shows from the analysis: its popularity when the race's ranks
// were taken; nullopt (an empty cell) otherwise.
std::optional<int> AnalysedPopularity(const RaceAnalysis& race, int horse);

// The cells of horse `horse`'s row; the 人気 cell shows `popularity` ("3位"), empty for nullopt.
CardCells RunnerCells(const RaceAnalysis& race, int horse, std::optional<int> popularity);

// The badge drawn in the タイプ column of a horse's row (TypeNumber); -1 for none.
int TypeImage(const RaceAnalysis& race, int horse);

// The horse's keys of the sort table as the card's text shows them.
SortKeyTexts SortTableRow(const RaceAnalysis& race, int horse);

// The horse's key in a column of the sort table, as the sort compares it: points at their shown
// one-decimal value.
double SortValue(const RaceAnalysis& race, int horse, SortColumn column);

// Horse numbers 1 … n: the grid's order before any sort.
std::vector<int> HorseOrder(const RaceAnalysis& race);

// Sorts the horses of the grid's order by the key (stable, numeric, the key's own direction).
void SortCard(std::vector<int>& order, const RaceAnalysis& race, SortKey key);

// The front-runner line under the titles: "逃げ頭数⇒3頭".
std::string NigeText(int nigeCount);

// Colour as 0xRRGGBB.
using Rgb = std::uint32_t;

// "#RRGGBB" in upper case.
std::string HexColour(Rgb colour);

// Font colour and background of a cell; an empty optional leaves the grid's own colour.
struct CellColors {
    std::optional<Rgb> font;
    std::optional<Rgb> background;
};

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

// Colours of the 枠 cell by frame number 1-8 (frame 2: white on black …); both empty for any other.
CellColors FrameNumberColors(int frame);

// The cell texts of the pattern, type and point columns. The point texts are the coloured number
// only ("<font color="#663399">5.5</font>"); `suffix` goes inside the font tag, after the number.
std::string StyleCellText(std::string_view style, std::string_view change);
std::string TypeCellText(std::string_view type);
std::string WinPointText(double win, std::string_view suffix = {});
std::string ReturnPointText(double ret, std::string_view suffix = {});
std::string TotalPointText(double total);

// Colours of the cell of a horse's row on screen (and, by the same rules, in print); the header row
// is not asked. A horse that is no runner of the race leaves everything unchanged.
CellColors CardCellColors(const RaceAnalysis& race, int horse, GridColumn column, bool userOddsMode);
CellColors CardCellPrintColors(const RaceAnalysis& race, int horse, GridColumn column, bool userOddsMode);

// Horizontal alignment forced by the grid (header row centred); nullopt keeps the paragraph tags'.
// Every cell is centred vertically.
std::optional<HAlign> CardCellAlignment(bool headerRow);

// True when the cell gets the rest line: a 2-pixel #0080FF left border (screen only).
bool CardCellBorder(const RaceAnalysis& race, int horse, GridColumn column);

// Hint of a column's header cell; empty for a column that does not sort.
std::string CardHeaderHint(GridColumn column);

// Where a sort key shows its indicator, which table column it sorts by and in which direction.
struct SortKeyInfo {
    SortKey key;
    GridColumn gridColumn;
    SortColumn tableColumn;
    bool ascending;
};
// The row of the sort-key table.
const SortKeyInfo& SortKeyColumns(SortKey key);
// The key a header click on the column sorts by; nullopt for a column that does not sort.
std::optional<SortKey> SortKeyOfColumn(GridColumn column);
// The key of a stored code (0, 2 … 8); nullopt for any other number.
std::optional<SortKey> SortKeyFromCode(int code);

// The key a header click on the column sorts by: the column's key, or horse-number order when it
// is already the key; unchanged for columns that do not sort.
SortKey NextSortKey(SortKey current, GridColumn column);

// Horse number of a clicked link's anchor text ("12" → 12); throws ConversionError when not a number.
int AnchorHorseNumber(std::string_view anchor);

}  // namespace lunavel
