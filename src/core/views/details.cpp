/*
 * Turns one runner's fixed-width CP932 horse line into the texts of the horse details window.
 * HorseDetails is built once with its 39 keyed labels and five row headers. FillHorseDetails then
 * clears the race cells, sets the labels one by one through Text(key) and by index, and hands each
 * recorded past race to FillPastRow. FillPastRow formats the 16 race cells from a PastBlock and
 * classifies the row through PastRowKindOf. The window reads the result and uses PastRowColor and
 * PastCellAlignment to show it.
 */
#include "core/views/details.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/analysis/past_block.h"
#include "core/data/fields.h"
#include "core/data/layout.h"
#include "core/error.h"
#include "core/text/codes.h"
#include "core/text/cp932.h"
#include "core/text/strings.h"

namespace lunavel {

namespace {

namespace P = layout::Past;
namespace U = layout::Uma;

// Starting text of every record label; a fill overwrites all 26 of them (career plus the 25 stat
// groups).
constexpr std::string_view kEmptyRecord = "  0  0  0  0";
// Index of the turf record in HorseDetails::labels: after the 13 plain labels and the career.
constexpr std::size_t kFirstGroupLabel = 14;

// Bytes [pos, pos + len) of a raw field, shorter or empty past its end, decoded.
std::string Part(std::string_view raw, std::size_t pos, std::size_t len) {
    // A start past the field's end gives an empty text, and substr clips the length, so a short
    // field yields a shorter text instead of throwing.
    if (pos >= raw.size()) return {};
    return DecodeCp932(raw.substr(pos, len));
}

// Yen as the label shows it: units of 10,000 yen, truncated; "0万円" below that.
std::string ManYenText(std::int64_t yen) {
    // Drops the last four digits: 123456789 yen gives "12345万円", while 9999 yen has four digits
    // and gives "0万円".
    const std::string digits = std::to_string(yen);
    if (digits.size() <= 4) return "0万円";
    return digits.substr(0, digits.size() - 4) + "万円";
}

// Count j (0 … 3) of StatBlock group g; 0 when not a number.
int StatCount(std::string_view line, int group, int j) {
    return StrToIntDef0(FieldText(line, U::StatCount(group, j)));
}

// The four counts of one or two groups (-1: none), added count by count.
std::array<int, 4> StatGroups(std::string_view line, const std::array<int, 2>& groups) {
    std::array<int, 4> counts{};
    // A group of -1 skips the inner loop, so it adds nothing to the sums.
    for (const int g : groups)
        for (int j = 0; g >= 0 && j < 4; ++j)
            counts[static_cast<std::size_t>(j)] += StatCount(line, g, j);
    return counts;
}

// A number padded on the left to two characters with its unit; " 0" and its unit give "".
std::string CountCell(int value, std::string_view unit) {
    // Zero yields an empty cell, so a blank count shows nothing instead of " 0" and its unit.
    if (value == 0) return {};
    return PadLeft(std::to_string(value), 2) + std::string(unit);
}

std::string PopularityCell(int value) {
    // Popularity values 34 and 35 are checked before count formatting, so they never show as "34人"
    // or "35人".
    if (value == 34) return "取消";
    if (value == 35) return "除外";
    return CountCell(value, "人");
}

std::string FinishCell(int value) {
    // When AccidentText has a text for the value, that text replaces the padded finish.
    if (const char* accident = AccidentText(value)) return accident;
    return CountCell(value, "着");
}

// "34.5" from three digits of a time field, or nothing when they are blank.
std::string TenthsOrNothing(std::string_view raw) {
    // Digits "345" give "34.5"; three blank bytes give "  . ", which is turned into an empty text.
    const std::string text = Part(raw, 0, 2) + "." + Part(raw, 2, 1);
    return text == "  . " ? "" : text;
}

void FillPastRow(PastRow& row, const PastBlock& block) {
    auto& c = row.cells;
    const std::string course = CourseName(block.CourseCode());
    const std::string_view date = block.Raw(P::Date);
    // The course name followed by bytes 2-3, 4-5 and 6-7 of the date field, joined by slashes.
    c[1] = course + Part(date, 2, 2) + "/" + Part(date, 4, 2) + "/" + Part(date, 6, 2);
    c[2] = std::string(TrimBlanks(block.Text(P::RaceName)));
    c[3] = PastConditionText(block.Text(P::ConditionCode), block.Text(P::GradeCode));
    // The condition text "0万" is shown as an empty cell.
    if (c[3] == "0万") c[3].clear();
    c[4] = block.Surface() + block.Text(P::Distance) + "M" +
           TrackConditionText(block.Text(P::TrackConditionCode));
    const std::string_view time = block.Raw(P::Time);
    // Time digits "1345" give "1.34.5"; an all-blank field gives " .  . ", which is cleared below.
    c[5] = Part(time, 0, 1) + "." + Part(time, 1, 2) + "." + Part(time, 3, 1);
    if (c[5] == " .  . ") c[5].clear();
    // Must come after cells 1, 4 and 5 are set, because the kind is read from those three texts.
    row.kind = PastRowKindOf(c[1], c[5], c[4]);
    c[6] = CountCell(block.Number(P::RunnerCount), "頭");
    c[7] = PopularityCell(block.Number(P::Popularity));
    c[8] = FinishCell(block.Finish());
    c[9] = std::string(TrimBlanks(block.Text(P::JockeyName)));
    const std::string_view weight = block.Raw(P::WeightCarried);
    // Weight digits "560" give "56.0" after any handicap mark; blanks with no mark give "  . ",
    // which is cleared.
    c[10] = HandicapMark(block.Text(P::WeightRuleCode)) + Part(weight, 0, 2) + "." + Part(weight, 2, 1);
    if (c[10] == "  . ") c[10].clear();
    const std::string first = TenthsOrNothing(block.Raw(P::FirstTime));
    // The dash is written only when the first-half time is present, so a row with only the last
    // time shows the pace text followed by that time.
    c[11] = PaceText(block.Text(P::PaceCode)) + (first.empty() ? "" : first + "-") +
            TenthsOrNothing(block.Raw(P::LastTime));
    c[12] = PassingText(block.Text(P::Corner1), false, false) +
            PassingText(block.Text(P::Corner2), false, false) +
            PassingText(block.Text(P::Corner3), false, false) +
            PassingText(block.Text(P::Corner4), true, false) + LaneText(block.Text(P::LaneCode));
    c[13] = block.Text(P::BodyWeight) + "k";
    // A blank three-byte body weight leaves only "   k", which is cleared.
    if (c[13] == "   k") c[13].clear();
    c[14] = CountCell(block.Number(P::HorseNumber), "番");
    // Only a row with a race time gets a margin. A margin of 5 gives 0.5 seconds, and the winner
    // shows -0.5.
    if (!c[5].empty()) {
        int margin = block.Number(P::Margin);
        // A raw margin of 998 is shown as a margin of 0.
        if (margin == 998) margin = 0;
        const double seconds = margin / 10.0;
        // A winner's margin is its lead over the second, shown as a negative time.
        c[15] = FormatPoint(c[8] == " 1着" ? -seconds : seconds);
    }
    c[16] = std::string(TrimBlanks(block.Text(P::OtherHorse)));
}

}  // namespace

// Builds the labels in a fixed order: 13 plain labels, then 10 records, then 8 turf and 8 dirt
// distances. The fill writes the group records by index from kFirstGroupLabel, so it depends on
// this order.
HorseDetails::HorseDetails() {
    // Readable keys, and the names the text output and the window's labels have always had.
    static constexpr std::pair<std::string_view, std::string_view> kPlain[] = {
        {"profile", "lblSeinen"},
        {"horseMark", "lblUmakigou"},
        {"birthPlace", "lblSanti"},
        {"breeder", "lblSeisansya"},
        {"owner", "lblBanusi"},
        {"trainer", "lblChokyosi"},
        {"totalPrizeManYen", "lblSouSyokin"},
        {"mainPrizeManYen", "lblHonSyokin"},
        {"sire", "lblTiti"},
        {"dam", "lblHaha"},
        {"damSire", "lblHahaTiti"},
        {"damDam", "lblHahaHaha"},
        {"topTwoStyles", "lblKyakusitu"}};
    static constexpr std::string_view kRecords[] = {"career",    "turf",      "dirt",     "turfHeavy",
                                                    "dirtHeavy", "turfRight", "turfLeft", "dirtRight",
                                                    "dirtLeft",  "straight"};
    static constexpr std::string_view kDistances[] = {"1000", "1200", "1400", "1600",
                                                      "1800", "2000", "2200", "2400"};
    for (const auto& [key, name] : kPlain)
        labels.push_back({std::string(key), std::string(name), {}});
    // The ten records get the names lbl1 … lbl10 in kRecords order; career is lbl1.
    for (int i = 1; i <= 10; ++i) {
        labels.push_back(
            {std::string(kRecords[i - 1]), "lbl" + std::to_string(i), std::string(kEmptyRecord)});
    }
    for (const std::string_view surface : {std::string_view("turf"), std::string_view("dirt")}) {
        // Turf distances keep the plain name (lbl1000), and dirt distances add "d" (lbl1000d).
        const std::string_view suffix = surface == "turf" ? "" : "d";
        for (const std::string_view d : kDistances) {
            labels.push_back({std::string(surface) + std::string(d),
                              "lbl" + std::string(d) + std::string(suffix), std::string(kEmptyRecord)});
        }
    }
    // Row 0 is headed "5走前" and row 4 "1走前"; a fill never changes cells[0].
    for (int r = 0; r < kPastRows; ++r)
        rows[static_cast<std::size_t>(r)].cells[0] = std::to_string(kPastRows - r) + "走前";
}

// Linear search; the first label with the key wins.
const std::string& HorseDetails::Text(std::string_view key) const {
    for (const Label& label : labels)
        if (label.key == key) return label.text;
    throw std::out_of_range("no label " + std::string(key));
}

std::string& HorseDetails::Text(std::string_view key) {
    for (Label& label : labels)
        if (label.key == key) return label.text;
    throw std::out_of_range("no label " + std::string(key));
}

std::string StatRecordText(const std::array<int, 4>& counts) {
    std::string text;
    for (const int count : counts)
        text += PadLeft(std::to_string(count), 3);
    return text;
}

bool IsJraCourse(std::string_view name) {
    static constexpr std::string_view kJra[] = {"札幌", "函館", "福島", "新潟", "東京",
                                                "中山", "中京", "京都", "阪神", "小倉"};
    return std::find(std::begin(kJra), std::end(kJra), name) != std::end(kJra);
}

PastRowKind PastRowKindOf(std::string_view dateCell, std::string_view timeCell,
                          std::string_view distanceCell) {
    std::string head;
    // Course names are two characters, so only the first two UTF-8 characters of the date cell are
    // compared; an empty cell counts as a local course.
    const std::vector<std::string_view> chars = Utf8Characters(dateCell);
    for (std::size_t i = 0; i < chars.size() && i < 2; ++i)
        head += chars[i];
    // The checks run in order, so a local-course row with no time or a hurdle distance is still
    // LocalCourse.
    if (!IsJraCourse(head)) return PastRowKind::LocalCourse;
    if (timeCell.empty()) return PastRowKind::NoTime;
    if (distanceCell.starts_with("障")) return PastRowKind::Hurdle;
    return PastRowKind::Normal;
}

// Normal and Hurdle rows both fall to the default and get an empty colour.
std::string_view PastRowColor(PastRowKind kind) {
    switch (kind) {
        case PastRowKind::LocalCourse:
            return "#800000";
        case PastRowKind::NoTime:
            return "#808080";
        default:
            return {};
    }
}

CellAlignment PastCellAlignment(int row, int column) {
    if (row == 0 || column == 0) return CellAlignment::Center;
    if ((column >= 5 && column <= 8) || (column >= 10 && column <= 15)) return CellAlignment::Right;
    return CellAlignment::Left;
}

void FillHorseDetails(HorseDetails& details, std::string_view umaLine, std::string_view runnerProfile) {
    // Every race cell is cleared first, so a past race skipped below shows as an empty row; the
    // row headers in cells[0] stay.
    for (PastRow& row : details.rows) {
        std::fill(row.cells.begin() + 1, row.cells.end(), std::string());
        row.kind = PastRowKind::Normal;
    }
    const auto name = [umaLine](Field f) { return FieldName(umaLine, f); };
    details.Text("profile") = std::string(runnerProfile);
    details.Text("horseMark") = HorseMarkText(FieldText(umaLine, U::HorseMarkCode));
    details.Text("birthPlace") = BirthplaceText(FieldText(umaLine, U::BirthplaceCode));
    details.Text("breeder") = name(U::BreederName);
    details.Text("owner") = name(U::OwnerName);
    details.Text("trainer") =
        name(U::TrainerName) + AffiliationText(FieldText(umaLine, U::TrainerAffiliationCode));
    // The two total-prize fields are added before conversion to 万円; a non-numeric field throws
    // here.
    details.Text("totalPrizeManYen") = ManYenText(StrToInt64Strict(FieldText(umaLine, U::TotalPrizeA)) +
                                                  StrToInt64Strict(FieldText(umaLine, U::TotalPrizeB)));
    details.Text("mainPrizeManYen") = ManYenText(StrToInt64Strict(FieldText(umaLine, U::MainPrize)));
    details.Text("sire") = name(U::SireName);
    details.Text("dam") = name(U::DamName);
    details.Text("damSire") = name(U::DamSireName);
    details.Text("damDam") = name(U::DamDamName);
    // Group 1 of the record block: the running styles of the horse's top-two finishes, read strictly.
    std::string styles;
    static constexpr std::string_view kStyleMarks[] = {"逃", " 先", " 差", " 追"};
    // Builds e.g. "逃3 先1 差0 追0"; each count is read strictly, so a blank field throws.
    for (int j = 0; j < 4; ++j) {
        styles += std::string(kStyleMarks[j]) +
                  std::to_string(StrToIntStrict(FieldText(umaLine, U::StatCount(1, j))));
    }
    details.Text("topTwoStyles") = styles;

    details.Text("career") = StatRecordText(
        {StrToIntDef0(FieldText(umaLine, U::CareerFirst)), StrToIntDef0(FieldText(umaLine, U::CareerSecond)),
         StrToIntDef0(FieldText(umaLine, U::CareerThird)), StrToIntDef0(FieldText(umaLine, U::CareerOther))});
    // 全芝, 全ダート, 芝重, ダート重, then by surface and direction, then 直線;
    // then turf by distance (groups 20 … 27) and dirt by distance (28 … 35). A second group of -1: none.
    std::vector<std::array<int, 2>> groups = {{2, 3},  {4, 5},  {10, 11}, {14, 15}, {2, -1},
                                              {3, -1}, {4, -1}, {5, -1},  {6, -1}};
    for (int g = 20; g <= 35; ++g)
        groups.push_back({g, -1});
    // Group records fill labels 14 … 38 in the order of `groups`: turf, dirt, the heavy and
    // direction records, straight, then the 16 distance labels.
    std::size_t index = kFirstGroupLabel;
    for (const auto& pair : groups)
        details.labels[index++].text = StatRecordText(StatGroups(umaLine, pair));

    // Past race 1 is the most recent and goes to rows[4] ("1走前"); race 5 goes to rows[0].
    for (int p = 1; p <= U::PastRaceCount; ++p) {
        const PastBlock block(umaLine, p);
        // A course shown as "----" leaves that row as cleared above.
        if (CourseName(block.CourseCode()) == "----") continue;
        FillPastRow(details.rows[static_cast<std::size_t>(kPastRows - p)], block);
    }
}

std::string RunnerProfileText(const RunnerAnalysis& runner) {
    return PadRight(SexText(runner.sexCode) + NumberText(runner.ageField), 6) +
           PadRight(CoatColorText(runner.coatColorCode), 6);
}

void FillHorseDetails(HorseDetails& details, const RaceAnalysis& race, int horse) {
    // at() throws for a horse number outside 1 … runner count before anything in `details`
    // changes.
    const RunnerAnalysis& runner = race.runners.at(static_cast<std::size_t>(horse - 1));
    FillHorseDetails(details, runner.horseLine, RunnerProfileText(runner));
}

}  // namespace lunavel
