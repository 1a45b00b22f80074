#include "core/session/race_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "core/analysis/course_stats.h"
#include "core/betting/manual_popularity.h"
#include "core/data/layout.h"
#include "core/error.h"
#include "core/fileio.h"
#include "core/library/day_library.h"
#include "core/text/cp932.h"
#include "core/text/html_text.h"
#include "core/text/strings.h"
#include "test_support.h"

namespace lunavel {
namespace {

namespace fs = std::filesystem;

// Race indexes of the bundled sample day.
constexpr int kTokyo1 = 0;
constexpr int kTokyo11 = 10;  // G1, 18 runners

class RaceSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureUtf8Locale();
        session_.SetMessageSink([this](const std::string& message) { messages_.push_back(message); });
        const ImportResult result = session_.ImportArchive(fs::path(LUNAVEL_SAMPLE_DIR) / "hb090607.lzh");
        ASSERT_TRUE(result.loaded) << result.message;
    }

    int Rows() const { return static_cast<int>(session_.Order().size()); }
    std::string Cell(int row, GridColumn column) const { return session_.RowCells(row)[Index(column)]; }
    const std::vector<TBachu>& Forms() const { return session_.Shown().RunnerForms; }
    // Enters ranks (horse by horse, horse k gets ranks[k − 1]) for the first `count` horses.
    void EnterRanks(const std::vector<int>& ranks, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            session_.ChoosePopularity(session_.RowOfHorse(static_cast<int>(i) + 1), ranks[i]);
    }

    test::TempDir home_;
    RaceSession session_{home_.path()};
    std::vector<std::string> messages_;
};

TEST_F(RaceSessionTest, ShowsTheFirstRaceOnImport) {
    ASSERT_TRUE(session_.RaceShown());
    EXPECT_EQ(session_.ShownRace(), 0);
    EXPECT_EQ(session_.Day.CurrentRace, 0);
    ASSERT_EQ(Rows(), 16);
    EXPECT_EQ(session_.Order(), HorseOrder(session_.Shown()));
    EXPECT_EQ(Cell(0, GridColumn::HorseNumber), "<BR><P ALIGN=\"center\">1</P>");
    EXPECT_EQ(Cell(15, GridColumn::HorseNumber), "<BR><P ALIGN=\"center\">16</P>");
    EXPECT_NE(Cell(0, GridColumn::HorseName).find("<A HREF=\"1\">"), std::string::npos);
    // Every marked row shows its mark; the rank of the odds is in the 人気 cell.
    const int first = session_.RowOfHorse(session_.Shown().MarkedHorses[0]);
    EXPECT_EQ(Cell(first, GridColumn::Mark), "<BR><P ALIGN=\"center\">◎</P>");
    const int popularity = Forms()[0].Popularity;
    EXPECT_EQ(Cell(0, GridColumn::Popularity),
              "<BR><P ALIGN=\"center\">" + std::to_string(popularity) + "位</P>");
    EXPECT_TRUE(messages_.empty());
}

