#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/analysis/form.h"

// The race card as the grid holds it: cell texts (with their small HTML subset), the type image of
// column 5, the hidden numeric sort table, and the rules the grid asks for (colours, borders,
// alignment, hints, header clicks, row order). The GUI only draws what is here.
namespace lunavel {

inline constexpr int kGridColumns = 13;
inline constexpr int kSortColumns = 8;

// One row of the race grid `Grid1`: row 0 is the header row.
struct GridRow {
    std::array<std::string, kGridColumns> cells;
    int typeImage = -1;  // image of the type badge list drawn in column 5 (TypeNumber); -1 none
};

// `Grid1`: the header row and one row per runner, in the grid's current order.
struct RaceGrid {
    std::vector<GridRow> rows;
    int sortColumn = 2;     // column showing the sort indicator
    bool ascending = true;  // direction shown by the indicator
    int currentRow = 0;     // current cell (the header cell of column 0 after a race is shown)
    int currentColumn = 0;
    bool visible = false;  // hidden until the first race is shown
};

// `grdKurai`: the hidden sort table; row 0 holds the headers, cells hold plain numbers.
struct SortTable {
    std::vector<std::array<std::string, kSortColumns>> rows;
    bool ascending = true;
};

// The header texts of `Grid1` and `grdKurai`.
const std::array<std::string_view, kGridColumns>& GridHeaders();
const std::array<std::string_view, kSortColumns>& SortTableHeaders();

// Colour as 0xRRGGBB.
using Rgb = std::uint32_t;

// Font colour and background of a cell; an empty optional leaves the grid's own colour.
struct CellColors {
    std::optional<Rgb> font;
    std::optional<Rgb> background;
};

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

// Colours of the 枠 cell by frame number 1-8 (frame 2: white on black …); both empty for any other.
CellColors FrameNumberColors(int frame);

// The cell texts of the pattern, type and total-point columns.
std::string StyleCellText(std::string_view style, std::string_view change);
std::string TypeCellText(std::string_view type);
std::string TotalPointText(double total);

// Horse number of a grid row read back from its 馬 cell ("<BR><P ALIGN="center">12</P>"); 0 when
// the text is neither 27 nor 28 characters long (or the row does not exist).
int RowHorseNumber(const RaceGrid& grid, int row);

// Colours of a cell on screen (and, by the same rules, in print). Header row and no race shown
// (currentRace < 0) leave everything unchanged.
CellColors Grid1GetCellColor(const RaceGrid& grid, const std::vector<TBachu>& forms, int currentRace,
                             bool userOddsMode, int row, int column);
CellColors Grid1GetCellPrintColor(const RaceGrid& grid, const std::vector<TBachu>& forms, int currentRace,
                                  bool userOddsMode, int row, int column);

// Horizontal alignment forced by the grid (header row centred); nullopt keeps the paragraph tags'.
// Every cell is centred vertically.
std::optional<HAlign> Grid1GetAlignment(int row, int column);

// True when the cell gets the rest line: a 2-pixel #0080FF left border (screen only).
bool Grid1GetCellBorder(const RaceGrid& grid, const std::vector<TBachu>& forms, int currentRace, int row,
                        int column);

// Hint of a header cell; empty for every other cell.
std::string Grid1GridHint(int row, int column);

// Sort-table column and default direction of a sort key; nullopt for a key without a column.
struct SortKeyInfo {
    int gridColumn;
    int tableColumn;
    bool ascending;
};
std::optional<SortKeyInfo> SortKeyColumns(int sortKey);

// A header click on column c: sorts through ResortGrid, returns the new SortKey (unchanged for
// columns that do not sort). The grid's own text sort never runs.
int Grid1CanSort(RaceGrid& grid, SortTable& table, int sortKey, int column);

// Sorts the hidden table by the key's column (stable, as numbers, ascending or descending), sets the
// direction of both, and moves the grid rows into the table's order.
void ResortGrid(RaceGrid& grid, SortTable& table, int key, bool ascending);

// Horse number of a clicked link's anchor text ("12" → 12); throws ConversionError when not a number.
int AnchorHorseNumber(std::string_view anchor);

}  // namespace lunavel
