#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/analysis/form.h"

// The race card as the grid holds it: cell texts (with their small HTML subset), the horse and frame
// number of every row, the type image of the タイプ column, the hidden numeric sort table, and the
// rules the grid asks for (colours, borders, alignment, hints, header clicks, row order). The GUI only
// draws what is here.
namespace lunavel {

// The columns of the race grid `Grid1`, in their order on screen and in print.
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

// The columns of the hidden sort table `grdKurai`: one numeric key per way of sorting.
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

// One row of the race grid `Grid1`: row 0 is the header row (numbers 0).
struct GridRow {
    std::array<std::string, kGridColumns> cells;
    int horseNumber = 0;  // the runner of the row; 0 for the header row
    int frameNumber = 0;  // 枠 as a number; 0 when the record's frame is not a digit
    int typeImage = -1;   // image of the type badge list drawn in the タイプ column (TypeNumber); -1 none

    std::string& Cell(GridColumn column) { return cells[Index(column)]; }
    const std::string& Cell(GridColumn column) const { return cells[Index(column)]; }
};

// `Grid1`: the header row and one row per runner, in the grid's current order.
struct RaceGrid {
    std::vector<GridRow> rows;
    GridColumn sortColumn = GridColumn::HorseNumber;  // column showing the sort indicator
    bool ascending = true;                            // direction shown by the indicator
    int currentRow = 0;  // current cell (the header cell of column 0 after a race is shown)
    int currentColumn = 0;
    bool visible = false;  // hidden until the first race is shown
};

// `grdKurai`: the hidden sort table; row 0 holds the headers, cells hold plain numbers.
using SortRow = std::array<std::string, kSortColumns>;
struct SortTable {
    std::vector<SortRow> rows;
    bool ascending = true;
};
inline std::string& Key(SortRow& row, SortColumn column) {
    return row[Index(column)];
}
inline const std::string& Key(const SortRow& row, SortColumn column) {
    return row[Index(column)];
}

// The header texts of `Grid1` and `grdKurai`.
const std::array<std::string_view, kGridColumns>& GridHeaders();
const std::array<std::string_view, kSortColumns>& SortTableHeaders();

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

// Horse number of a grid row; 0 for the header row or a row that does not exist.
int RowHorseNumber(const RaceGrid& grid, int row);
// The first row of the grid that holds the horse; -1 when none does.
int RowOfHorse(const RaceGrid& grid, int horseNumber);

// Colours of a cell on screen (and, by the same rules, in print). Header row and no race shown
// (currentRace < 0) leave everything unchanged.
CellColors Grid1GetCellColor(const RaceGrid& grid, const std::vector<TBachu>& forms, int currentRace,
                             bool userOddsMode, int row, GridColumn column);
CellColors Grid1GetCellPrintColor(const RaceGrid& grid, const std::vector<TBachu>& forms, int currentRace,
                                  bool userOddsMode, int row, GridColumn column);

// Horizontal alignment forced by the grid (header row centred); nullopt keeps the paragraph tags'.
// Every cell is centred vertically.
std::optional<HAlign> Grid1GetAlignment(int row, GridColumn column);

// True when the cell gets the rest line: a 2-pixel #0080FF left border (screen only).
bool Grid1GetCellBorder(const RaceGrid& grid, const std::vector<TBachu>& forms, int currentRace, int row,
                        GridColumn column);

// Hint of a header cell; empty for every other cell.
std::string Grid1GridHint(int row, GridColumn column);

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

// A header click on the column: sorts through ResortGrid, returns the new SortKey (unchanged for
// columns that do not sort). The grid's own text sort never runs.
SortKey Grid1CanSort(RaceGrid& grid, SortTable& table, SortKey sortKey, GridColumn column);

// Sorts the hidden table by the key's column (stable, as numbers, ascending or descending), sets the
// direction of both, and puts the grid rows into the table's order (stable; rows whose horse is not
// in the table go last).
void ResortGrid(RaceGrid& grid, SortTable& table, SortKey key, bool ascending);

// Horse number of a clicked link's anchor text ("12" → 12); throws ConversionError when not a number.
int AnchorHorseNumber(std::string_view anchor);

}  // namespace lunavel
