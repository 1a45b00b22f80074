/*
 * Turns a RaceAnalysis into what the race grid shows and how it behaves. RunnerCells builds a
 * horse's row of HTML-subset cell texts from its form and entry facts, with the past-race columns
 * from PastRaceCell. CardCellColors and CardCellBorder pick each cell's colours and rest line.
 * SortTableRow and SortValue give each horse's sort keys, and SortCard orders horse numbers by
 * them through kSortKeys, the table that also maps header clicks and stored codes to keys. Every
 * per-horse function takes a horse number 1 … n and returns an empty or default result for any
 * other number.
 */
#include "core/card/race_card.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "core/analysis/ranking.h"
#include "core/card/past_cell.h"
#include "core/text/codes.h"
#include "core/text/cp932.h"
#include "core/text/html_text.h"
#include "core/text/kana.h"
#include "core/text/strings.h"

namespace lunavel {

namespace {

constexpr Rgb kBlack = 0x000000;
constexpr Rgb kWhite = 0xFFFFFF;
constexpr Rgb kGrey = 0xDDDDDD;
// Backgrounds: pale yellow for the popularity column in user-odds mode; pale green and cream for
// past races on surface 1 and 2.
constexpr Rgb kPaleYellow = 0xFFFFEE;
constexpr Rgb kPaleGreen = 0xEEFFEE;
constexpr Rgb kPaleCream = 0xFFF9EE;

// The form of a horse of the race; nullptr for a number that belongs to no runner.
const TBachu* FormOf(const RaceAnalysis& race, int horse) {
    // Horse numbers start at 1, so horse h is in slot h − 1.
    if (horse < 1 || horse > race.RunnerCount()) return nullptr;
    return &race.RunnerForms[static_cast<std::size_t>(horse - 1)];
}

const RunnerAnalysis& RunnerOf(const RaceAnalysis& race, int horse) {
    // at() throws for a bad number; every caller has first checked it through FormOf.
    return race.runners.at(static_cast<std::size_t>(horse - 1));
}

std::string Centered(std::string_view text) {
    return "<BR><P ALIGN=\"center\">" + std::string(text) + "</P>";
}

std::string RightAligned(std::string_view text) {
    return "<BR><P ALIGN=\"right\">" + std::string(text) + "</P>";
}

// Index 0-2 of a past-race column; nullopt for every other column.
std::optional<std::size_t> PastIndex(GridColumn column) {
    // Relies on Past1 … Past3 being the last three enumerators in order: Past2 gives 11 − 10 = 1.
    const int i = static_cast<int>(column) - static_cast<int>(GridColumn::Past1);
    if (i < 0 || i > 2) return std::nullopt;
    return static_cast<std::size_t>(i);
}

std::string PointText(std::string_view colour, double value, std::string_view suffix) {
    return "<font color=\"" + std::string(colour) + "\">" + FormatPoint(value) + std::string(suffix) +
           "</font>";
}

// One row per SortKey. Weight is clicked on the horse-name column. Mark, horse number and
// popularity sort ascending; weight, type and the points sort descending. Row 1 (HorseNumber) is
// the fallback of SortKeyColumns.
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
    // The time is cut to its day so months are added to a calendar date; the remainder is added
    // back afterwards.
    const sys_days day = floor<days>(when);
    const auto timeOfDay = when - day;
    year_month_day ymd = year_month_day{day} + std::chrono::months{months};
    // Example: 31 January plus one month is 31 February, which is not ok and becomes 28 or 29
    // February.
    if (!ymd.ok()) ymd = year_month_day{ymd.year() / ymd.month() / last};
    return sys_days{ymd} + timeOfDay;
}

}  // namespace

std::string HexColour(Rgb colour) {
    char text[8];
    // Only the low 24 bits are printed: 0x12345678 gives "#345678". Eight chars hold '#', six
    // digits and the terminator.
    std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(colour & 0xFFFFFF));
    return text;
}

// Pairs are {font, background}. Frame 0, which a frame that is no number becomes, gets both empty.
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
    // Kept in GridColumn order, so Index(column) selects a column's header.
    static constexpr std::array<std::string_view, kGridColumns> headers{
        "印",    "枠",    "馬",    "馬　名", "展開パターン", "タイプ", "人気",
        "勝利P", "回収P", "合計P", "前走",   "2走前",        "3走前"};
    return headers;
}

const std::array<std::string_view, kSortColumns>& SortTableHeaders() {
    // Kept in SortColumn order.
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
    // An empty change leaves the cell empty even for a known style. A style without a colour shows
    // the change alone. "逃げ" with change X gives a red 逃げ, then "・X".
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
    // Decided on the shown one-decimal value, so a sum such as 10.999999… that reads "11.0" is red
    // like every other "11.0".
    if (RoundedPoint(total) >= 11.0) return "<font color=\"#FF0000\"><B>" + text + "</B></font>";
    // Below 11.0 the value is blue and not bold.
    return "<font color=\"#0033CC\">" + text + "</font>";
}

