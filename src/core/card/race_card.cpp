#include "core/card/race_card.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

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

// Index 0-2 of a past-race column; nullopt for every other column.
std::optional<std::size_t> PastIndex(GridColumn column) {
    const int i = static_cast<int>(column) - static_cast<int>(GridColumn::Past1);
    if (i < 0 || i > 2) return std::nullopt;
    return static_cast<std::size_t>(i);
}

std::string PointText(std::string_view colour, double value, std::string_view suffix) {
    return "<font color=\"" + std::string(colour) + "\">" + FormatPoint(value) + std::string(suffix) +
           "</font>";
}

constexpr std::array<SortKeyInfo, 8> kSortKeys{{
    {SortKey::Mark, GridColumn::Mark, SortColumn::Mark, true},
    {SortKey::HorseNumber, GridColumn::HorseNumber, SortColumn::HorseNumber, true},
    {SortKey::Weight, GridColumn::HorseName, SortColumn::Weight, false},
    {SortKey::Type, GridColumn::Type, SortColumn::Type, false},
    {SortKey::Popularity, GridColumn::Popularity, SortColumn::Popularity, true},
    {SortKey::TotalPoint, GridColumn::TotalPoint, SortColumn::TotalPoint, false},
    {SortKey::WinPoint, GridColumn::WinPoint, SortColumn::WinPoint, false},
    {SortKey::ReturnPoint, GridColumn::ReturnPoint, SortColumn::ReturnPoint, false},
}};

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

std::string HexColour(Rgb colour) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(colour & 0xFFFFFF));
    return text;
}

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

std::string WinPointText(double win, std::string_view suffix) {
    return PointText("#663399", win, suffix);
}

std::string ReturnPointText(double ret, std::string_view suffix) {
    return PointText("#006600", ret, suffix);
}

std::string TotalPointText(double total) {
    const std::string text = FormatPoint(total);
    // Decided on the shown one-decimal text, so a sum such as 10.999999… that reads "11.0" is red
    // like every other "11.0".
    if (StrToFloatDef0(text) >= 11.0) return "<font color=\"#FF0000\"><B>" + text + "</B></font>";
    return "<font color=\"#0033CC\">" + text + "</font>";
}

int RowHorseNumber(const RaceGrid& grid, int row) {
    if (!IsRunnerRow(grid, row)) return 0;
    return grid.rows[static_cast<std::size_t>(row)].horseNumber;
}

int RowOfHorse(const RaceGrid& grid, int horseNumber) {
    for (std::size_t row = 1; row < grid.rows.size(); ++row) {
        if (grid.rows[row].horseNumber == horseNumber) return static_cast<int>(row);
    }
    return -1;
}

CellColors Grid1GetCellColor(const RaceGrid& grid, const std::vector<TBachu>& forms, int currentRace,
                             bool userOddsMode, int row, GridColumn column) {
    const TBachu* runner = RowRunner(grid, forms, currentRace, row);
    if (runner == nullptr) return {};
    const TBachu& R = *runner;
    switch (column) {
        case GridColumn::Frame:
            return FrameNumberColors(grid.rows[static_cast<std::size_t>(row)].frameNumber);
        case GridColumn::Mark:
        case GridColumn::HorseNumber:
        case GridColumn::HorseName:
            return {kBlack, kWhite};
        case GridColumn::Pattern:
            return {kBlack, WhiteOrGrey(!R.RunningStyle.empty())};
        case GridColumn::Type:
            return {kBlack, WhiteOrGrey(!R.RunningStyle.empty() && R.TotalPoint != 0)};
        case GridColumn::Popularity:
            return {kBlack, userOddsMode ? kPaleYellow : WhiteOrGrey(R.Popularity != 0)};
        case GridColumn::WinPoint:
            return {kBlack, WhiteOrGrey(R.WinPoint != 0)};
        case GridColumn::ReturnPoint:
            return {kBlack, WhiteOrGrey(R.ReturnPoint != 0)};
        case GridColumn::TotalPoint:
            return {kBlack, WhiteOrGrey(R.TotalPoint != 0)};
        case GridColumn::Past1:
        case GridColumn::Past2:
        case GridColumn::Past3: {
            const std::size_t i = *PastIndex(column);
            if (R.PastSurface[i] == 0 || !R.PastCounted[i]) return {kBlack, kGrey};
            if (R.PastSurface[i] == 1) return {kBlack, kPaleGreen};
            if (R.PastSurface[i] == 2) return {kBlack, kPaleCream};
            return {kBlack, kWhite};
        }
    }
    return {};
}

