/*
 * Checks the race card's presentation and sorting: header texts, HTML cell texts, screen and print
 * cell colours, the rest line between past races, header hints and the sort that header clicks
 * drive. MakeRace and MakeKeyedRace build a RaceAnalysis whose runners and RunnerForms are
 * parallel vectors, where horse k sits at index k - 1. Each test reads cells, colours or row
 * orders for a horse number through the functions under test. Click reproduces the grid's header
 * click. It takes the next key from the current one and re-sorts the existing order, so a click
 * sorts on top of the previous one and ties keep the earlier order.
 */
#include "core/card/race_card.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/error.h"
#include "core/text/strings.h"

namespace lunavel {
namespace {

using namespace std::chrono;

// Wraps text the way the tests expect a centred cell: a line break, then a centred paragraph.
std::string Centred(const std::string& text) {
    return "<BR><P ALIGN=\"center\">" + text + "</P>";
}

// Columns and keys by the numbers of the grid's tables.
GridColumn Col(int column) {
    // A bare cast with no range check, so tests can also pass numbers past the 13 grid columns (0
    // to 12), such as 13 and -1.
    return static_cast<GridColumn>(column);
}
SortKey Key(int code) {
    // Dereferences without checking, so only stored codes may be given; OnlyTheStoredCodes shows
    // that 1, -1 and 9 give no key.
    return *SortKeyFromCode(code);
}

// A race of `runners` runners as the analysis gives it: horse k in frame k, named "Hk", ranks taken.
RaceAnalysis MakeRace(int runners = 5) {
    RaceAnalysis race;
    race.raceIndex = 0;
    race.statsLoaded = true;
    race.popularity = PopularityOutcome::Ranked;
    // Both vectors are sized alike, so index k - 1 reaches the form and the analysis of the same
    // horse.
    race.RunnerForms.assign(static_cast<std::size_t>(runners), TBachu{});
    race.runners.assign(static_cast<std::size_t>(runners), RunnerAnalysis{});
    for (int k = 1; k <= runners; ++k) {
        RunnerAnalysis& runner = race.runners[static_cast<std::size_t>(k - 1)];
        runner.horse = k;
        runner.frame = k;
        runner.frameField = std::to_string(k);
        runner.name = "H" + std::to_string(k);
        // The name is kept in the analysis and in the form alike, so code reading either one sees
        // the same horse.
        race.RunnerForms[static_cast<std::size_t>(k - 1)].HorseName = runner.name;
    }
    return race;
}

// Five runners with these keys — 馬, 印 (mark order), 斤量, タイプ, 人気, 合計P, 勝利P, 回収P:
// 1: 99 55.0  M  3  9.0 4.0 5.0     2:  2 57.0 SS 0 12.5 6.0 6.5     3: 99 54.0 D 1 9.0 5.0 4.0
// 4:  1 56.0  S  2 10.0 3.0 7.0     5: 99 57.0 (逃げ, no type) 0 0.0 0.0 0.0
RaceAnalysis MakeKeyedRace() {
    RaceAnalysis race = MakeRace(5);
    struct Keys {
        int mark, weightTenths;
        const char* type;
        int popularity;
        double total, win, ret;
    };
    // Horse 5 has an empty type, which the sort table later shows as "-1" and TypeImage gives as
    // -1.
    const Keys keys[] = {{99, 550, "M", 3, 9.0, 4.0, 5.0},
                         {2, 570, "SS", 0, 12.5, 6.0, 6.5},
                         {99, 540, "D", 1, 9.0, 5.0, 4.0},
                         {1, 560, "S", 2, 10.0, 3.0, 7.0},
                         {99, 570, "", 0, 0.0, 0.0, 0.0}};
    for (std::size_t k = 0; k < 5; ++k) {
        race.runners[k].markOrder = keys[k].mark;
        // Weights are given in tenths, so 550 becomes 55.0 as a number, and "55.0" through
        // FormatPoint as text.
        race.runners[k].weight = keys[k].weightTenths / 10.0;
        TBachu& form = race.RunnerForms[k];
        form.Weight = FormatPoint(keys[k].weightTenths / 10.0);
        form.PointType = keys[k].type;
        form.RunningStyle = "逃げ";
        form.Popularity = keys[k].popularity;
        form.TotalPoint = keys[k].total;
        form.WinPoint = keys[k].win;
        form.ReturnPoint = keys[k].ret;
    }
    return race;
}

// A header click as the grid takes it: the next key, then the rows sorted by it from their order.
SortKey Click(std::vector<int>& order, const RaceAnalysis& race, SortKey current, GridColumn column) {
    // The key is always advanced, even for a column that does not sort; then the row order is left
    // unchanged.
    const SortKey next = NextSortKey(current, column);
    // Only columns that map to a sort key re-sort, and they start from the current order rather
    // than from horse order.
    if (SortKeyOfColumn(column)) SortCard(order, race, next);
    return next;
}

TEST(RaceCardHeaders, Texts) {
    // The grid has 13 headers and the sort table has 8, and the two lists are not in the same
    // order.
    const std::array<std::string_view, kGridColumns> grid{
        "印",    "枠",    "馬",    "馬　名", "展開パターン", "タイプ", "人気",
        "勝利P", "回収P", "合計P", "前走",   "2走前",        "3走前"};
    const std::array<std::string_view, kSortColumns> table{"馬",   "印",    "斤量",  "タイプ",
                                                           "人気", "合計P", "勝利P", "回収P"};
    EXPECT_EQ(GridHeaders(), grid);
    EXPECT_EQ(SortTableHeaders(), table);
}

TEST(CellTexts, StyleCellText) {
    struct Case {
        const char* style;
        const char* change;
        const char* text;
    };
    // The four known styles each get their own colour and are joined to the distance change by
    // "・". An empty change empties the cell whatever the style, and an unknown or empty style
    // leaves only the change text.
    const Case cases[] = {
        {"先行", "短縮", "<font color=\"#0066FF\">先行</font>・短縮"},
        {"逃げ", "同距離", "<font color=\"#FF3333\">逃げ</font>・同距離"},
        {"差し", "延長", "<font color=\"#FF6600\">差し</font>・延長"},
        {"追込", "別ﾄﾗｯｸ", "<font color=\"#339900\">追込</font>・別ﾄﾗｯｸ"},
        {"差し", "", ""},
        {"", "延長", "延長"},
        {"まくり", "短縮", "短縮"},
        {"", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StyleCellText(c.style, c.change), c.text) << c.style << " " << c.change;
}

TEST(CellTexts, TypeCellText) {
    struct Case {
        const char* type;
        const char* text;
    };
    // Known types become full-width, bold and centred, and an empty or unknown type gives empty
    // text.
    const Case cases[] = {
        {"SS", "<P ALIGN=\"center\"><font color=\"#009900\"><B>ＳＳ</B></P>"},
        {"S", "<P ALIGN=\"center\"><font color=\"#00CC00\"><B>Ｓ</B></P>"},
        {"M", "<P ALIGN=\"center\"><font color=\"#FF9900\"><B>Ｍ</B></P>"},
        {"D", "<P ALIGN=\"center\"><font color=\"#9966CC\"><B>Ｄ</B></P>"},
        {"", ""},
        {"X", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TypeCellText(c.type), c.text) << c.type;
}

TEST(CellTexts, TotalPointText) {
    const std::string red = "<font color=\"#FF0000\"><B>";
    const std::string blue = "<font color=\"#0033CC\">";
    // Totals shown as 11.0 or above are red and bold, totals below are blue, and one decimal is
    // shown, so 12.34 reads "12.3".
    EXPECT_EQ(TotalPointText(11.0), red + "11.0</B></font>");
    EXPECT_EQ(TotalPointText(10.9), blue + "10.9</font>");
    EXPECT_EQ(TotalPointText(12.34), red + "12.3</B></font>");
    EXPECT_EQ(TotalPointText(0.0), blue + "0.0</font>");
    // The colour follows the shown text: what reads "11.0" is red.
    EXPECT_EQ(TotalPointText(10.96), red + "11.0</B></font>");
    EXPECT_EQ(TotalPointText(10.94), blue + "10.9</font>");
}

TEST(RunnerCells, WhatTheAnalysisGives) {
    RaceAnalysis race = MakeKeyedRace();
    race.runners[0].name = "A&B<C>";
    // With sexCode "1" and ageField "04", the name cell is expected to start "牝4歳", with the
    // leading zero of the age dropped.
    race.runners[0].sexCode = "1";
    race.runners[0].ageField = "04";
    // Horse 4 gets markOrder 1, which shows as ◎. Horse 1 keeps 99 and its mark cell stays empty.
    race.runners[3].markOrder = 1;
    // The third argument is the rank shown in the 人気 cell: 3 gives "3位", and nullopt leaves the
    // cell empty, as horse 4 shows below.
    const CardCells cells = RunnerCells(race, 1, 3);
    EXPECT_EQ(cells[Index(GridColumn::Mark)], "");
    EXPECT_EQ(cells[Index(GridColumn::Frame)], Centred("1"));
    EXPECT_EQ(cells[Index(GridColumn::HorseNumber)], Centred("1"));
    // The name is text: escaped, whatever bytes the records hold.
    EXPECT_NE(cells[Index(GridColumn::HorseName)].find("<A HREF=\"1\">A&amp;B&lt;C&gt;</A>"),
              std::string::npos);
    EXPECT_TRUE(cells[Index(GridColumn::HorseName)].starts_with("牝4歳<BR>"));
    EXPECT_EQ(cells[Index(GridColumn::Popularity)], Centred("3位"));
    // The total of 9.0 is below 11.0, so it is blue, right-aligned and followed by a non-breaking
    // space.
    EXPECT_EQ(cells[Index(GridColumn::TotalPoint)],
              "<BR><P ALIGN=\"right\"><font color=\"#0033CC\">9.0</font>&nbsp;</P>");
    EXPECT_EQ(RunnerCells(race, 4, std::nullopt)[Index(GridColumn::Mark)], Centred("◎"));
    EXPECT_EQ(RunnerCells(race, 4, std::nullopt)[Index(GridColumn::Popularity)], "");
    // Horse 2 (type SS) gives image 3, and horse 5 (empty type) gives -1.
    EXPECT_EQ(TypeImage(race, 2), 3);
    EXPECT_EQ(TypeImage(race, 5), -1);

    // Without statistics the type and point cells stay empty; a horse of no runner has no cells.
    race.statsLoaded = false;
    const CardCells bare = RunnerCells(race, 2, std::nullopt);
    for (const GridColumn column :
         {GridColumn::Type, GridColumn::WinPoint, GridColumn::ReturnPoint, GridColumn::TotalPoint})
        EXPECT_EQ(bare[Index(column)], "") << static_cast<int>(column);
    EXPECT_EQ(TypeImage(race, 2), -1);
    // There are five runners, so horse 6 gets default-constructed cells even when a rank is
    // passed.
    EXPECT_EQ(RunnerCells(race, 6, 1), CardCells{});
}

TEST(SortTableRow, KeysAsTextAndUntouchedRanksEmpty) {
    RaceAnalysis race = MakeKeyedRace();
    // The eight keys come as text in SortTableHeaders order. Horse 2's type SS appears as "3", the
    // same number TypeImage gives it.
    EXPECT_EQ(SortTableRow(race, 2), (SortKeyTexts{"2", "2", "57.0", "3", "0", "12.5", "6.0", "6.5"}));
    EXPECT_EQ(SortTableRow(race, 5)[Index(SortColumn::Type)], "-1");
    // Manual ranks never saved for the race: its mark and rank keys were never written.
    race.popularity = PopularityOutcome::NotStored;
    EXPECT_EQ(SortTableRow(race, 1)[Index(SortColumn::Mark)], "");
    EXPECT_EQ(SortTableRow(race, 1)[Index(SortColumn::Popularity)], "");
    // An unwritten mark still sorts: its numeric value falls back to 0.0.
    EXPECT_EQ(SortValue(race, 1, SortColumn::Mark), 0.0);
}

TEST(CardCellColors, FrameColours) {
    struct Case {
        int frame;
        std::optional<Rgb> font, background;
    };
    // Frames 1 to 8 each have a fixed font and background pair. Any frame outside 1 to 8 gets no
    // colour at all, not even a default.
    const Case cases[] = {
        {1, 0x000000, 0xFFFFFF},
        {2, 0xFFFFFF, 0x000000},
        {3, 0xFFFFFF, 0xFF0000},
        {4, 0xFFFFFF, 0x0000FF},
        {5, 0x000000, 0xFFFF00},
        {6, 0xFFFFFF, 0x008000},
        {7, 0x000000, 0xFF9900},
        {8, 0x000000, 0xFF66FF},
        {9, {}, {}},
        {0, {}, {}},
        {-1, {}, {}},
    };
    for (const Case& c : cases) {
        RaceAnalysis race = MakeRace(1);
        race.runners[0].frame = c.frame;
        const CellColors colours = CardCellColors(race, 1, GridColumn::Frame, false);
        EXPECT_EQ(colours.font, c.font) << c.frame;
        EXPECT_EQ(colours.background, c.background) << c.frame;
    }
}

TEST(CardCellColors, NothingWithoutARunner) {
    const RaceAnalysis race = MakeRace(5);
    for (int column = 0; column < kGridColumns; ++column) {
        // Horse 0, horse 6 (past the five runners) and horse -1 get neither colour on any column,
        // including the header flag set to true.
        for (const int horse : {0, 6, -1}) {
            const CellColors colours = CardCellColors(race, horse, Col(column), true);
            EXPECT_FALSE(colours.font || colours.background) << horse << " " << column;
        }
    }
    // For a real runner, even the mark column gets an explicit white background.
    EXPECT_EQ(CardCellColors(race, 1, GridColumn::Mark, false).background, 0xFFFFFF);
}

TEST(CardCellColors, GreyWhereValuesAreMissing) {
    const Rgb white = 0xFFFFFF, grey = 0xDDDDDD;
    RaceAnalysis race = MakeRace(3);
    std::vector<TBachu>& forms = race.RunnerForms;
    forms[0].TotalPoint = 9.0;  // no style: pattern and type grey although the total is set
    forms[0].WinPoint = 9.0;
    forms[1].RunningStyle = "先行";  // style but no points
    forms[1].Popularity = 4;
    forms[2].RunningStyle = "差し";
    forms[2].ReturnPoint = 6.5;
    forms[2].TotalPoint = 6.5;
    struct Case {
        int horse, column;
        Rgb background;
    };
    // The columns run 4 展開パターン, 5 タイプ, 6 人気, 7 勝利P, 8 回収P, 9 合計P, and zero or missing values turn
    // grey. For example, horse 2 has popularity 4, so 6 is white, but zero win and total points
    // make 7 and 9 grey. In these cases, 5 is white only for horse 3, the one runner with both a
    // style and a nonzero total.
    const Case cases[] = {
        {1, 0, white}, {1, 2, white}, {1, 3, white}, {1, 4, grey},  {1, 5, grey}, {1, 6, grey},
        {1, 7, white}, {1, 8, grey},  {1, 9, white}, {2, 4, white}, {2, 5, grey}, {2, 6, white},
        {2, 7, grey},  {2, 9, grey},  {3, 4, white}, {3, 5, white}, {3, 7, grey}, {3, 8, white},
    };
    for (const Case& c : cases) {
        const CellColors colours = CardCellColors(race, c.horse, Col(c.column), false);
        EXPECT_EQ(colours.font, Rgb{0x000000}) << c.horse << " " << c.column;
        EXPECT_EQ(colours.background, c.background) << c.horse << " " << c.column;
    }
    // Manual popularity: every 人気 cell pale yellow, rank set or not; the printed colours agree.
    for (int horse = 1; horse <= 3; ++horse) {
        // The last argument set to true makes the 人気 cell pale yellow even for horse 1, whose
        // popularity is 0 and which is grey when the argument is false.
        EXPECT_EQ(CardCellColors(race, horse, GridColumn::Popularity, true).background, 0xFFFFEE) << horse;
        EXPECT_EQ(CardCellPrintColors(race, horse, GridColumn::Popularity, true).background, 0xFFFFEE)
            << horse;
    }
}

TEST(CardCellColors, PastRaceSurfaces) {
    RaceAnalysis race = MakeRace(2);
    // Columns 10 to 12 take their colour from that past race's surface code and counted flag. An
    // uncounted race is grey whatever its surface, and so is a counted surface 0. Counted surfaces
    // 1, 2 and 3 give the three other colours in the cases.
    race.RunnerForms[0].PastSurface = {1, 2, 3};
    race.RunnerForms[0].PastCounted = {true, true, false};  // hurdle race not counted
    race.RunnerForms[1].PastSurface = {0, 2, 3};
    race.RunnerForms[1].PastCounted = {true, false, true};
    struct Case {
        int horse, column;
        Rgb background;
    };
    const Case cases[] = {
        {1, 10, 0xEEFFEE}, {1, 11, 0xFFF9EE}, {1, 12, 0xDDDDDD},
        {2, 10, 0xDDDDDD}, {2, 11, 0xDDDDDD}, {2, 12, 0xFFFFFF},  // counted, other surface
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CardCellColors(race, c.horse, Col(c.column), false).background, c.background)
            << c.horse << " " << c.column;
        // Print colours are checked against the same table, so screen and print must agree for
        // past races.
        EXPECT_EQ(CardCellPrintColors(race, c.horse, Col(c.column), false).background, c.background)
            << c.horse << " " << c.column;
    }
}

// Builds midnight of a civil date through the chrono calendar types, with no time zone involved.
system_clock::time_point Day(int y, unsigned m, unsigned d) {
    return sys_days{year{y} / month{m} / day{d}};
}

TEST(CardCellBorder, RestLineAfterMoreThanThreeMonths) {
    struct Case {
        system_clock::time_point later, earlier;
        bool line;
    };
    // The line needs a gap of more than three calendar months, counted with month-end clipping.
    // For example, 31 Jan plus three months is 30 April, so 30 April draws no line and 1 May does.
    const Case cases[] = {
        {Day(2009, 6, 2), Day(2009, 3, 1), true},
        {Day(2009, 6, 1), Day(2009, 3, 1), false},    // exactly three months
        {Day(2009, 4, 30), Day(2009, 1, 31), false},  // 31 Jan + 3 months = 30 April
        {Day(2009, 5, 1), Day(2009, 1, 31), true},
        {Day(2009, 2, 28), Day(2008, 11, 30), false},  // across the year, clipped to 28 Feb
        {Day(2009, 3, 1), Day(2008, 11, 30), true},
        {Day(1970, 4, 2), system_clock::time_point{}, true},  // the epoch is a date like any other
        {Day(1970, 4, 1), system_clock::time_point{}, false},
        {Day(2009, 3, 1) + hours{10}, Day(2008, 12, 1) + hours{15}, false},  // clock times kept
    };
    // For a given i, RaceDates[0] to RaceDates[i] hold the later date and the rest hold the
    // earlier one. The gap therefore falls after entry i, and only column 10 + i may show the
    // line.
    for (int i = 0; i < 3; ++i) {
        for (const Case& c : cases) {
            RaceAnalysis race = MakeRace(1);
            TBachu& form = race.RunnerForms[0];
            form.RaceDates.fill(c.earlier);
            form.RaceDates[static_cast<std::size_t>(i)] = c.later;
            for (std::size_t j = 0; j < static_cast<std::size_t>(i); ++j)
                form.RaceDates[j] = c.later;
            for (int column = 0; column < kGridColumns; ++column) {
                const bool expected = column == 10 + i && c.line;
                EXPECT_EQ(CardCellBorder(race, 1, Col(column)), expected)
                    << "i=" << i << " column=" << column << " line=" << c.line;
            }
            // The race has one runner, so horse 0 and horse 2 never get the line.
            EXPECT_FALSE(CardCellBorder(race, 0, Col(10 + i)));
            EXPECT_FALSE(CardCellBorder(race, 2, Col(10 + i)));
        }
    }
}

TEST(CardHeaderHint, SortingColumnsOnly) {
    // Hints follow grid order, and an empty hint marks a column that has no sort key.
    const std::array<std::string_view, kGridColumns> hints{"印でソート",
                                                           "",
                                                           "馬番でソート",
                                                           "斤量でソート",
                                                           "",
                                                           "タイプでソート",
                                                           "人気でソート",
                                                           "勝利ポイントでソート",
                                                           "回収ポイントでソート",
                                                           "合計ポイントでソート",
                                                           "",
                                                           "",
                                                           ""};
    for (int column = 0; column < kGridColumns; ++column)
        EXPECT_EQ(CardHeaderHint(Col(column)), hints[static_cast<std::size_t>(column)]) << column;
}

TEST(CardCellAlignment, HeaderCentred) {
    EXPECT_EQ(CardCellAlignment(true), HAlign::Center);
    EXPECT_EQ(CardCellAlignment(false), std::nullopt);
}

TEST(SortCard, EachHeaderSortsByItsKey) {
    struct Case {
        int column, key;
        bool ascending;
        std::vector<int> order;
    };
    // Each case holds the grid column clicked, the stored key code, the direction and the order.
    // Key codes differ from column numbers, for example column 9 gives key 6. As a trace, column 9
    // sorts totals 9, 12.5, 9, 10, 0 in descending order to 2, 4, 1, 3, 5, and the tied horses 1
    // and 3 keep horse order.
    const Case cases[] = {
        {0, 0, true, {4, 2, 1, 3, 5}},  {2, 2, true, {1, 2, 3, 4, 5}},  {3, 3, false, {2, 5, 4, 1, 3}},
        {5, 4, false, {2, 4, 1, 3, 5}}, {6, 5, true, {2, 5, 3, 4, 1}},  {7, 7, false, {2, 3, 1, 4, 5}},
        {8, 8, false, {4, 2, 1, 3, 5}}, {9, 6, false, {2, 4, 1, 3, 5}},
    };
    const RaceAnalysis race = MakeKeyedRace();
    for (const Case& c : cases) {
        std::vector<int> order = HorseOrder(race);
        // Every click starts from HorseNumber, so one click gives that column's own key.
        const SortKey key = Click(order, race, SortKey::HorseNumber, Col(c.column));
        EXPECT_EQ(key, Key(c.key)) << c.column;
        EXPECT_EQ(SortKeyColumns(key).gridColumn, Col(c.column)) << c.column;
        EXPECT_EQ(SortKeyColumns(key).ascending, c.ascending) << c.column;
        EXPECT_EQ(order, c.order) << c.column;
    }
}

TEST(SortCard, SecondClickReturnsToHorseNumberOrder) {
    const RaceAnalysis race = MakeKeyedRace();
    std::vector<int> order = HorseOrder(race);
    SortKey key = Click(order, race, SortKey::HorseNumber, GridColumn::TotalPoint);
    EXPECT_EQ(key, SortKey::TotalPoint);
    EXPECT_EQ(order, (std::vector<int>{2, 4, 1, 3, 5}));

    // A second click on the same column goes back to the ascending horse-number key and order.
    key = Click(order, race, key, GridColumn::TotalPoint);
    EXPECT_EQ(key, SortKey::HorseNumber);
    EXPECT_EQ(SortKeyColumns(key).gridColumn, GridColumn::HorseNumber);
    EXPECT_TRUE(SortKeyColumns(key).ascending);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));

