#include "core/card/race_card.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/error.h"

namespace lunavel {
namespace {

using namespace std::chrono;

std::string Centred(const std::string& text) {
    return "<BR><P ALIGN=\"center\">" + text + "</P>";
}

// Columns and keys by the numbers of the grid's tables.
GridColumn Col(int column) {
    return static_cast<GridColumn>(column);
}
SortKey Key(int code) {
    return *SortKeyFromCode(code);
}

// Five runners as the race display writes them; row k carries horse k, frame k and name "Hk".
RaceGrid MakeGrid(int runners = 5) {
    RaceGrid grid;
    GridRow header;
    for (int c = 0; c < kGridColumns; ++c)
        header.cells[static_cast<std::size_t>(c)] = std::string(GridHeaders()[static_cast<std::size_t>(c)]);
    grid.rows.push_back(header);
    for (int k = 1; k <= runners; ++k) {
        GridRow row;
        row.cells[1] = Centred(std::to_string(k));
        row.cells[2] = Centred(std::to_string(k));
        row.cells[3] = "H" + std::to_string(k);
        row.horseNumber = k;
        row.frameNumber = k;
        row.typeImage = k;
        grid.rows.push_back(row);
    }
    return grid;
}

// Columns: 馬, 印 (mark order), 斤量, タイプ, 人気, 合計P, 勝利P, 回収P.
SortTable MakeTable() {
    SortTable table;
    std::array<std::string, kSortColumns> header;
    for (std::size_t c = 0; c < kSortColumns; ++c)
        header[c] = std::string(SortTableHeaders()[c]);
    table.rows.push_back(header);
    table.rows.push_back({"1", "99", "55.0", "1", "3", "9.0", "4.0", "5.0"});
    table.rows.push_back({"2", "2", "57.0", "3", "0", "12.5", "6.0", "6.5"});
    table.rows.push_back({"3", "99", "54.0", "0", "1", "9.0", "5.0", "4.0"});
    table.rows.push_back({"4", "1", "56.0", "2", "2", "10.0", "3.0", "7.0"});
    table.rows.push_back({"5", "99", "57.0", "-1", "0", "0.0", "0.0", "0.0"});
    return table;
}

// Horse numbers of the grid rows; also checks that each whole row moved with its number.
std::vector<int> GridOrder(const RaceGrid& grid) {
    std::vector<int> order;
    for (int row = 1; row < static_cast<int>(grid.rows.size()); ++row) {
        const int number = RowHorseNumber(grid, row);
        const GridRow& r = grid.rows[static_cast<std::size_t>(row)];
        EXPECT_EQ(r.cells[3], "H" + std::to_string(number));
        EXPECT_EQ(r.typeImage, number);
        order.push_back(number);
    }
    return order;
}

std::vector<int> TableOrder(const SortTable& table) {
    std::vector<int> order;
    for (std::size_t t = 1; t < table.rows.size(); ++t)
        order.push_back(std::stoi(table.rows[t][0]));
    return order;
}

TEST(RaceCardHeaders, Texts) {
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
    EXPECT_EQ(TotalPointText(11.0), red + "11.0</B></font>");
    EXPECT_EQ(TotalPointText(10.9), blue + "10.9</font>");
    EXPECT_EQ(TotalPointText(12.34), red + "12.3</B></font>");
    EXPECT_EQ(TotalPointText(0.0), blue + "0.0</font>");
    // The colour follows the shown text: what reads "11.0" is red.
    EXPECT_EQ(TotalPointText(10.96), red + "11.0</B></font>");
    EXPECT_EQ(TotalPointText(10.94), blue + "10.9</font>");
}

TEST(RowHorseNumber, TheRowsNumberNotItsText) {
    RaceGrid grid = MakeGrid(3);
    grid.rows[2].cells[2] = Centred("12");  // the text never decides
    EXPECT_EQ(RowHorseNumber(grid, 2), 2);
    EXPECT_EQ(RowHorseNumber(grid, 0), 0);  // header "馬"
    EXPECT_EQ(RowHorseNumber(grid, 3), 3);
    EXPECT_EQ(RowHorseNumber(grid, 4), 0);
    EXPECT_EQ(RowHorseNumber(grid, -1), 0);
    std::swap(grid.rows[1], grid.rows[3]);
    EXPECT_EQ(RowOfHorse(grid, 3), 1);
    EXPECT_EQ(RowOfHorse(grid, 1), 3);
    EXPECT_EQ(RowOfHorse(grid, 4), -1);
}

TEST(Grid1GetCellColor, FrameColours) {
    struct Case {
        int frame;
        std::optional<Rgb> font, background;
    };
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
    const std::vector<TBachu> forms(1);
    for (const Case& c : cases) {
        RaceGrid grid = MakeGrid(1);
        grid.rows[1].frameNumber = c.frame;
        const CellColors colours = Grid1GetCellColor(grid, forms, 0, false, 1, GridColumn::Frame);
        EXPECT_EQ(colours.font, c.font) << c.frame;
        EXPECT_EQ(colours.background, c.background) << c.frame;
    }
}

TEST(Grid1GetCellColor, NothingWithoutARunner) {
    RaceGrid grid = MakeGrid(5);
    grid.rows[3].horseNumber = 0;  // no runner
    grid.rows[4].horseNumber = 6;  // beyond the forms
    const std::vector<TBachu> forms(5);
    for (int column = 0; column < kGridColumns; ++column) {
        const std::pair<int, int> raceAndRow[] = {{0, 0}, {-1, 1}, {0, 3}, {0, 4}, {0, 9}};
        for (const auto& [race, row] : raceAndRow) {
            const CellColors colours = Grid1GetCellColor(grid, forms, race, true, row, Col(column));
            EXPECT_FALSE(colours.font || colours.background) << race << " " << row << " " << column;
        }
    }
    EXPECT_EQ(Grid1GetCellColor(grid, forms, 0, false, 1, GridColumn::Mark).background, 0xFFFFFF);
}

TEST(Grid1GetCellColor, GreyWhereValuesAreMissing) {
    const Rgb white = 0xFFFFFF, grey = 0xDDDDDD;
    std::vector<TBachu> forms(3);
    forms[0].TotalPoint = 9.0;  // no style: pattern and type grey although the total is set
    forms[0].WinPoint = 9.0;
    forms[1].RunningStyle = "先行";  // style but no points
    forms[1].Popularity = 4;
    forms[2].RunningStyle = "差し";
    forms[2].ReturnPoint = 6.5;
    forms[2].TotalPoint = 6.5;
    const RaceGrid grid = MakeGrid(3);
    struct Case {
        int row, column;
        Rgb background;
    };
    const Case cases[] = {
        {1, 0, white}, {1, 2, white}, {1, 3, white}, {1, 4, grey},  {1, 5, grey}, {1, 6, grey},
        {1, 7, white}, {1, 8, grey},  {1, 9, white}, {2, 4, white}, {2, 5, grey}, {2, 6, white},
        {2, 7, grey},  {2, 9, grey},  {3, 4, white}, {3, 5, white}, {3, 7, grey}, {3, 8, white},
    };
    for (const Case& c : cases) {
        const CellColors colours = Grid1GetCellColor(grid, forms, 2, false, c.row, Col(c.column));
        EXPECT_EQ(colours.font, Rgb{0x000000}) << c.row << " " << c.column;
        EXPECT_EQ(colours.background, c.background) << c.row << " " << c.column;
    }
    // Manual popularity: every 人気 cell pale yellow, rank set or not; the printed colours agree.
    for (int row = 1; row <= 3; ++row) {
        EXPECT_EQ(Grid1GetCellColor(grid, forms, 2, true, row, GridColumn::Popularity).background, 0xFFFFEE)
            << row;
        EXPECT_EQ(Grid1GetCellPrintColor(grid, forms, 2, true, row, GridColumn::Popularity).background,
                  0xFFFFEE)
            << row;
    }
}

TEST(Grid1GetCellColor, PastRaceSurfaces) {
    std::vector<TBachu> forms(2);
    forms[0].PastSurface = {1, 2, 3};
    forms[0].PastCounted = {true, true, false};  // hurdle race not counted
    forms[1].PastSurface = {0, 2, 3};
    forms[1].PastCounted = {true, false, true};
    const RaceGrid grid = MakeGrid(2);
    struct Case {
        int row, column;
        Rgb background;
    };
    const Case cases[] = {
        {1, 10, 0xEEFFEE}, {1, 11, 0xFFF9EE}, {1, 12, 0xDDDDDD},
        {2, 10, 0xDDDDDD}, {2, 11, 0xDDDDDD}, {2, 12, 0xFFFFFF},  // counted, other surface
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Grid1GetCellColor(grid, forms, 0, false, c.row, Col(c.column)).background, c.background)
            << c.row << " " << c.column;
        EXPECT_EQ(Grid1GetCellPrintColor(grid, forms, 0, false, c.row, Col(c.column)).background,
                  c.background)
            << c.row << " " << c.column;
    }
}

TEST(Grid1GetCellColor, FollowsTheHorseNumberNotTheRow) {
    std::vector<TBachu> forms(2);
    forms[1].RunningStyle = "逃げ";
    RaceGrid grid = MakeGrid(2);
    std::swap(grid.rows[1], grid.rows[2]);  // horse 2 now in row 1
    EXPECT_EQ(Grid1GetCellColor(grid, forms, 0, false, 1, GridColumn::Pattern).background, 0xFFFFFF);
    EXPECT_EQ(Grid1GetCellColor(grid, forms, 0, false, 2, GridColumn::Pattern).background, 0xDDDDDD);
    EXPECT_EQ(Grid1GetCellColor(grid, forms, 0, false, 1, GridColumn::Frame).background,
              0x000000);  // frame 2
}

system_clock::time_point Day(int y, unsigned m, unsigned d) {
    return sys_days{year{y} / month{m} / day{d}};
}

TEST(Grid1GetCellBorder, RestLineAfterMoreThanThreeMonths) {
    struct Case {
        system_clock::time_point later, earlier;
        bool line;
    };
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
    const RaceGrid grid = MakeGrid(1);
    for (int i = 0; i < 3; ++i) {
        for (const Case& c : cases) {
            std::vector<TBachu> forms(1);
            forms[0].RaceDates.fill(c.earlier);
            forms[0].RaceDates[static_cast<std::size_t>(i)] = c.later;
            for (std::size_t j = 0; j < static_cast<std::size_t>(i); ++j)
                forms[0].RaceDates[j] = c.later;
            for (int column = 0; column < kGridColumns; ++column) {
                const bool expected = column == 10 + i && c.line;
                EXPECT_EQ(Grid1GetCellBorder(grid, forms, 0, 1, Col(column)), expected)
                    << "i=" << i << " column=" << column << " line=" << c.line;
            }
            EXPECT_FALSE(Grid1GetCellBorder(grid, forms, 0, 0, Col(10 + i)));
            EXPECT_FALSE(Grid1GetCellBorder(grid, forms, -1, 1, Col(10 + i)));
        }
    }
}

TEST(Grid1GridHint, HeaderRowOnly) {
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
    for (int column = 0; column < kGridColumns; ++column) {
        EXPECT_EQ(Grid1GridHint(0, Col(column)), hints[static_cast<std::size_t>(column)]) << column;
        EXPECT_EQ(Grid1GridHint(1, Col(column)), "") << column;
    }
}

TEST(Grid1GetAlignment, HeaderCentred) {
    EXPECT_EQ(Grid1GetAlignment(0, GridColumn::HorseName), HAlign::Center);
    EXPECT_EQ(Grid1GetAlignment(1, GridColumn::HorseName), std::nullopt);
}

TEST(Grid1CanSort, EachHeaderSortsByItsKey) {
    struct Case {
        int column, key;
        bool ascending;
        std::vector<int> order;
    };
    const Case cases[] = {
        {0, 0, true, {4, 2, 1, 3, 5}},  {2, 2, true, {1, 2, 3, 4, 5}},  {3, 3, false, {2, 5, 4, 1, 3}},
        {5, 4, false, {2, 4, 1, 3, 5}}, {6, 5, true, {2, 5, 3, 4, 1}},  {7, 7, false, {2, 3, 1, 4, 5}},
        {8, 8, false, {4, 2, 1, 3, 5}}, {9, 6, false, {2, 4, 1, 3, 5}},
    };
    for (const Case& c : cases) {
        RaceGrid grid = MakeGrid();
        SortTable table = MakeTable();
        EXPECT_EQ(Grid1CanSort(grid, table, SortKey::HorseNumber, Col(c.column)), Key(c.key)) << c.column;
        EXPECT_EQ(grid.sortColumn, Col(c.column)) << c.column;
        EXPECT_EQ(grid.ascending, c.ascending) << c.column;
        EXPECT_EQ(table.ascending, c.ascending) << c.column;
        EXPECT_EQ(GridOrder(grid), c.order) << c.column;
        EXPECT_EQ(TableOrder(table), c.order) << c.column;
    }
}

TEST(Grid1CanSort, SecondClickReturnsToHorseNumberOrder) {
    RaceGrid grid = MakeGrid();
    SortTable table = MakeTable();
    SortKey key = Grid1CanSort(grid, table, SortKey::HorseNumber, GridColumn::TotalPoint);
    EXPECT_EQ(key, SortKey::TotalPoint);
    EXPECT_EQ(grid.sortColumn, GridColumn::TotalPoint);
    EXPECT_FALSE(grid.ascending);
    EXPECT_EQ(GridOrder(grid), (std::vector<int>{2, 4, 1, 3, 5}));

    key = Grid1CanSort(grid, table, key, GridColumn::TotalPoint);
    EXPECT_EQ(key, SortKey::HorseNumber);
    EXPECT_EQ(grid.sortColumn, GridColumn::HorseNumber);
    EXPECT_TRUE(grid.ascending);
    EXPECT_EQ(GridOrder(grid), (std::vector<int>{1, 2, 3, 4, 5}));

    key = Grid1CanSort(grid, table, Grid1CanSort(grid, table, key, GridColumn::Mark), GridColumn::Mark);
    EXPECT_EQ(key, SortKey::HorseNumber);
    EXPECT_EQ(grid.sortColumn, GridColumn::HorseNumber);
    EXPECT_EQ(GridOrder(grid), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(Grid1CanSort, TiesKeepThePreviousOrder) {
    // 印 after 人気: unmarked horses (99) stay in popularity order.
    RaceGrid grid = MakeGrid();
    SortTable table = MakeTable();
    SortKey key = Grid1CanSort(grid, table, SortKey::HorseNumber, GridColumn::Popularity);
    EXPECT_EQ(GridOrder(grid), (std::vector<int>{2, 5, 3, 4, 1}));  // popularity 0 first
    key = Grid1CanSort(grid, table, key, GridColumn::Mark);
    EXPECT_EQ(key, SortKey::Mark);
    EXPECT_EQ(GridOrder(grid), (std::vector<int>{4, 2, 5, 3, 1}));

    // 合計P after 勝利P: horses 1 and 3 tie at 9.0 and keep their 勝利P order (3 before 1).
    grid = MakeGrid();
    table = MakeTable();
    key = Grid1CanSort(grid, table, SortKey::HorseNumber, GridColumn::WinPoint);
    key = Grid1CanSort(grid, table, key, GridColumn::TotalPoint);
    EXPECT_EQ(key, SortKey::TotalPoint);
    EXPECT_EQ(GridOrder(grid), (std::vector<int>{2, 4, 3, 1, 5}));
    EXPECT_EQ(TableOrder(table), (std::vector<int>{2, 4, 3, 1, 5}));
}

TEST(Grid1CanSort, OtherHeadersChangeNothing) {
    RaceGrid grid = MakeGrid();
    SortTable table = MakeTable();
    const SortKey key = Grid1CanSort(grid, table, SortKey::HorseNumber, GridColumn::ReturnPoint);
    const std::vector<int> order = GridOrder(grid);
    for (int column : {1, 4, 10, 11, 12, 13, -1}) {
        EXPECT_EQ(Grid1CanSort(grid, table, key, Col(column)), key) << column;
        EXPECT_EQ(grid.sortColumn, GridColumn::ReturnPoint) << column;
        EXPECT_FALSE(grid.ascending) << column;
        EXPECT_EQ(GridOrder(grid), order) << column;
        EXPECT_EQ(TableOrder(table), order) << column;
    }
}

TEST(SortKeyFromCode, OnlyTheStoredCodes) {
    for (const int code : {0, 2, 3, 4, 5, 6, 7, 8})
        EXPECT_EQ(static_cast<int>(SortKeyFromCode(code).value()), code);
    for (const int code : {-1, 1, 9})
        EXPECT_FALSE(SortKeyFromCode(code)) << code;
}

TEST(ResortGrid, ShortTables) {
    RaceGrid grid = MakeGrid();
    SortTable table = MakeTable();
    // A table shorter than the grid and an empty grid must not move rows past either end.
    table.rows.resize(3);
    ResortGrid(grid, table, SortKey::TotalPoint, false);
    EXPECT_EQ(TableOrder(table), (std::vector<int>{2, 1}));
    EXPECT_EQ(GridOrder(grid), (std::vector<int>{2, 1, 3, 4, 5}));
    RaceGrid empty;
    ResortGrid(empty, table, SortKey::HorseNumber, true);
    EXPECT_TRUE(empty.rows.empty());
    EXPECT_EQ(TableOrder(table), (std::vector<int>{1, 2}));
}

// Rows are told apart by their numbers alone: two runners whose every cell reads the same.
TEST(ResortGrid, EveryKeyMovesRowsByTheirHorseNumbers) {
    for (int code = 0; code <= 8; ++code) {
        const std::optional<SortKey> key = SortKeyFromCode(code);
        if (!key) continue;
        const SortKeyInfo& info = SortKeyColumns(*key);
        RaceGrid grid = MakeGrid(2);
        grid.rows[2].cells = grid.rows[1].cells;
        SortTable table = MakeTable();
        table.rows.resize(3);
        // Horse 2 sorts first by every key but the horse number, which puts horse 1 first.
        const bool byNumber = *key == SortKey::HorseNumber;
        Key(table.rows[1], info.tableColumn) = byNumber ? "1" : info.ascending ? "5" : "3";
        Key(table.rows[2], info.tableColumn) = byNumber ? "2" : info.ascending ? "3" : "5";
        if (byNumber) {
            std::swap(grid.rows[1], grid.rows[2]);
            std::swap(table.rows[1], table.rows[2]);
        }
        ResortGrid(grid, table, *key, info.ascending);
        const std::vector<int> expected = byNumber ? std::vector<int>{1, 2} : std::vector<int>{2, 1};
        EXPECT_EQ(TableOrder(table), expected) << code;
        ASSERT_EQ(grid.rows.size(), 3u);
        EXPECT_EQ(grid.rows[1].horseNumber, expected[0]) << code;
        EXPECT_EQ(grid.rows[1].typeImage, expected[0]) << code;  // the whole row moved
        EXPECT_EQ(grid.rows[2].horseNumber, expected[1]) << code;
        EXPECT_EQ(grid.sortColumn, info.gridColumn) << code;
    }
}

TEST(ResortGrid, StableOnAFullField) {
    // Enough rows that an unstable sort would scramble the equal keys.
    constexpr int runners = 30;
    RaceGrid grid = MakeGrid(runners);
    SortTable table;
    table.rows.resize(runners + 1);
    std::vector<int> expected;
    for (int k = 1; k <= runners; ++k) {
        table.rows[static_cast<std::size_t>(k)][0] = std::to_string(k);
        table.rows[static_cast<std::size_t>(k)][5] = k % 3 == 0 ? "2.0" : "1.0";
        if (k % 3 == 0) expected.push_back(k);
    }
    for (int k = 1; k <= runners; ++k)
        if (k % 3 != 0) expected.push_back(k);
    ResortGrid(grid, table, SortKey::TotalPoint, false);
    EXPECT_EQ(TableOrder(table), expected);
    EXPECT_EQ(GridOrder(grid), expected);
}

TEST(AnchorHorseNumber, DecimalOrConversionError) {
    EXPECT_EQ(AnchorHorseNumber("12"), 12);
    EXPECT_EQ(AnchorHorseNumber("3"), 3);
    EXPECT_THROW(AnchorHorseNumber("x"), ConversionError);
    EXPECT_THROW(AnchorHorseNumber(""), ConversionError);
}

}  // namespace
}  // namespace lunavel
