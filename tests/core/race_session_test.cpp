#include "core/card/race_session.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/betting/manual_popularity.h"
#include "core/data/layout.h"
#include "core/error.h"
#include "core/fileio.h"
#include "core/text/cp932.h"
#include "core/text/html_text.h"
#include "core/text/strings.h"
#include "test_support.h"

namespace lunavel {
namespace {

namespace fs = std::filesystem;

// Race indexes of the bundled sample day.
constexpr int kTokyo1 = 0;
constexpr int kHurdle = 3;    // 東京4R
constexpr int kNewcomer = 4;  // 東京5R 新馬
constexpr int kTokyo11 = 10;  // G1, 18 runners
constexpr int kHanshin5 = 16;
constexpr int kNoStats = 22;  // 阪神11R 芝3000

class CountingObserver : public RaceObserver {
public:
    void BeginGridUpdate() override { ++begins; }
    void EndGridUpdate() override { ++ends; }
    void ShowMessage(const std::string& message) override { messages.push_back(message); }
    int begins = 0;
    int ends = 0;
    std::vector<std::string> messages;
};

class RaceSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureUtf8Locale();
        session_.SetObserver(&observer_);
        const ImportResult result = session_.ImportArchive(fs::path(LUNAVEL_SAMPLE_DIR) / "hb090607.lzh");
        ASSERT_TRUE(result.loaded) << result.message;
    }

    int Rows() const { return static_cast<int>(session_.Grid1.rows.size()); }
    const std::string& Cell(int row, int column) const {
        return session_.Grid1.rows[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)];
    }
    std::vector<int> HorseOrder() const {
        std::vector<int> order;
        for (int row = 1; row < Rows(); ++row)
            order.push_back(RowHorseNumber(session_.Grid1, row));
        return order;
    }
    int RowOfHorse(int horse) const { return lunavel::RowOfHorse(session_.Grid1, horse); }
    // Enters ranks 1..n (or the given ranks) in the 人気 column, horse by horse.
    void EnterRanks(const std::vector<int>& ranks, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            session_.ChoosePopularity(RowOfHorse(static_cast<int>(i) + 1), std::to_string(ranks[i]) + "位");
        }
    }

    test::TempDir home_;
    RaceSession session_{home_.path()};
    CountingObserver observer_;
};

TEST_F(RaceSessionTest, ShowsTheFirstRaceOnImport) {
    EXPECT_EQ(session_.Day.CurrentRace, 0);
    EXPECT_TRUE(session_.Grid1.visible);
    ASSERT_EQ(Rows(), 17);
    EXPECT_EQ(Cell(0, 3), "馬　名");
    EXPECT_EQ(Cell(1, 2), "<BR><P ALIGN=\"center\">1</P>");
    EXPECT_EQ(Cell(16, 2), "<BR><P ALIGN=\"center\">16</P>");
    EXPECT_NE(Cell(1, 3).find("<A HREF=\"1\">"), std::string::npos);
    EXPECT_EQ(session_.lblTitle1, session_.Day.Races[0].RaceTitle1);
    EXPECT_EQ(session_.lblNige, "逃げ頭数⇒" + std::to_string(session_.NigeCount) + "頭");
    EXPECT_TRUE(session_.StatsLoaded);
    EXPECT_NE(session_.MarkedHorses[0], 0);
    // Every marked row shows its mark, and the hidden table holds its order.
    const int first = RowOfHorse(session_.MarkedHorses[0]);
    EXPECT_EQ(Cell(first, 0), "<BR><P ALIGN=\"center\">◎</P>");
    EXPECT_EQ(session_.grdKurai.rows[static_cast<std::size_t>(first)][1], "1");
    EXPECT_EQ(session_.grdKurai.rows[1][0], "1");
    EXPECT_EQ(observer_.begins, observer_.ends);
    EXPECT_EQ(session_.Tickets.QuinellaTickets.size(), 9u);
    EXPECT_TRUE(session_.Panel.pictureVisible[0]);
}