    // The inner click selects Mark and the outer click undoes it, which leaves the horse-number
    // order.
    key = Click(order, race, Click(order, race, key, GridColumn::Mark), GridColumn::Mark);
    EXPECT_EQ(key, SortKey::HorseNumber);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(SortCard, TiesKeepThePreviousOrder) {
    // 印 after 人気: unmarked horses (99) stay in popularity order.
    const RaceAnalysis race = MakeKeyedRace();
    std::vector<int> order = HorseOrder(race);
    SortKey key = Click(order, race, SortKey::HorseNumber, GridColumn::Popularity);
    EXPECT_EQ(order, (std::vector<int>{2, 5, 3, 4, 1}));  // popularity 0 first
    key = Click(order, race, key, GridColumn::Mark);
    EXPECT_EQ(key, SortKey::Mark);
    // Starting from 2, 5, 3, 4, 1, the mark order puts horse 4 (mark 1) and horse 2 (mark 2)
    // first. Horses 5, 3 and 1 all have mark 99 and keep their popularity order.
    EXPECT_EQ(order, (std::vector<int>{4, 2, 5, 3, 1}));

    // 合計P after 勝利P: horses 1 and 3 tie at 9.0 and keep their 勝利P order (3 before 1).
    order = HorseOrder(race);
    key = Click(order, race, SortKey::HorseNumber, GridColumn::WinPoint);
    key = Click(order, race, key, GridColumn::TotalPoint);
    EXPECT_EQ(key, SortKey::TotalPoint);
    // Win points 4, 6, 5, 3, 0 sort descending to 2, 3, 1, 4, 5. The total then puts horse 2
    // (12.5) and horse 4 (10.0) first, and 3 and 1 stay in that order at 9.0.
    EXPECT_EQ(order, (std::vector<int>{2, 4, 3, 1, 5}));
}

TEST(SortCard, PointsCompareAtTheirShownValue) {
    // 9.04 and 9.0 both read "9.0": they tie and keep their order, as the shown numbers do.
    RaceAnalysis race = MakeKeyedRace();
    race.RunnerForms[2].TotalPoint = 9.04;
    std::vector<int> order = HorseOrder(race);
    SortCard(order, race, SortKey::TotalPoint);
    EXPECT_EQ(order, (std::vector<int>{2, 4, 1, 3, 5}));
    race.RunnerForms[2].TotalPoint = 9.06;  // reads "9.1"
    order = HorseOrder(race);
    SortCard(order, race, SortKey::TotalPoint);
    // The total of 9.06 outranks horse 1's 9.0, so horse 3 now comes before horse 1.
    EXPECT_EQ(order, (std::vector<int>{2, 4, 3, 1, 5}));
}

TEST(SortCard, OtherHeadersChangeNothing) {
    const RaceAnalysis race = MakeKeyedRace();
    std::vector<int> order = HorseOrder(race);
    const SortKey key = Click(order, race, SortKey::HorseNumber, GridColumn::ReturnPoint);
    const std::vector<int> sorted = order;
    // Columns 1, 4 and 10 to 12 have no sort key, and 13 and -1 lie outside the grid. Each of them
    // returns the current key unchanged.
    for (int column : {1, 4, 10, 11, 12, 13, -1}) {
        EXPECT_EQ(Click(order, race, key, Col(column)), key) << column;
        EXPECT_EQ(order, sorted) << column;
    }
}

TEST(SortCard, StableOnAFullField) {
    // Enough rows that an unstable sort would scramble the equal keys.
    constexpr int runners = 30;
    RaceAnalysis race = MakeRace(runners);
    std::vector<int> expected;
    for (int k = 1; k <= runners; ++k) {
        // Every third horse scores 2.0 and the rest 1.0. The expected order is the multiples of
        // three ascending, then the others ascending, which only a stable sort keeps.
        race.RunnerForms[static_cast<std::size_t>(k - 1)].TotalPoint = k % 3 == 0 ? 2.0 : 1.0;
        if (k % 3 == 0) expected.push_back(k);
    }
    for (int k = 1; k <= runners; ++k)
        if (k % 3 != 0) expected.push_back(k);
    std::vector<int> order = HorseOrder(race);
    SortCard(order, race, SortKey::TotalPoint);
    EXPECT_EQ(order, expected);
}

TEST(SortKeyFromCode, OnlyTheStoredCodes) {
    // Codes 0 and 2 to 8 round-trip to the same number, and 1 is not a key code.
    for (const int code : {0, 2, 3, 4, 5, 6, 7, 8})
        EXPECT_EQ(static_cast<int>(SortKeyFromCode(code).value()), code);
    for (const int code : {-1, 1, 9})
        EXPECT_FALSE(SortKeyFromCode(code)) << code;
}

TEST(AnchorHorseNumber, DecimalOrConversionError) {
    // These are the numbers the name link carries in its HREF, as in RunnerCells' "<A
    // HREF=\"1\">". Empty or non-decimal text throws ConversionError.
    EXPECT_EQ(AnchorHorseNumber("12"), 12);
    EXPECT_EQ(AnchorHorseNumber("3"), 3);
    EXPECT_THROW(AnchorHorseNumber("x"), ConversionError);
    EXPECT_THROW(AnchorHorseNumber(""), ConversionError);
}

}  // namespace
}  // namespace lunavel
