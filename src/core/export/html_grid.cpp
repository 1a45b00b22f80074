/*
 * Builds a race's result grid as cell text and renders it as HTML. FillHtmlGrid writes a header
 * row and one row per runner. ResultCellStyle chooses the colours of each cell from its row, its
 * column and whether it is empty. GridHtmlExport turns every distinct style into a numbered ".cN"
 * rule and writes the table after the style block. ResultTableLines depends on that layout: it
 * maps each rule whose declaration equals a PageStyles entry to that entry's class, then drops the
 * style lines.
 */
#include "core/export/html_grid.h"

#include <algorithm>
#include <cstdio>

#include "core/data/fields.h"
#include "core/text/cp932.h"
#include "core/text/html_text.h"
#include "core/text/kana.h"
#include "core/text/strings.h"

namespace lunavel {

namespace {

constexpr Rgb kBlack = 0x000000;
constexpr Rgb kWhite = 0xFFFFFF;
constexpr Rgb kGrey = 0xDDDDDD;
// The same blue as the header entry of PageStyles, so the header cells map to page class 0.
constexpr Rgb kHeader = 0x5FA2E4;
// The grid's own background, left on cells no colour rule covers (a frame outside 1-8).
constexpr Rgb kGridBackground = 0xF0F0F0;

constexpr std::string_view kCentre = "<P ALIGN=\"center\">";
constexpr std::string_view kRight = "<P ALIGN=\"right\">";
constexpr std::string_view kParagraphEnd = "</P>";

std::string Paragraph(std::string_view open, std::string_view text) {
    std::string cell(open);
    cell += text;
    cell += kParagraphEnd;
    return cell;
}

HtmlCellStyle Colours(Rgb background, Rgb font) {
    return {background, font, std::nullopt};
}

// FrameNumberColors may leave either colour out. If either is missing, the cell takes the grid
// background with black text.
HtmlCellStyle FrameStyle(int frame) {
    const CellColors colors = FrameNumberColors(frame);
    if (!colors.background || !colors.font) return Colours(kGridBackground, kBlack);
    return Colours(*colors.background, *colors.font);
}

// The declaration the export writes for a cell style, without braces.
std::string Declaration(const HtmlCellStyle& style) {
    // The text must equal a PageStyles entry character for character, spaces included, or
    // MatchStyleClass finds no page class. The cell then keeps a class whose rule is dropped.
    std::string text = "background-color: " + HexColour(style.background) +
                       ";color: " + HexColour(style.font) + ";font-size:9pt;font-family: ＭＳ Ｐゴシック";
    // An alignment of nullopt adds no text-align part, which is how the body styles in PageStyles
    // are written.
    if (style.align == HAlign::Center)
        text += ";text-align: center";
    else if (style.align == HAlign::Right)
        text += ";text-align: right";
    text += ";vertical-align: middle";
    return text;
}

std::string CellHtml(std::string_view text) {
    // A blank cell becomes "<br>". CR becomes "<br>" and all other bytes pass unchanged, because
    // callers put paragraph tags and escaped text in the cells.
    if (TrimBlanks(text).empty()) return "<br>";
    std::string html;
    html.reserve(text.size());
    for (const char c : text) {
        if (c == '\r')
            html += "<br>";
        else
            html += c;
    }
    return html;
}

}  // namespace

const std::array<std::string_view, kHtmlColumns>& HtmlGridHeaders() {
    static constexpr std::array<std::string_view, kHtmlColumns> headers{
        "印",           "枠",     "馬",   "馬　名", "斤量",  "騎手",
        "展開パターン", "タイプ", "人気", "勝利P",  "回収P", "合計P"};
    return headers;
}

// The position in this array is the page's class number. MatchStyleClass returns that position, so
// the order must not change.
const std::array<std::string_view, kPageStyleCount>& PageStyles() {
    static constexpr std::array<std::string_view, kPageStyleCount> styles{
        "{background-color: #5FA2E4;color: #FFFFFF;font-size:9pt;font-family: ＭＳ Ｐゴシック;text-align: "
        "center;vertical-align: middle}",
        "{background-color: #FFFFFF;color: #000000;font-size:9pt;font-family: ＭＳ "
        "Ｐゴシック;vertical-align: "
        "middle}",
        "{background-color: #DDDDDD;color: #000000;font-size:9pt;font-family: ＭＳ "
        "Ｐゴシック;vertical-align: "
        "middle}",
        "{background-color: #000000;color: #FFFFFF;font-size:9pt;font-family: ＭＳ "
        "Ｐゴシック;vertical-align: "
        "middle}",
        "{background-color: #FF0000;color: #FFFFFF;font-size:9pt;font-family: ＭＳ "
        "Ｐゴシック;vertical-align: "
        "middle}",
        "{background-color: #0000FF;color: #FFFFFF;font-size:9pt;font-family: ＭＳ "
        "Ｐゴシック;vertical-align: "
        "middle}",
        "{background-color: #FFFF00;color: #000000;font-size:9pt;font-family: ＭＳ "
        "Ｐゴシック;vertical-align: "
        "middle}",
        "{background-color: #008000;color: #FFFFFF;font-size:9pt;font-family: ＭＳ "
        "Ｐゴシック;vertical-align: "
        "middle}",
        "{background-color: #FF9900;color: #000000;font-size:9pt;font-family: ＭＳ "
        "Ｐゴシック;vertical-align: "
        "middle}",
        "{background-color: #FF66FF;color: #000000;font-size:9pt;font-family: ＭＳ "
        "Ｐゴシック;vertical-align: "
        "middle}",
    };
    return styles;
}

void FillHtmlGrid(const RaceAnalysis& race, HtmlGrid& results) {
    const std::size_t rows = race.RunnerForms.size() + 1;
    // assign clears every row, so a reused grid keeps no text from an earlier race.
    results.rows.assign(rows, {});
    const auto& headers = HtmlGridHeaders();
    std::copy(headers.begin(), headers.end(), results.rows[0].cells.begin());

    // Without loaded statistics the type and point columns stay empty, and ResultCellStyle colours
    // them grey.
    const bool stats = race.statsLoaded;
    for (std::size_t k = 1; k < rows; ++k) {
        const TBachu& runner = race.RunnerForms[k - 1];
        HtmlGridRow& row = results.rows[k];
        // runners runs parallel to RunnerForms: entry k − 1 of each belongs to grid row k.
        row.frameNumber = race.runners[k - 1].frame;
        const std::string_view mark = MarkSymbol(race.runners[k - 1].markOrder);
        if (!mark.empty()) row.Cell(HtmlColumn::Mark) = Paragraph(kCentre, mark);
        row.Cell(HtmlColumn::Frame) = Paragraph(kCentre, std::to_string(row.frameNumber));
        row.Cell(HtmlColumn::HorseNumber) = Paragraph(kRight, std::to_string(k));
        row.Cell(HtmlColumn::HorseName) = HtmlEscape(runner.HorseName);
        row.Cell(HtmlColumn::Weight) = Paragraph(kCentre, HtmlEscape(runner.Weight));
        row.Cell(HtmlColumn::Jockey) = HtmlEscape(runner.Jockey);
        row.Cell(HtmlColumn::Pattern) =
            StyleCellText(runner.RunningStyle, ToZenkakuUtf8(runner.DistanceChange));
        if (stats) row.Cell(HtmlColumn::Type) = TypeCellText(runner.PointType);
        // A popularity of zero or less leaves the cell empty; 3 gives "3位".
        if (runner.Popularity > 0)
            row.Cell(HtmlColumn::Popularity) = Paragraph(kRight, std::to_string(runner.Popularity) + "位");
        if (stats && runner.WinPoint != 0)
            row.Cell(HtmlColumn::WinPoint) = Paragraph(kRight, WinPointText(runner.WinPoint));
        if (stats && runner.ReturnPoint != 0)
            row.Cell(HtmlColumn::ReturnPoint) = Paragraph(kRight, ReturnPointText(runner.ReturnPoint));
        if (stats && runner.TotalPoint != 0)
            row.Cell(HtmlColumn::TotalPoint) = Paragraph(kRight, TotalPointText(runner.TotalPoint));
    }
}

HtmlCellStyle ResultCellStyle(const HtmlGrid& results, int row, HtmlColumn column) {
    if (row == 0) return {kHeader, kWhite, HAlign::Center};
    const HtmlGridRow& cells = results.rows[static_cast<std::size_t>(row)];
    switch (column) {
        case HtmlColumn::Frame:
            return FrameStyle(cells.frameNumber);
        case HtmlColumn::Pattern:
        case HtmlColumn::WinPoint:
        case HtmlColumn::ReturnPoint:
        case HtmlColumn::TotalPoint:
            // An empty cell here is grey, so a zero WinPoint shows as a grey cell.
            return Colours(cells.Cell(column).empty() ? kGrey : kWhite, kBlack);
        case HtmlColumn::Type:
            // The type cell takes its shade from whether the pattern cell is empty, not from its
            // own text.
            return Colours(cells.Cell(HtmlColumn::Pattern).empty() ? kGrey : kWhite, kBlack);
        default:
            return Colours(kWhite, kBlack);
    }
}

std::vector<std::string> GridHtmlExport(const HtmlGrid& results) {
    std::vector<std::string> declarations;
    std::vector<std::string> table;
    // Each row needs a "<tr>", one line per column and a "</tr>". The three extra lines are the
    // table tag, its end and the empty last line.
    table.reserve(results.rows.size() * (kHtmlColumns + 2) + 3);
    table.emplace_back("<table border=\"0\" cellspacing=\"1\" cellpadding=\"2\"  width=\"100%\">");
    for (std::size_t row = 0; row < results.rows.size(); ++row) {
        table.emplace_back("<tr>");
        for (int column = 0; column < kHtmlColumns; ++column) {
            const std::string declaration =
                Declaration(ResultCellStyle(results, static_cast<int>(row), static_cast<HtmlColumn>(column)));
            // A class number is the order in which its style first appears. The header row's style
            // therefore always becomes c0.
            auto found = std::find(declarations.begin(), declarations.end(), declaration);
            if (found == declarations.end()) found = declarations.insert(found, declaration);
            const auto m = found - declarations.begin();
            table.push_back("<td class=\"c" + std::to_string(m) + "\">" +
                            CellHtml(results.rows[row].cells[static_cast<std::size_t>(column)]) + "</td>");
        }
        table.emplace_back("</tr>");
    }
    table.emplace_back("</table>");
    table.emplace_back("");

    // The style block comes first: "<style>", then one rule line per class in class order, then
    // "</style>". ResultTableLines reads it in that layout.
    std::vector<std::string> lines;
    lines.reserve(declarations.size() + 2 + table.size());
    lines.emplace_back("<style>");
    for (std::size_t m = 0; m < declarations.size(); ++m)
        lines.push_back(".c" + std::to_string(m) + " {" + declarations[m] + "}");
    lines.emplace_back("</style>");
    lines.insert(lines.end(), std::make_move_iterator(table.begin()), std::make_move_iterator(table.end()));
    return lines;
}

// Everything from the first "{" is compared, braces included. This matches the way GridHtmlExport
// writes a rule as ".cN {declaration}".
std::optional<int> MatchStyleClass(std::string_view ruleLine) {
    const std::size_t brace = ruleLine.find('{');
    if (brace == std::string_view::npos) return std::nullopt;
    const std::string_view declaration = ruleLine.substr(brace);
    const auto& styles = PageStyles();
    for (int k = 0; k < kPageStyleCount; ++k) {
        if (styles[static_cast<std::size_t>(k)] == declaration) return k;
    }
    return std::nullopt;
}

std::vector<std::string> ResultTableLines(const HtmlGrid& results) {
    std::vector<std::string> lines = GridHtmlExport(results);
    std::size_t rules = 0;
    // Rule lines start at index 1, after "<style>". The rule at index i is class c(i − 1).
    for (std::size_t i = 1; i < lines.size() && lines[i].starts_with(".c"); ++i) {
        ++rules;
        const auto page = MatchStyleClass(lines[i]);
        if (!page) continue;
        // The page's class is written in single quotes, so a later rule can never match it again.
        const std::string from = "class=\"c" + std::to_string(i - 1) + "\"";
        const std::string to = "class='c" + std::to_string(*page) + "'";
        for (std::string& line : lines)
            ReplaceAll(line, from, to);
    }
    // Removes the "<style>" line and every rule line. The min keeps the erase within the vector.
    lines.erase(lines.begin(),
                lines.begin() + static_cast<std::ptrdiff_t>(std::min(rules + 1, lines.size())));
    return lines;
}

}  // namespace lunavel