std::optional<int> AnalysedPopularity(const RaceAnalysis& race, int horse) {
    const TBachu* form = FormOf(race, horse);
    // A rank is returned only when the race's outcome is Ranked.
    if (form == nullptr || race.popularity != PopularityOutcome::Ranked) return std::nullopt;
    return form->Popularity;
}

CardCells RunnerCells(const RaceAnalysis& race, int horse, std::optional<int> popularity) {
    // Cells start empty. The type and point columns are filled only with loaded statistics, and
    // each point only when it is not 0. The popularity shown is the caller's, not the form's.
    CardCells cells;
    const TBachu* form = FormOf(race, horse);
    if (form == nullptr) return cells;
    const RunnerAnalysis& runner = RunnerOf(race, horse);
    // Returns a reference into cells, so assignments fill the row in place.
    const auto cell = [&](GridColumn column) -> std::string& { return cells[Index(column)]; };
    const std::string number = std::to_string(horse);

    cell(GridColumn::Mark) = MarkText(runner.markOrder);
    cell(GridColumn::Frame) = Centered(runner.frameField);
    // The horse number is also the name link's HREF, which AnchorHorseNumber reads back.
    cell(GridColumn::HorseNumber) = Centered(number);
    // The names are text, not markup, whatever bytes the records hold.
    cell(GridColumn::HorseName) = SexText(runner.sexCode) + NumberText(runner.ageField) +
                                  "歳<BR><font color=\"#0000FF\"><A HREF=\"" + number + "\">" +
                                  HtmlEscape(runner.name) + "</A></font><BR>" + form->Weight + " " +
                                  HtmlEscape(runner.jockeyName);
    cell(GridColumn::Pattern) = "<BR>" + StyleCellText(form->RunningStyle, form->DistanceChange);
    if (race.statsLoaded) {
        cell(GridColumn::Type) = "<BR>" + TypeCellText(form->PointType);
        if (form->WinPoint != 0)
            cell(GridColumn::WinPoint) = RightAligned(WinPointText(form->WinPoint, "&nbsp;"));
        if (form->ReturnPoint != 0)
            cell(GridColumn::ReturnPoint) = RightAligned(ReturnPointText(form->ReturnPoint, "&nbsp;"));
        if (form->TotalPoint != 0)
            cell(GridColumn::TotalPoint) = RightAligned(TotalPointText(form->TotalPoint) + "&nbsp;");
    }
    if (popularity) cell(GridColumn::Popularity) = Centered(std::to_string(*popularity) + "位");
    // Past races 0 … 2 go to 前走, 2走前 and 3走前.
    for (std::size_t i = 0; i < 3; ++i)
        cell(PastColumn(i)) = PastRaceCell(runner.horseLine, i, *form);
    return cells;
}

int TypeImage(const RaceAnalysis& race, int horse) {
    const TBachu* form = FormOf(race, horse);
    // No statistics or no type gives -1; otherwise the type number, which can itself be -1 or -2.
    if (form == nullptr || !race.statsLoaded || form->PointType.empty()) return -1;
    return RunnerTypeNumber(*form);
}

SortKeyTexts SortTableRow(const RaceAnalysis& race, int horse) {
    SortKeyTexts keys;
    const TBachu* form = FormOf(race, horse);
    if (form == nullptr) return keys;
    const auto key = [&](SortColumn column) -> std::string& { return keys[Index(column)]; };
    // Marks and ranks untouched by a race whose manual ranks were never saved stay empty.
    const bool taken = race.popularity != PopularityOutcome::NotStored;
    // Number, weight, type and the points are written for every runner; only the mark and
    // popularity depend on taken.
    key(SortColumn::HorseNumber) = std::to_string(horse);
    key(SortColumn::Mark) = taken ? std::to_string(RunnerOf(race, horse).markOrder) : std::string();
    key(SortColumn::Weight) = form->Weight;
    key(SortColumn::Type) = std::to_string(RunnerTypeNumber(*form));
    key(SortColumn::Popularity) = taken ? std::to_string(form->Popularity) : std::string();
    key(SortColumn::TotalPoint) = FormatPoint(form->TotalPoint);
    key(SortColumn::WinPoint) = FormatPoint(form->WinPoint);
    key(SortColumn::ReturnPoint) = FormatPoint(form->ReturnPoint);
    return keys;
}

double SortValue(const RaceAnalysis& race, int horse, SortColumn column) {
    const TBachu* form = FormOf(race, horse);
    if (form == nullptr) return 0.0;
    // Same rule as SortTableRow: with NotStored the mark and popularity compare as 0 for every
    // horse.
    const bool taken = race.popularity != PopularityOutcome::NotStored;
    switch (column) {
        case SortColumn::HorseNumber:
            return horse;
        case SortColumn::Mark:
            return taken ? RunnerOf(race, horse).markOrder : 0;
        case SortColumn::Weight:
            return RunnerOf(race, horse).weight;
        case SortColumn::Type:
            return RunnerTypeNumber(*form);
        case SortColumn::Popularity:
            return taken ? form->Popularity : 0;
        case SortColumn::TotalPoint:
            // Points compare at their shown one-decimal value: 10.96 and 11.04 both become 11.0
            // and tie.
            return RoundedPoint(form->TotalPoint);
        case SortColumn::WinPoint:
            return RoundedPoint(form->WinPoint);
        case SortColumn::ReturnPoint:
            return RoundedPoint(form->ReturnPoint);
    }
    // Reached only by a value cast from no enumerator.
    return 0.0;
}