CellColors Grid1GetCellPrintColor(const RaceGrid& grid, const std::vector<TBachu>& forms, int currentRace,
                                  bool userOddsMode, int row, GridColumn column) {
    return Grid1GetCellColor(grid, forms, currentRace, userOddsMode, row, column);
}

std::optional<HAlign> Grid1GetAlignment(int row, GridColumn /*column*/) {
    if (row == 0) return HAlign::Center;
    return std::nullopt;
}

bool Grid1GetCellBorder(const RaceGrid& grid, const std::vector<TBachu>& forms, int currentRace, int row,
                        GridColumn column) {
    const std::optional<std::size_t> i = PastIndex(column);
    if (!i) return false;
    const TBachu* runner = RowRunner(grid, forms, currentRace, row);
    if (runner == nullptr) return false;
    return AddMonths(runner->RaceDates[*i + 1], 3) < runner->RaceDates[*i];
}

std::string Grid1GridHint(int row, GridColumn column) {
    if (row != 0) return {};
    switch (column) {
        case GridColumn::Mark:
            return "印でソート";
        case GridColumn::HorseNumber:
            return "馬番でソート";
        case GridColumn::HorseName:
            return "斤量でソート";
        case GridColumn::Type:
            return "タイプでソート";
        case GridColumn::Popularity:
            return "人気でソート";
        case GridColumn::WinPoint:
            return "勝利ポイントでソート";
        case GridColumn::ReturnPoint:
            return "回収ポイントでソート";
        case GridColumn::TotalPoint:
            return "合計ポイントでソート";
        default:
            return {};
    }
}

const SortKeyInfo& SortKeyColumns(SortKey key) {
    for (const SortKeyInfo& info : kSortKeys) {
        if (info.key == key) return info;
    }
    // Every enumerator has its row; a value cast from a bad code sorts like horse numbers.
    return kSortKeys[1];
}

std::optional<SortKey> SortKeyOfColumn(GridColumn column) {
    for (const SortKeyInfo& info : kSortKeys) {
        if (info.gridColumn == column) return info.key;
    }
    return std::nullopt;
}

std::optional<SortKey> SortKeyFromCode(int code) {
    for (const SortKeyInfo& info : kSortKeys) {
        if (static_cast<int>(info.key) == code) return info.key;
    }
    return std::nullopt;
}

SortKey Grid1CanSort(RaceGrid& grid, SortTable& table, SortKey sortKey, GridColumn column) {
    const std::optional<SortKey> key = SortKeyOfColumn(column);
    if (!key) return sortKey;
    // A second click on the same header goes back to horse-number order rather than reversing.
    const SortKey next = *key == sortKey ? SortKey::HorseNumber : *key;
    ResortGrid(grid, table, next, SortKeyColumns(next).ascending);
    return next;
}

void ResortGrid(RaceGrid& grid, SortTable& table, SortKey key, bool ascending) {
    const SortKeyInfo& info = SortKeyColumns(key);
    grid.sortColumn = info.gridColumn;
    grid.ascending = ascending;
    table.ascending = ascending;
    if (table.rows.size() < 2) return;

    std::stable_sort(table.rows.begin() + 1, table.rows.end(), [&](const SortRow& a, const SortRow& b) {
        const double x = StrToFloatDef0(Key(a, info.tableColumn));
        const double y = StrToFloatDef0(Key(b, info.tableColumn));
        return ascending ? x < y : x > y;
    });
    if (grid.rows.size() < 2) return;

    // Row 0 of both is the header row; runner rows follow the table, a horse it lacks goes last.
    const int last = static_cast<int>(table.rows.size());
    std::map<int, int> position;
    for (std::size_t t = table.rows.size() - 1; t >= 1; --t)
        position[StrToIntDef0(Key(table.rows[t], SortColumn::HorseNumber))] = static_cast<int>(t);
    const auto placeOf = [&](const GridRow& row) {
        const auto found = position.find(row.horseNumber);
        return found == position.end() ? last : found->second;
    };
    std::stable_sort(grid.rows.begin() + 1, grid.rows.end(),
                     [&](const GridRow& a, const GridRow& b) { return placeOf(a) < placeOf(b); });
}

int AnchorHorseNumber(std::string_view anchor) {
    return StrToIntStrict(anchor);
}

}  // namespace lunavel
