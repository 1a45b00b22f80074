#include "core/card/race_card.h"

#include <algorithm>
#include <chrono>

#include "core/text/cp932.h"
#include "core/text/kana.h"
#include "core/text/strings.h"

namespace lunavel {

namespace {

constexpr Rgb kBlack = 0x000000;
constexpr Rgb kWhite = 0xFFFFFF;
constexpr Rgb kGrey = 0xDDDDDD;
constexpr Rgb kPaleYellow = 0xFFFFEE;
constexpr Rgb kPaleGreen = 0xEEFFEE;
constexpr Rgb kPaleCream = 0xFFF9EE;

constexpr int kFrameColumn = 1;
constexpr int kFirstPastColumn = 10;

// The cells' positions count characters; split UTF-8 into one view per character so a stray
// multi-byte character cannot shift the digits read back.
bool IsRunnerRow(const RaceGrid& grid, int row) {
    return row >= 1 && row < static_cast<int>(grid.rows.size());
}

// The runner a row belongs to, through its horse number; nullptr for the header row, a row that
// does not exist, or a number that belongs to no runner.
const TBachu* RowRunner(const RaceGrid& grid, const std::vector<TBachu>& forms, int currentRace, int row) {
    if (currentRace < 0 || !IsRunnerRow(grid, row)) return nullptr;
    const int number = RowHorseNumber(grid, row);
    if (number < 1 || number > static_cast<int>(forms.size())) return nullptr;
    return &forms[static_cast<std::size_t>(number - 1)];
}

CellColors FrameColors(std::string_view frameCell) {
    const std::vector<std::string_view> chars = Utf8Characters(frameCell);
    return FrameNumberColors(chars.size() >= 23 ? StrToIntDef0(chars[22]) : 0);
}

Rgb WhiteOrGrey(bool white) {
    return white ? kWhite : kGrey;
}

// Calendar months added the way the race dates need them: same day of the month, clipped to the
// target month's last day, time of day kept.
std::chrono::system_clock::time_point AddMonths(std::chrono::system_clock::time_point when, int months) {
    using namespace std::chrono;
    const sys_days day = floor<days>(when);
    const auto timeOfDay = when - day;
    year_month_day ymd = year_month_day{day} + std::chrono::months{months};
    if (!ymd.ok()) ymd = year_month_day{ymd.year() / ymd.month() / last};
    return sys_days{ymd} + timeOfDay;
}

}  // namespace

CellColors FrameNumberColors(int frame) {
    switch (frame) {
        case 1:
            return {kBlack, kWhite};
        case 2:
            return {kWhite, kBlack};
        case 3:
            return {kWhite, 0xFF0000};
        case 4:
            return {kWhite, 0x0000FF};
        case 5:
            return {kBlack, 0xFFFF00};
        case 6:
            return {kWhite, 0x008000};
        case 7:
            return {kBlack, 0xFF9900};
        case 8:
            return {kBlack, 0xFF66FF};
        default:
            return {};
    }
}

const std::array<std::string_view, kGridColumns>& GridHeaders() {
    static constexpr std::array<std::string_view, kGridColumns> headers{
        "印",    "枠",    "馬",    "馬　名", "展開パターン", "タイプ", "人気",
        "勝利P", "回収P", "合計P", "前走",   "2走前",        "3走前"};
    return headers;
}

const std::array<std::string_view, kSortColumns>& SortTableHeaders() {
    static constexpr std::array<std::string_view, kSortColumns> headers{"馬",   "印",    "斤量",  "タイプ",
                                                                        "人気", "合計P", "勝利P", "回収P"};
    return headers;
}

std::string StyleCellText(std::string_view style, std::string_view change) {
    std::string_view colour;
    if (style == "逃げ")
        colour = "#FF3333";
    else if (style == "先行")
        colour = "#0066FF";
    else if (style == "差し")
        colour = "#FF6600";
    else if (style == "追込")
        colour = "#339900";
    if (change.empty()) return {};
    if (colour.empty()) return std::string(change);
    return "<font color=\"" + std::string(colour) + "\">" + std::string(style) + "</font>・" +
           std::string(change);
}

std::string TypeCellText(std::string_view type) {
    std::string_view colour;
    if (type == "SS")
        colour = "#009900";
    else if (type == "S")
        colour = "#00CC00";
    else if (type == "M")
        colour = "#FF9900";
    else if (type == "D")
        colour = "#9966CC";
    else
        return {};
    // The font tag stays open as the grid has always been given it.
    return "<P ALIGN=\"center\"><font color=\"" + std::string(colour) + "\"><B>" + ToZenkakuUtf8(type) +
           "</B></P>";
}

std::string TotalPointText(double total) {
    const std::string text = FormatPoint(total);
    // Decided on the shown one-decimal text, so a sum such as 10.999999… that reads "11.0" is red
    // like every other "11.0".
    if (StrToFloatDef0(text) >= 11.0) return "<font color=\"#FF0000\"><B>" + text + "</B></font>";
    return "<font color=\"#0033CC\">" + text + "</font>";
}

int RowHorseNumber(const RaceGrid& grid, int row) {
    if (row < 0 || row >= static_cast<int>(grid.rows.size())) return 0;
    const std::vector<std::string_view> chars =
        Utf8Characters(grid.rows[static_cast<std::size_t>(row)].cells[2]);
    if (chars.size() == 27) return StrToIntDef0(chars[22]);
    if (chars.size() == 28) return StrToIntDef0(std::string(chars[22]) + std::string(chars[23]));
    return 0;
}

CellColors Grid1GetCellColor(const RaceGrid& grid, const std::vector<TBachu>& forms, int currentRace,
                             bool userOddsMode, int row, int column) {
    const TBachu* runner = RowRunner(grid, forms, currentRace, row);
    if (runner == nullptr) return {};
    const TBachu& R = *runner;
    if (column == kFrameColumn) return FrameColors(grid.rows[static_cast<std::size_t>(row)].cells[1]);
    switch (column) {
        case 0:
        case 2:
        case 3:
            return {kBlack, kWhite};
        case 4:
            return {kBlack, WhiteOrGrey(!R.RunningStyle.empty())};
        case 5:
            return {kBlack, WhiteOrGrey(!R.RunningStyle.empty() && R.TotalPoint != 0)};
        case 6:
            return {kBlack, userOddsMode ? kPaleYellow : WhiteOrGrey(R.Popularity != 0)};
        case 7:
            return {kBlack, WhiteOrGrey(R.WinPoint != 0)};
        case 8:
            return {kBlack, WhiteOrGrey(R.ReturnPoint != 0)};
        case 9:
            return {kBlack, WhiteOrGrey(R.TotalPoint != 0)};
        case 10:
        case 11:
        case 12: {
            const auto i = static_cast<std::size_t>(column - kFirstPastColumn);
            if (R.PastSurface[i] == 0 || !R.PastCounted[i]) return {kBlack, kGrey};
            if (R.PastSurface[i] == 1) return {kBlack, kPaleGreen};
            if (R.PastSurface[i] == 2) return {kBlack, kPaleCream};
            return {kBlack, kWhite};
        }
        default:
            return {};
    }
}

CellColors Grid1GetCellPrintColor(const RaceGrid& grid, const std::vector<TBachu>& forms, int currentRace,
                                  bool userOddsMode, int row, int column) {
    return Grid1GetCellColor(grid, forms, currentRace, userOddsMode, row, column);
}

std::optional<HAlign> Grid1GetAlignment(int row, int /*column*/) {
    if (row == 0) return HAlign::Center;
    return std::nullopt;
}

bool Grid1GetCellBorder(const RaceGrid& grid, const std::vector<TBachu>& forms, int currentRace, int row,
                        int column) {
    if (column < kFirstPastColumn || column > kFirstPastColumn + 2) return false;
    const TBachu* runner = RowRunner(grid, forms, currentRace, row);
    if (runner == nullptr) return false;
    const auto i = static_cast<std::size_t>(column - kFirstPastColumn);
    return AddMonths(runner->RaceDates[i + 1], 3) < runner->RaceDates[i];
}

std::string Grid1GridHint(int row, int column) {
    if (row != 0) return {};
    switch (column) {
        case 0:
            return "印でソート";
        case 2:
            return "馬番でソート";
        case 3:
            return "斤量でソート";
        case 5:
            return "タイプでソート";
        case 6:
            return "人気でソート";
        case 7:
            return "勝利ポイントでソート";
        case 8:
            return "回収ポイントでソート";
        case 9:
            return "合計ポイントでソート";
        default:
            return {};
    }
}

std::optional<SortKeyInfo> SortKeyColumns(int sortKey) {
    switch (sortKey) {
        case 0:
            return SortKeyInfo{0, 1, true};
        case 2:
            return SortKeyInfo{2, 0, true};
        case 3:
            return SortKeyInfo{3, 2, false};
        case 4:
            return SortKeyInfo{5, 3, false};
        case 5:
            return SortKeyInfo{6, 4, true};
        case 6:
            return SortKeyInfo{9, 5, false};
        case 7:
            return SortKeyInfo{7, 6, false};
        case 8:
            return SortKeyInfo{8, 7, false};
        default:
            return std::nullopt;
    }
}

int Grid1CanSort(RaceGrid& grid, SortTable& table, int sortKey, int column) {
    const auto horseNumberOrder = [&] {
        ResortGrid(grid, table, 2, true);
        return 2;
    };
    int key = -1;
    switch (column) {
        case 2:
            return horseNumberOrder();
        case 0:
            key = 0;
            break;
        case 3:
            key = 3;
            break;
        case 5:
            key = 4;
            break;
        case 6:
            key = 5;
            break;
        case 7:
            key = 7;
            break;
        case 8:
            key = 8;
            break;
        case 9:
            key = 6;
            break;
        default:
            return sortKey;
    }
    // A second click on the same header goes back to horse-number order rather than reversing.
    if (sortKey == key) return horseNumberOrder();
    ResortGrid(grid, table, key, SortKeyColumns(key)->ascending);
    return key;
}

void ResortGrid(RaceGrid& grid, SortTable& table, int key, bool ascending) {
    const std::optional<SortKeyInfo> info = SortKeyColumns(key);
    if (!info) return;
    grid.sortColumn = info->gridColumn;
    grid.ascending = ascending;
    table.ascending = ascending;
    if (table.rows.size() < 2) return;

    const auto column = static_cast<std::size_t>(info->tableColumn);
    std::stable_sort(table.rows.begin() + 1, table.rows.end(), [&](const auto& a, const auto& b) {
        const double x = StrToFloatDef0(a[column]);
        const double y = StrToFloatDef0(b[column]);
        return ascending ? x < y : x > y;
    });
    if (grid.rows.size() < 2) return;

    // Row 0 of both is the header row; only runner rows move, and never past the grid's end.
    const std::size_t last = std::min(table.rows.size(), grid.rows.size()) - 1;
    for (std::size_t t = last; t >= 1; --t) {
        const int number = StrToIntDef0(table.rows[t][0]);
        for (std::size_t p = 1; p < grid.rows.size(); ++p) {
            if (RowHorseNumber(grid, static_cast<int>(p)) != number) continue;
            const auto from = grid.rows.begin() + static_cast<std::ptrdiff_t>(p);
            const auto to = grid.rows.begin() + static_cast<std::ptrdiff_t>(t);
            if (p < t)
                std::rotate(from, from + 1, to + 1);
            else if (p > t)
                std::rotate(to, from, from + 1);
            break;
        }
    }
}

int AnchorHorseNumber(std::string_view anchor) {
    return StrToIntStrict(anchor);
}

}  // namespace lunavel