TEST_F(RaceSessionTest, RacesWithoutPointsOrMarks) {
    struct Case {
        const char* name;
        int race;
        bool points;
    };
    const Case cases[] = {{"no statistics file", kNoStats, false},
                          {"hurdle race", kHurdle, false},
                          {"新馬 race (no runner has a past race)", kNewcomer, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session_.BetWindowShown = true;
        session_.ShowRace(c.race);
        EXPECT_EQ(session_.MarkedHorses, MarkedHorseList{});
        EXPECT_EQ(session_.BetMemo, "このレースの買い目はありません");
        EXPECT_FALSE(session_.Panel.pictureVisible[0]);
        bool anyPoint = false;
        for (int row = 1; row < Rows(); ++row) {
            EXPECT_EQ(Cell(row, 0), "");
            anyPoint = anyPoint || !Cell(row, 9).empty();
            EXPECT_FALSE(Cell(row, 6).empty());  // popularity still comes from the odds
        }
        EXPECT_EQ(anyPoint, c.points);
    }
}

TEST_F(RaceSessionTest, SortKeyIsReappliedToTheNextRace) {
    session_.HeaderClick(GridColumn::TotalPoint);
    EXPECT_EQ(session_.SortKey, SortKey::TotalPoint);
    session_.ShowRace(kTokyo11);
    EXPECT_EQ(session_.Grid1.sortColumn, GridColumn::TotalPoint);
    EXPECT_FALSE(session_.Grid1.ascending);
    double previous = 1e9;
    for (int horse : HorseOrder()) {
        const double total = session_.RunnerForms[static_cast<std::size_t>(horse - 1)].TotalPoint;
        const double shown = StrToFloatDef0(FormatPoint(total));  // the sort compares the texts' values
        EXPECT_LE(shown, previous);
        previous = shown;
    }
    session_.HeaderClick(GridColumn::TotalPoint);  // the second click returns to horse-number order
    EXPECT_EQ(session_.SortKey, SortKey::HorseNumber);
    const std::vector<int> order = HorseOrder();
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

TEST_F(RaceSessionTest, ConversionErrorKeepsTheRowsWrittenSoFar) {
    // Runner 3 of race 0 gets a past-race date that is no date.
    test::TempDir broken;
    for (const char* name : {"mol_den1.md2", "mol_den2.md2", "mol_ods.md2"}) {
        fs::copy_file(home_.path() / name, broken.path() / name);
    }
    std::string horses = ReadFileBytes(home_.path() / "mol_uma.md2");
    std::vector<std::string> lines = SplitLines(horses);
    lines[2].replace(1076, 8, "20091340");
    test::WriteBytes(broken.path() / "mol_uma.md2", JoinCrLf(lines));

    RaceSession session(broken.path());
    CountingObserver observer;
    session.SetObserver(&observer);
    ASSERT_TRUE(session.LoadRaceDay());
    EXPECT_THROW(session.ShowRace(kTokyo1), ConversionError);
    EXPECT_EQ(observer.begins, 1);
    EXPECT_EQ(observer.ends, 1);
    EXPECT_EQ(session.Grid1.rows[2].cells[2], "<BR><P ALIGN=\"center\">2</P>");
    EXPECT_EQ(session.Grid1.rows[3].cells[2], "");
    session.ShowRace(1);  // the session stays usable
    EXPECT_EQ(session.Day.CurrentRace, 1);
    EXPECT_TRUE(session.Grid1.visible);
}

// Names in the records are text: the grid's cells carry them escaped, so they show as they stand.
TEST_F(RaceSessionTest, NamesWithMarkupCharactersShowAsTheyStand) {
    test::TempDir odd;
    for (const char* name : {"mol_den1.md2", "mol_ods.md2"})
        fs::copy_file(home_.path() / name, odd.path() / name);
    const auto put = [](std::string& line, Field field, const std::string& text) {
        line.replace(static_cast<std::size_t>(field.pos - 1), static_cast<std::size_t>(field.len),
                     text + std::string(static_cast<std::size_t>(field.len) - text.size(), ' '));
    };
    std::vector<std::string> entries = SplitLines(ReadFileBytes(home_.path() / "mol_den2.md2"));
    put(entries[0], layout::Den2::HorseName, "<A&B>");
    put(entries[0], layout::Den2::JockeyName, "x<y");
    test::WriteBytes(odd.path() / "mol_den2.md2", JoinCrLf(entries));
    std::vector<std::string> horses = SplitLines(ReadFileBytes(home_.path() / "mol_uma.md2"));
    put(horses[0], layout::PastField(layout::Past::OtherHorse, 1), "<i>");
    put(horses[0], layout::PastField(layout::Past::JockeyName, 1), "&amp");
    test::WriteBytes(odd.path() / "mol_uma.md2", JoinCrLf(horses));

    RaceSession session(odd.path());
    ASSERT_TRUE(session.LoadRaceDay());
    session.ShowRace(kTokyo1);
    const GridRow& row = session.Grid1.rows[1];
    ASSERT_EQ(row.horseNumber, 1);
    const std::string name = row.Cell(GridColumn::HorseName);
    EXPECT_NE(name.find("\"1\">&lt;A&amp;B&gt;</A>"), std::string::npos) << name;
    EXPECT_NE(HtmlToPlainText(name).find("<A&B>\n"), std::string::npos);
    EXPECT_NE(HtmlToPlainText(name).find(" x<y"), std::string::npos);
    const std::string past = HtmlToPlainText(row.Cell(GridColumn::Past1));
    EXPECT_NE(past.find("<i>"), std::string::npos) << past;
    EXPECT_NE(past.find("&amp"), std::string::npos) << past;
}

TEST_F(RaceSessionTest, ManualPopularityIsSavedWhenEveryRowHasARank) {
    session_.ShowRace(kTokyo1);
    session_.ToggleUserOddsMode();
    ASSERT_TRUE(session_.UserOddsMode);
    // No entry for the race yet: popularity and marks from the odds stay.
    EXPECT_NE(session_.MarkedHorses[0], 0);
    const MarkedHorseList fromOdds = session_.MarkedHorses;

    session_.ShowRace(kTokyo1);  // shown again in manual mode: nothing entered, no marks
    EXPECT_EQ(session_.MarkedHorses, MarkedHorseList{});
    const fs::path file = ManualPopularityPath(home_.path(), session_.Day.Races[0].RaceDate);

    std::vector<int> ranks(16);
    for (int i = 0; i < 16; ++i)
        ranks[static_cast<std::size_t>(i)] = 16 - i;  // the odds' order reversed
    EnterRanks(ranks, 15);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(session_.MarkedHorses, MarkedHorseList{});
    EXPECT_TRUE(session_.ChoosePopularity(RowOfHorse(16), "1位"));
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(ReadManualPopularity(file, "東京01R"),
              (std::vector<int>{16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_NE(session_.MarkedHorses[0], 0);
    EXPECT_NE(session_.MarkedHorses, fromOdds);

    // Another race keeps the first race's section; the first race comes back from the file.
    session_.ShowRace(1);
    std::vector<int> ranks1(16);
    for (int i = 0; i < 16; ++i)
        ranks1[static_cast<std::size_t>(i)] = i + 1;
    EnterRanks(ranks1, 16);
    EXPECT_TRUE(ReadManualPopularity(file, "東京01R").has_value());
    EXPECT_TRUE(ReadManualPopularity(file, "東京02R").has_value());
    session_.ShowRace(kTokyo1);
    EXPECT_EQ(session_.RunnerForms[0].Popularity, 16);

    // Emptying a rank writes nothing until every row has one again.
    EXPECT_FALSE(session_.ChoosePopularity(RowOfHorse(1), ""));
    EXPECT_EQ(Cell(RowOfHorse(1), 6), "");
}

TEST_F(RaceSessionTest, SortedGridFollowsNewPopularities) {
    session_.ShowRace(kTokyo1);
    const auto popularityOrder = [this] {
        std::vector<int> ranks;
        for (int horse : HorseOrder())
            ranks.push_back(session_.RunnerForms[static_cast<std::size_t>(horse - 1)].Popularity);
        return ranks;
    };
    session_.HeaderClick(GridColumn::Popularity);
    ASSERT_EQ(session_.SortKey, SortKey::Popularity);
    std::vector<int> shown = popularityOrder();
    ASSERT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    ASSERT_NE(shown.front(), 0);

    // Manual mode with nothing stored keeps the odds; every rank entered reversed turns the order.
    session_.ToggleUserOddsMode();
    session_.ShowRace(kTokyo1);
    std::vector<int> ranks(16);
    for (int i = 0; i < 16; ++i)
        ranks[static_cast<std::size_t>(i)] = 16 - i;
    EnterRanks(ranks, 16);
    shown = popularityOrder();
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_EQ(HorseOrder().front(), 16);

    // Back to the odds: the rows are sorted by the odds' ranks again.
    session_.ToggleUserOddsMode();
    shown = popularityOrder();
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_NE(HorseOrder().front(), 16);
    EXPECT_EQ(session_.Grid1.sortColumn, GridColumn::Popularity);
}

TEST_F(RaceSessionTest, StoredRanksOfTheWrongLengthAreIgnored) {
    const fs::path file = ManualPopularityPath(home_.path(), session_.Day.Races[0].RaceDate);
    SaveManualPopularity(file, "東京01R", {1, 2, 3});
    session_.SetUserOddsMode(true);
    session_.ShowRace(kTokyo1);
    for (const TBachu& runner : session_.RunnerForms)
        EXPECT_EQ(runner.Popularity, 0);
    EXPECT_EQ(session_.MarkedHorses, MarkedHorseList{});
}

TEST_F(RaceSessionTest, BetsFollowTheRaceNumber) {
    session_.BetWindowShown = true;
    session_.ShowRace(kTokyo11);
    EXPECT_NE(session_.BetMemo.find("[3連単] 計"), std::string::npos);
    EXPECT_EQ(session_.BetStatusText, session_.Day.Races[kTokyo11].RaceLabel);
    EXPECT_GE(session_.Tickets.TrifectaTickets.size(), 40u);
    session_.ShowRace(kHanshin5);
    EXPECT_NE(session_.BetMemo.find("[3連複] 計16点"), std::string::npos);
    EXPECT_TRUE(session_.Tickets.TrifectaTickets.empty());
}

}  // namespace
}  // namespace lunavel

namespace lunavel {
namespace {

TEST(RaceSessionMessages, NumberErrorNamesFileLineRaceAndField) {
    EnsureUtf8Locale();
    test::TempDir home;
    RaceSession loaded(home.path());
    ASSERT_TRUE(loaded.ImportArchive(fs::path(LUNAVEL_SAMPLE_DIR) / "hb090607.lzh").loaded);
    // Runner 3 of race 0 without a weight carried.
    std::vector<std::string> entries = SplitLines(ReadFileBytes(home.path() / "mol_den2.md2"));
    entries[2].replace(148, 3, "   ");
    test::WriteBytes(home.path() / "mol_den2.md2", JoinCrLf(entries));

    RaceSession session(home.path());
    ASSERT_TRUE(session.LoadRaceDay());
    try {
        session.ShowRace(kTokyo1);
        ADD_FAILURE() << "no ConversionError";
    } catch (const ConversionError& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("mol_den2.md2 の 3 行目（東京01R 3番）の斤量: "))
            << e.what();
    }
}

// A date that is no date names the file, the line, the race and horse, and which date it was.
TEST(RaceSessionMessages, DateErrorNamesFileRaceHorseAndField) {
    EnsureUtf8Locale();
    struct Case {
        const char* file;
        std::size_t line;  // 0-based line of the file
        Field field;
        const char* value;
        const char* expected;
    } cases[] = {
        {"mol_uma.md2", 2, layout::PastField(layout::Past::Date, 1), "20090231",
         "mol_uma.md2 の 3 行目（東京01R 3番）の前走の日付: '20090231' は正しい日付ではありません。"},
        {"mol_uma.md2", 0, layout::PastField(layout::Past::Date, 3), "2009x101",
         "mol_uma.md2 の 1 行目（東京01R 1番）の3走前の日付: '2009x101' は正しい日付ではありません。"},
        {"mol_den1.md2", 0, layout::Den1::Month, "13", "mol_den1.md2 の 1 行目（東京01R）の日付: '"},
    };
    for (const Case& c : cases) {
        test::TempDir home;
        RaceSession loaded(home.path());
        ASSERT_TRUE(loaded.ImportArchive(fs::path(LUNAVEL_SAMPLE_DIR) / "hb090607.lzh").loaded);
        std::vector<std::string> lines = SplitLines(ReadFileBytes(home.path() / c.file));
        lines[c.line].replace(static_cast<std::size_t>(c.field.pos - 1),
                              static_cast<std::size_t>(c.field.len), c.value);
        test::WriteBytes(home.path() / c.file, JoinCrLf(lines));

        RaceSession session(home.path());
        ASSERT_TRUE(session.LoadRaceDay());
        try {
            session.ShowRace(kTokyo1);
            ADD_FAILURE() << c.value << ": no ConversionError";
        } catch (const ConversionError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with(c.expected)) << e.what();
        }
    }
}

}  // namespace
}  // namespace lunavel
