#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/card/race_analysis.h"
#include "core/card/race_card.h"

// The newsletter's result table of a race: filled from the race's analysis, its colours, and its export as an
// HTML table whose style classes are mapped onto the page's ten.
namespace lunavel {

inline constexpr int kHtmlColumns = 12;
inline constexpr int kPageStyleCount = 10;

// The columns of the result table.
enum class HtmlColumn : int {
    Mark,
    Frame,
    HorseNumber,
    HorseName,
    Weight,
    Jockey,
    Pattern,
    Type,
    Popularity,
    WinPoint,
    ReturnPoint,
    TotalPoint,
};

// One row of the result table; the frame number decides the 枠 cell's colours.
struct HtmlGridRow {
    std::array<std::string, kHtmlColumns> cells;
    int frameNumber = 0;

    std::string& Cell(HtmlColumn column) { return cells[static_cast<std::size_t>(column)]; }
    const std::string& Cell(HtmlColumn column) const { return cells[static_cast<std::size_t>(column)]; }
};

// The result table: row 0 holds the headers, row k the runner with horse number k.
struct HtmlGrid {
    std::vector<HtmlGridRow> rows;
};

// 印, 枠, 馬, 馬　名, 斤量, 騎手, 展開パターン, タイプ, 人気, 勝利P, 回収P, 合計P.
const std::array<std::string_view, kHtmlColumns>& HtmlGridHeaders();

// The page's cell classes c0 … c9 as CSS declarations, "{background-color: #5FA2E4;…}".
const std::array<std::string_view, kPageStyleCount>& PageStyles();

// Fills the result table from the analysed race: headers in row 0, row k from horse k (its mark, frame and
// form). Cells hold HTML: texts of the records (name, weight, jockey) are escaped with HtmlEscape.
void FillHtmlGrid(const RaceAnalysis& race, HtmlGrid& results);

// How a cell is exported: background, text colour and the alignment the grid forces (header row
// centred, every other cell left to its paragraph tags).
struct HtmlCellStyle {
    Rgb background = 0;
    Rgb font = 0;
    std::optional<HAlign> align;
};

// The colours of a cell (the header colour, frame colours by the row's frame number, grey for empty
// point and pattern cells, grey type cells of runners without a pattern).
HtmlCellStyle ResultCellStyle(const HtmlGrid& results, int row, HtmlColumn column);

// The grid's HTML-table export: "<style>", one rule ".c<m> {…}" per distinct cell style in order of
// first use, "</style>", the table with cells "<td class="c<m>">text</td>", "</table>" and an empty
// line. Cell texts have CR as "<br>"; an empty or blank cell is "<br>".
std::vector<std::string> GridHtmlExport(const HtmlGrid& results);

// The page class (0 … 9) whose declaration equals the rule line's text from its "{" to the end;
// nullopt when none does (or the line has no "{").
std::optional<int> MatchStyleClass(std::string_view ruleLine);

// The export with every class that matches a page class rewritten as class='c<K>' and the style
// block dropped up to (not including) "</style>": the result table as the page holds it. A class
// that matches none keeps its own number in double quotes.
std::vector<std::string> ResultTableLines(const HtmlGrid& results);

}  // namespace lunavel