// A statistics file that cannot be used is told of once each time its race is shown.
TEST_F(RaceSessionTest, MessagesOfTheAnalysisGoToTheSink) {
    const RaceHeader& race = session_.Day.Races[kTokyo1];
    CourseTable win{}, ret{};
    const CourseStatsResult stats =
        LoadCourseStats(StatisticsFolders(home_.path()), race.RaceCourse, race.RaceSurface, race.RaceDistance,
                        race.RaceCourseSide, session_.Shown().nigeCount, win, ret);
    ASSERT_TRUE(stats.StatsLoaded);
    fs::create_directories(home_.path() / "Data");
    std::string lines;
    for (int i = 0; i < 8; ++i)
        lines += "1,2\r\n";
    test::WriteBytes(home_.path() / "Data" / stats.fileName, SwapNibbles(lines));

    RaceSession session(home_.path());
    std::vector<std::string> messages;
    session.SetMessageSink([&](const std::string& message) { messages.push_back(message); });
    ASSERT_TRUE(session.LoadRaceDay());
    session.ShowRace(kTokyo1);
    EXPECT_FALSE(session.Shown().statsLoaded);
    EXPECT_EQ(messages, std::vector<std::string>{stats.fileName + "が不正です。処理を中止します。"});
    // Switching the popularity mode re-ranks the race without telling of its statistics again.
    session.ToggleUserOddsMode();
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(RaceSessionTest, SortKeyIsReappliedToTheNextRace) {
    session_.HeaderClick(GridColumn::TotalPoint);
    EXPECT_EQ(session_.SortKey(), SortKey::TotalPoint);
    session_.ShowRace(kTokyo11);
    double previous = 1e9;
    for (const int horse : session_.Order()) {
        const double shown = RoundedPoint(Forms()[static_cast<std::size_t>(horse - 1)].TotalPoint);
        EXPECT_LE(shown, previous);
        previous = shown;
    }
    session_.HeaderClick(GridColumn::TotalPoint);  // the second click returns to horse-number order
    EXPECT_EQ(session_.SortKey(), SortKey::HorseNumber);
    EXPECT_EQ(session_.Order(), HorseOrder(session_.Shown()));
    session_.HeaderClick(GridColumn::Past1);  // a column that does not sort changes nothing
    EXPECT_EQ(session_.SortKey(), SortKey::HorseNumber);
}

// A race that cannot be shown is still made current: the error belongs to it, nothing of the race
// before stays shown under its name, and the next and previous commands go on from it.
TEST_F(RaceSessionTest, ARaceThatCannotBeShownIsStillCurrent) {
    enum class Step { Start, Next, Previous };
    struct Expect {
        Step step;
        int current;  // the current race after the step
        bool shown;   // false: current with its error, nothing shown
    };
    struct Case {
        const char* name;
        const char* file;  // the record file of the broken field: the race's header, else its runner 3
        int race;
        Field field;
        const char* value;
        int start;  // the race the day starts on
        std::vector<Expect> steps;
    };
    const Field pastDate = layout::PastField(layout::Past::Date, 1);
    const Case cases[] = {
        {"weight in race 1, forward",
         "mol_den2.md2",
         1,
         layout::Den2::WeightCarried,
         "ABC",
         0,
         {{Step::Start, 0, true}, {Step::Next, 1, false}, {Step::Next, 2, true}}},
        {"weight in race 1, back",
         "mol_den2.md2",
         1,
         layout::Den2::WeightCarried,
         "ABC",
         2,
         {{Step::Start, 2, true}, {Step::Previous, 1, false}, {Step::Previous, 0, true}}},
        {"weight in race 0 at the start",
         "mol_den2.md2",
         0,
         layout::Den2::WeightCarried,
         "ABC",
         0,
         {{Step::Start, 0, false},
          {Step::Previous, 0, false},
          {Step::Next, 1, true},
          {Step::Previous, 0, false}}},
        {"past-race date in race 1",
         "mol_uma.md2",
         1,
         pastDate,
         "20091340",
         0,
         {{Step::Start, 0, true}, {Step::Next, 1, false}, {Step::Next, 2, true}, {Step::Previous, 1, false}}},
        // Its count also places every later race: those cannot be shown either, and each is current.
        {"runner count of race 1",
         "mol_den1.md2",
         1,
         layout::Den1::RunnerCount,
         "xx",
         0,
         {{Step::Start, 0, true},
          {Step::Next, 1, false},
          {Step::Next, 2, false},
          {Step::Previous, 1, false},
          {Step::Previous, 0, true}}},
        {"weight in the last race",
         "mol_den2.md2",
         23,
         layout::Den2::WeightCarried,
         "ABC",
         22,
         {{Step::Start, 22, true},
          {Step::Next, 23, false},
          {Step::Next, 23, false},
          {Step::Previous, 22, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir broken;
        for (const char* name : {"mol_den1.md2", "mol_den2.md2", "mol_uma.md2", "mol_ods.md2"})
            fs::copy_file(home_.path() / name, broken.path() / name);
        std::vector<std::string> lines = SplitLines(ReadFileBytes(broken.path() / c.file));
        const bool header = std::string_view(c.file) == "mol_den1.md2";
        const auto line = static_cast<std::size_t>(header ? c.race : session_.Day.FirstRunnerOf(c.race) + 2);
        lines[line].replace(static_cast<std::size_t>(c.field.pos - 1), static_cast<std::size_t>(c.field.len),
                            c.value);
        test::WriteBytes(broken.path() / c.file, JoinCrLf(lines));

        RaceSession session(broken.path());
        ASSERT_TRUE(session.LoadRaceDay());
        EXPECT_EQ(session.CurrentRace(), -1);
        for (const Expect& e : c.steps) {
            const int before = session.CurrentRace();
            const std::optional<int> target = e.step == Step::Start  ? std::optional<int>(c.start)
                                              : e.step == Step::Next ? session.NextRace()
                                                                     : session.PreviousRace();
            std::string error;
            if (target) {
                try {
                    session.ShowRace(*target);
                } catch (const ConversionError& thrown) {
                    error = thrown.what();
                }
            }
            SCOPED_TRACE(testing::Message() << "step from " << before << " to " << e.current);
            EXPECT_EQ(session.CurrentRace(), e.current);
            EXPECT_EQ(session.Day.CurrentRace, e.current);
            EXPECT_EQ(session.RaceShown(), e.shown);
            if (e.shown) {
                EXPECT_EQ(session.ShownRace(), e.current);
                EXPECT_TRUE(session.CurrentRaceProblem().empty());
                EXPECT_EQ(static_cast<int>(session.Order().size()), session.Shown().RunnerCount());
                continue;
            }
            EXPECT_EQ(session.ShownRace(), -1);
            EXPECT_TRUE(session.Order().empty());
            EXPECT_TRUE(session.RowCells(0) == CardCells{});
            // A step that moved told its error; one that found no race told none, and the error of
            // the race stays what it was.
            if (target) {
                EXPECT_EQ(session.CurrentRaceProblem(), error);
            }
            EXPECT_NE(session.CurrentRaceProblem().find(std::string("'") + c.value + "'"), std::string::npos)
                << session.CurrentRaceProblem();
        }
    }
}

// An index that is no race of the day changes nothing.
TEST_F(RaceSessionTest, NoRaceOfTheDayChangesNothing) {
    session_.ShowRace(kTokyo11);
    const unsigned long revision = session_.Revision();
    for (const int r : {-1, session_.Day.RaceCount}) {
        EXPECT_THROW(session_.ShowRace(r), InputError) << r;
        EXPECT_EQ(session_.CurrentRace(), kTokyo11);
        EXPECT_EQ(session_.ShownRace(), kTokyo11);
        EXPECT_TRUE(session_.CurrentRaceProblem().empty());
        EXPECT_EQ(session_.Revision(), revision);
    }
    // Another day starts with no race current.
    ASSERT_TRUE(session_.LoadRaceDay());
    EXPECT_EQ(session_.CurrentRace(), -1);
    EXPECT_EQ(session_.NextRace(), 0);
    EXPECT_EQ(session_.PreviousRace(), std::nullopt);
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
    ASSERT_EQ(session.HorseOfRow(0), 1);
    const std::string name = session.RowCells(0)[Index(GridColumn::HorseName)];
    EXPECT_NE(name.find("\"1\">&lt;A&amp;B&gt;</A>"), std::string::npos) << name;
    EXPECT_NE(HtmlToPlainText(name).find("<A&B>\n"), std::string::npos);
    EXPECT_NE(HtmlToPlainText(name).find(" x<y"), std::string::npos);
    const std::string past = HtmlToPlainText(session.RowCells(0)[Index(GridColumn::Past1)]);
    EXPECT_NE(past.find("<i>"), std::string::npos) << past;
    EXPECT_NE(past.find("&amp"), std::string::npos) << past;
}

TEST_F(RaceSessionTest, ManualPopularityIsSavedWhenEveryRowHasARank) {
    session_.ShowRace(kTokyo1);
    const MarkedHorseList fromOdds = session_.Shown().MarkedHorses;
    ASSERT_NE(fromOdds[0], 0);
    // Switched to manual ranks with none saved for the race: no ranks, so no marks, as a fresh show.
    session_.ToggleUserOddsMode();
    ASSERT_TRUE(session_.UserOddsMode());
    EXPECT_EQ(session_.Shown().MarkedHorses, MarkedHorseList{});
    EXPECT_EQ(session_.Shown().noMarks, NoMarksReason::RanksToEnter);
    EXPECT_EQ(session_.PopularityShown(1), std::nullopt);
    const fs::path file = ManualPopularityPath(home_.path(), session_.Day.Races[0].RaceDate);

    std::vector<int> ranks(16);
    for (int i = 0; i < 16; ++i)
        ranks[static_cast<std::size_t>(i)] = 16 - i;  // the odds' order reversed
    EnterRanks(ranks, 15);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(session_.Shown().MarkedHorses, MarkedHorseList{});
    // The cells show what was entered, by typed rank, before anything is saved.
    EXPECT_EQ(session_.PopularityShown(1), 16);
    EXPECT_EQ(Cell(session_.RowOfHorse(2), GridColumn::Popularity), "<BR><P ALIGN=\"center\">15位</P>");
    EXPECT_EQ(session_.PopularityShown(16), std::nullopt);
    EXPECT_TRUE(session_.ChoosePopularity(session_.RowOfHorse(16), 1));
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(ReadManualPopularity(file, "東京01R"),
              (std::vector<int>{16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_NE(session_.Shown().MarkedHorses[0], 0);
    EXPECT_NE(session_.Shown().MarkedHorses, fromOdds);

    // Another race keeps the first race's section; the first race comes back from the file.
    session_.ShowRace(1);
    std::vector<int> ranks1(16);
    for (int i = 0; i < 16; ++i)
        ranks1[static_cast<std::size_t>(i)] = i + 1;
    EnterRanks(ranks1, 16);
    EXPECT_TRUE(ReadManualPopularity(file, "東京01R").has_value());
    EXPECT_TRUE(ReadManualPopularity(file, "東京02R").has_value());
    session_.ShowRace(kTokyo1);
    EXPECT_EQ(Forms()[0].Popularity, 16);

    // Emptying a rank writes nothing until every row has one again.
    EXPECT_FALSE(session_.ChoosePopularity(session_.RowOfHorse(1), 0));
    EXPECT_EQ(Cell(session_.RowOfHorse(1), GridColumn::Popularity), "");
    EXPECT_EQ(Forms()[0].Popularity, 16);
}

// Ranks entered for a race stay with it while other races are shown, and count down what is left;
// they go when the race is complete (saved) or when the user clears them.
TEST_F(RaceSessionTest, EnteredRanksStayWithTheirRaceUntilCompleteOrCleared) {
    session_.ShowRace(kTokyo1);
    EXPECT_EQ(session_.RanksToEnter(), 0);  // the odds mode enters nothing
    EXPECT_FALSE(session_.ChoosePopularity(0, 1));
    EXPECT_FALSE(session_.RanksPending());
    session_.ToggleUserOddsMode();
    EXPECT_EQ(session_.RanksToEnter(), 16);
    std::vector<int> ranks(16);
    for (int i = 0; i < 16; ++i)
        ranks[static_cast<std::size_t>(i)] = 16 - i;
    EnterRanks(ranks, 5);
    EXPECT_EQ(session_.RanksToEnter(), 11);
    EXPECT_TRUE(session_.RanksPending());

    session_.ShowRace(1);
    EXPECT_EQ(session_.RanksToEnter(), 16);
    EXPECT_EQ(session_.PopularityShown(1), std::nullopt);
    session_.ChoosePopularity(session_.RowOfHorse(1), 7);  // another race's own entry
    session_.ToggleUserOddsMode();                         // and the mode off and on
    session_.ToggleUserOddsMode();
    // A look ahead at the race with its ranks half entered shows them, and leaves race 1 shown.
    const std::vector<CardCells> ahead = session_.CellsOfRace(kTokyo1);
    EXPECT_EQ(session_.ShownRace(), 1);
    EXPECT_EQ(session_.PopularityShown(1), 7);
    session_.ShowRace(kTokyo1);
    ASSERT_EQ(ahead.size(), static_cast<std::size_t>(Rows()));
    for (int row = 0; row < Rows(); ++row)
        EXPECT_EQ(ahead[static_cast<std::size_t>(row)], session_.RowCells(row)) << row;
    EXPECT_EQ(session_.RanksToEnter(), 11);
    EXPECT_EQ(session_.PopularityShown(1), 16);
    EXPECT_EQ(session_.PopularityShown(5), 12);
    EXPECT_EQ(session_.PopularityShown(6), std::nullopt);

    // Completing the race saves it; the other race's entry is still pending.
    for (int horse = 6; horse <= 16; ++horse)
        session_.ChoosePopularity(session_.RowOfHorse(horse), ranks[static_cast<std::size_t>(horse - 1)]);
    EXPECT_EQ(session_.RanksToEnter(), 0);
    EXPECT_EQ(
        ReadManualPopularity(ManualPopularityPath(home_.path(), session_.Day.Races[0].RaceDate), "東京01R"),
        ranks);
    EXPECT_TRUE(session_.RanksPending());

    // Cleared: the race shows what is saved for it (nothing), and nothing is pending.
    session_.ShowRace(1);
    EXPECT_EQ(session_.PopularityShown(1), 7);
    EXPECT_TRUE(session_.EnteringRanks());
    const unsigned long revision = session_.Revision();
    EXPECT_TRUE(session_.ClearEnteredRanks());
    EXPECT_NE(session_.Revision(), revision);
    EXPECT_FALSE(session_.ClearEnteredRanks());
    EXPECT_FALSE(session_.EnteringRanks());
    EXPECT_EQ(session_.PopularityShown(1), std::nullopt);
    EXPECT_EQ(session_.RanksToEnter(), 16);
    EXPECT_FALSE(session_.RanksPending());

    // A saved race being changed again: clearing brings back its saved ranks.
    session_.ShowRace(kTokyo1);
    session_.ChoosePopularity(session_.RowOfHorse(3), 0);
    EXPECT_EQ(session_.RanksToEnter(), 1);
    EXPECT_TRUE(session_.ClearEnteredRanks());
    EXPECT_EQ(session_.PopularityShown(3), 14);
    EXPECT_EQ(session_.RanksToEnter(), 0);

    // Another day forgets what was entered for this one.
    session_.ChoosePopularity(session_.RowOfHorse(3), 0);
    ASSERT_TRUE(session_.LoadRaceDay());
    EXPECT_FALSE(session_.RanksPending());
}

TEST_F(RaceSessionTest, SortedGridFollowsNewPopularities) {
    session_.ShowRace(kTokyo1);
    const auto popularityOrder = [this] {
        std::vector<int> ranks;
        for (const int horse : session_.Order())
            ranks.push_back(Forms()[static_cast<std::size_t>(horse - 1)].Popularity);
        return ranks;
    };
    session_.HeaderClick(GridColumn::Popularity);
    ASSERT_EQ(session_.SortKey(), SortKey::Popularity);
    std::vector<int> shown = popularityOrder();
    ASSERT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    ASSERT_NE(shown.front(), 0);

    // Every rank entered reversed turns the order.
    session_.ToggleUserOddsMode();
    std::vector<int> ranks(16);
    for (int i = 0; i < 16; ++i)
        ranks[static_cast<std::size_t>(i)] = 16 - i;
    EnterRanks(ranks, 16);
    shown = popularityOrder();
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_EQ(session_.Order().front(), 16);

    // Back to the odds: the rows are sorted by the odds' ranks again.
    session_.ToggleUserOddsMode();
    shown = popularityOrder();
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_NE(session_.Order().front(), 16);
    EXPECT_EQ(SortKeyColumns(session_.SortKey()).gridColumn, GridColumn::Popularity);
}

TEST_F(RaceSessionTest, StoredRanksOfTheWrongLengthAreIgnored) {
    const fs::path file = ManualPopularityPath(home_.path(), session_.Day.Races[0].RaceDate);
    SaveManualPopularity(file, "東京01R", {1, 2, 3});
    session_.SetUserOddsMode(true);
    session_.ShowRace(kTokyo1);
    for (const TBachu& runner : Forms())
        EXPECT_EQ(runner.Popularity, 0);
    EXPECT_EQ(session_.Shown().MarkedHorses, MarkedHorseList{});
    EXPECT_EQ(session_.Shown().popularity, PopularityOutcome::Unavailable);
}

// Every change of what the grid shows moves the revision on; reading leaves it.
TEST_F(RaceSessionTest, RevisionFollowsWhatTheGridShows) {
    struct Case {
        const char* what;
        std::function<void(RaceSession&)> change;
        bool changes;
    };
    const std::vector<Case> cases = {
        {"reading", [](RaceSession& s) { (void)s.RowCells(0), (void)s.PopularityShown(1); }, false},
        {"a header that does not sort", [](RaceSession& s) { s.HeaderClick(GridColumn::Past1); }, false},
        {"a race shown", [](RaceSession& s) { s.ShowRace(1); }, true},
        {"a sort", [](RaceSession& s) { s.HeaderClick(GridColumn::TotalPoint); }, true},
        {"the mode switched", [](RaceSession& s) { s.ToggleUserOddsMode(); }, true},
        {"a rank entered", [](RaceSession& s) { s.ChoosePopularity(0, 3); }, true},
        {"another day", [](RaceSession& s) { ASSERT_TRUE(s.LoadRaceDay()); }, true},
    };
    for (const Case& c : cases) {
        const unsigned long before = session_.Revision();
        c.change(session_);
        EXPECT_EQ(session_.Revision() != before, c.changes) << c.what;
    }
}

TEST_F(RaceSessionTest, AnotherDayShowsNothingOfTheOld) {
    ASSERT_TRUE(session_.RaceShown());
    ASSERT_TRUE(session_.LoadRaceDay());
    EXPECT_FALSE(session_.RaceShown());
    EXPECT_TRUE(session_.Order().empty());
    EXPECT_EQ(session_.HorseOfRow(0), 0);
    EXPECT_EQ(session_.RowCells(0), CardCells{});
    EXPECT_FALSE(session_.ChoosePopularity(0, 1));
}

// What the windows show of the shown race: every cell in grid order, the marks and the bets.
struct RaceLook {
    std::vector<CardCells> rows;
    MarkedHorseList marks{};
    std::string bets;
    bool operator==(const RaceLook&) const = default;
};

RaceLook LookOf(const RaceSession& session) {
    RaceLook look;
    for (int row = 0; row < static_cast<int>(session.Order().size()); ++row)
        look.rows.push_back(session.RowCells(row));
    look.marks = session.Shown().MarkedHorses;
    look.bets = BetText(session.Shown().tickets, session.Shown().raceNumber);
    return look;
}

// A race looks the same whether it is reached by the mode button, by a rank that completes it, or
// by leaving it and coming back; in the odds and the manual mode, sorted or not.
TEST_F(RaceSessionTest, TheSameRaceLooksTheSameHoweverItIsReached) {
    struct Case {
        const char* how;
        std::function<void(RaceSession&)> reach;
    };
    std::vector<int> reversed(16);
    for (int i = 0; i < 16; ++i)
        reversed[static_cast<std::size_t>(i)] = 16 - i;
    const std::vector<Case> cases = {
        {"the mode switched on", [](RaceSession& s) { s.ToggleUserOddsMode(); }},
        {"the mode switched off and on",
         [](RaceSession& s) {
             s.ToggleUserOddsMode();
             s.ToggleUserOddsMode();
             s.ToggleUserOddsMode();
         }},
        {"every rank entered",
         [&](RaceSession& s) {
             if (!s.UserOddsMode()) s.ToggleUserOddsMode();
             for (int horse = 1; horse <= 16; ++horse)
                 s.ChoosePopularity(s.RowOfHorse(horse), reversed[static_cast<std::size_t>(horse - 1)]);
         }},
        {"the mode switched on with ranks saved", [](RaceSession& s) { s.ToggleUserOddsMode(); }},
    };
    for (const SortKey key : {SortKey::HorseNumber, SortKey::Mark, SortKey::Popularity}) {
        for (const Case& c : cases) {
            session_.SetUserOddsMode(false);
            session_.SetSortKey(key);
            session_.ShowRace(kTokyo1);
            c.reach(session_);
            const bool manual = session_.UserOddsMode();
            const RaceLook reached = LookOf(session_);
            session_.ShowRace(1);
            // Looked at ahead, the race has the same cells as shown.
            EXPECT_EQ(session_.CellsOfRace(kTokyo1), reached.rows)
                << c.how << ", sort " << static_cast<int>(key);
            session_.ShowRace(kTokyo1);
            EXPECT_TRUE(LookOf(session_) == reached) << c.how << ", sort " << static_cast<int>(key);
            RaceSession fresh(home_.path());
            ASSERT_TRUE(fresh.LoadRaceDay());
            fresh.SetUserOddsMode(manual);
            fresh.SetSortKey(key);
            fresh.ShowRace(kTokyo1);
            EXPECT_TRUE(LookOf(fresh) == reached)
                << c.how << " (a new session), sort " << static_cast<int>(key);
        }
    }
}

// Everything under a folder, each file with its bytes: what an import must leave as it was.
std::map<std::string, std::string> FolderContents(const fs::path& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        contents[name] = entry.is_regular_file() ? ReadFileBytes(entry.path()) : std::string("<dir>");
    }
    return contents;
}

// The halves a window runs on two threads: the work changes the data folder and its own copy of the
// day; the session changes only when the day is adopted.
TEST_F(RaceSessionTest, ImportAndOpeningInHalvesChangeTheSessionOnlyWhenAdopted) {
    session_.ShowRace(3);
    const unsigned long revision = session_.Revision();

    RaceDay day = session_.Day;
    const ImportResult result = session_.ImportDay(fs::path(LUNAVEL_SAMPLE_DIR) / "hb090606.lzh", day);
    ASSERT_TRUE(result.loaded) << result.message;
    EXPECT_EQ(day.Races[0].RaceDate, "2009/06/06(土)");
    EXPECT_EQ(session_.Day.Races[0].RaceDate, "2009/06/07(日)");
    EXPECT_EQ(session_.ShownRace(), 3);
    EXPECT_EQ(session_.Revision(), revision);
    EXPECT_EQ(ListDays(home_.path()).size(), std::size_t{2});

    session_.AdoptImport(result, std::move(day));
    EXPECT_EQ(session_.Day.Races[0].RaceDate, "2009/06/06(土)");
    EXPECT_EQ(session_.ShownRace(), 0);

    RaceDay stored = session_.Day;
    session_.OpenStoredDay("20090607", stored);
    EXPECT_EQ(stored.Races[0].RaceDate, "2009/06/07(日)");
    EXPECT_EQ(session_.Day.Races[0].RaceDate, "2009/06/06(土)");
    EXPECT_TRUE(session_.RaceShown());
    session_.AdoptDay(std::move(stored));
    EXPECT_EQ(session_.Day.Races[0].RaceDate, "2009/06/07(日)");
    EXPECT_FALSE(session_.RaceShown());
}

// A cancel heard before the commit: neither the data folder (its library included) nor the shown
// day changes, in one step or in halves.
TEST_F(RaceSessionTest, CancelledImportLeavesEverythingAsItWas) {
    session_.ShowRace(5);
    const auto before = FolderContents(home_.path());
    int reports = 0;
    ImportProgress progress([&](int) { ++reports; });
    progress.cancelled = [] { return true; };

    const ImportResult result =
        session_.ImportArchive(fs::path(LUNAVEL_SAMPLE_DIR) / "hb090606.lzh", progress);
    EXPECT_FALSE(result.loaded);
    EXPECT_EQ(result.message, "");
    EXPECT_GT(reports, 0);
    EXPECT_EQ(FolderContents(home_.path()), before);
    EXPECT_EQ(session_.Day.Races[0].RaceDate, "2009/06/07(日)");
    EXPECT_EQ(session_.ShownRace(), 5);

    RaceDay day = session_.Day;
    EXPECT_FALSE(session_.ImportDay(fs::path(LUNAVEL_SAMPLE_DIR) / "hb090606.lzh", day, progress).loaded);
    EXPECT_EQ(day.Races[0].RaceDate, "2009/06/07(日)");
    EXPECT_EQ(FolderContents(home_.path()), before);
}

}  // namespace
}  // namespace lunavel