std::vector<int> HorseOrder(const RaceAnalysis& race) {
    // Slot k holds horse k + 1.
    std::vector<int> order(static_cast<std::size_t>(race.RunnerCount()));
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = static_cast<int>(k) + 1;
    return order;
}

void SortCard(std::vector<int>& order, const RaceAnalysis& race, SortKey key) {
    const SortKeyInfo& info = SortKeyColumns(key);
    const bool ascending = info.ascending;
    // Stable, so equal keys keep the order they had: unmarked horses, all at 99, stay in their
    // previous order. Descending keys compare with >.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const double x = SortValue(race, a, info.tableColumn);
        const double y = SortValue(race, b, info.tableColumn);
        return ascending ? x < y : x > y;
    });
}

std::string NigeText(int nigeCount) {
    return "逃げ頭数⇒" + std::to_string(nigeCount) + "頭";
}

CellColors CardCellColors(const RaceAnalysis& race, int horse, GridColumn column, bool userOddsMode) {
    const TBachu* form = FormOf(race, horse);
    // A number that is no runner leaves every colour unchanged.
    if (form == nullptr) return {};
    const TBachu& R = *form;
    switch (column) {
        case GridColumn::Frame:
            return FrameNumberColors(RunnerOf(race, horse).frame);
        case GridColumn::Mark:
        case GridColumn::HorseNumber:
        case GridColumn::HorseName:
            return {kBlack, kWhite};
        case GridColumn::Pattern:
            // Grey when the form has no running style.
            return {kBlack, WhiteOrGrey(!R.RunningStyle.empty())};
        case GridColumn::Type:
            // Type needs both a style and a total point to be white.
            return {kBlack, WhiteOrGrey(!R.RunningStyle.empty() && R.TotalPoint != 0)};
        case GridColumn::Popularity:
            // User-odds mode colours the whole column pale yellow whatever the rank; otherwise a
            // rank of 0 is grey.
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
            // Cannot be nullopt, as only past columns reach this case.
            const std::size_t i = *PastIndex(column);
            // Surface 0 or a race that is not counted is grey; surfaces 1 and 2 are green and
            // cream; any other surface is white.
            if (R.PastSurface[i] == 0 || !R.PastCounted[i]) return {kBlack, kGrey};
            if (R.PastSurface[i] == 1) return {kBlack, kPaleGreen};
            if (R.PastSurface[i] == 2) return {kBlack, kPaleCream};
            return {kBlack, kWhite};
        }
    }
    return {};
}

CellColors CardCellPrintColors(const RaceAnalysis& race, int horse, GridColumn column, bool userOddsMode) {
    // Print follows the screen rules.
    return CardCellColors(race, horse, column, userOddsMode);
}

std::optional<HAlign> CardCellAlignment(bool headerRow) {
    if (headerRow) return HAlign::Center;
    return std::nullopt;
}

bool CardCellBorder(const RaceAnalysis& race, int horse, GridColumn column) {
    const std::optional<std::size_t> i = PastIndex(column);
    if (!i) return false;
    const TBachu* form = FormOf(race, horse);
    if (form == nullptr) return false;
    // True when RaceDates[i] is more than three calendar months after RaceDates[i + 1]: 10 January
    // plus three months is 10 April, so 20 April draws the line and 5 April does not.
    return AddMonths(form->RaceDates[*i + 1], 3) < form->RaceDates[*i];
}

std::string CardHeaderHint(GridColumn column) {
    // Hints exist exactly for the columns kSortKeys maps; the horse-name header sorts by weight.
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
    // Linear search over the eight rows.
    for (const SortKeyInfo& info : kSortKeys) {
        if (info.key == key) return info;
    }
    // Every enumerator has its row; a value cast from a bad code sorts like horse numbers.
    return kSortKeys[1];
}

std::optional<SortKey> SortKeyOfColumn(GridColumn column) {
    for (const SortKeyInfo& info : kSortKeys) {
        // Frame, Pattern and the past columns have no row and give nullopt.
        if (info.gridColumn == column) return info.key;
    }
    return std::nullopt;
}

std::optional<SortKey> SortKeyFromCode(int code) {
    for (const SortKeyInfo& info : kSortKeys) {
        // Stored codes are 0 and 2 … 8, so 1 or any other number gives nullopt.
        if (static_cast<int>(info.key) == code) return info.key;
    }
    return std::nullopt;
}

SortKey NextSortKey(SortKey current, GridColumn column) {
    const std::optional<SortKey> key = SortKeyOfColumn(column);
    // A click on a column that does not sort keeps the current key.
    if (!key) return current;
    // A second click on the same header goes back to horse-number order rather than reversing.
    return *key == current ? SortKey::HorseNumber : *key;
}

int AnchorHorseNumber(std::string_view anchor) {
    // The anchor is the HREF that RunnerCells set to the horse number.
    return StrToIntStrict(anchor);
}

}  // namespace lunavel
