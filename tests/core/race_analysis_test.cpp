/*
 * Runs the race analysis on the bundled sample day and checks its facts for each kind of race:
 * runner count, nige count, marks, why a race has none, bet mode and trifecta tickets. It also
 * checks that manual popularity ranks change the marks but not the points, and how saved ranks are
 * found for a race. It checks how the weight carried is read, and that an unreadable number or
 * date throws a ConversionError naming the file, line, race, horse and field. The fixture imports
 * the archive into a temporary home for each test, and every analysis reads statistics from that
 * home at a fixed time.
 */
#include "core/card/race_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/analysis/course_stats.h"
#include "core/betting/manual_popularity.h"
#include "core/card/race_card.h"
#include "core/data/layout.h"
#include "core/error.h"
#include "core/fileio.h"
#include "core/import/import_archive.h"
#include "core/text/cp932.h"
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

// A fixed point in time is handed to AnalyseRace, so results do not follow the clock of the
// machine running the tests.
const auto kNow = std::chrono::system_clock::time_point{} + std::chrono::hours{24 * 14400};

class RaceAnalysisTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureUtf8Locale();
        const ImportResult result =
            ImportArchive(fs::path(LUNAVEL_SAMPLE_DIR) / "hb090607.lzh", home_.path(), day_, {});
        ASSERT_TRUE(result.loaded) << result.message;
    }

    // Every analysis reads the statistics folders under home_ and uses kNow, so only the race and
    // the popularity input change between calls.
    RaceAnalysis Analyse(int r, PopularityInput popularity = {}) const {
        return AnalyseRace(day_, r, StatisticsFolders(home_.path()), popularity, kNow);
    }

    test::TempDir home_;
    RaceDay day_;
};

// The expected facts of each race are those the program has always printed for the sample day.
TEST_F(RaceAnalysisTest, RacesOfTheSampleDay) {
    const PopularityInput odds;
    // The manual source with no ranks stored yields NotStored, and marks wait until ranks are
    // entered.
    const PopularityInput manualNone{PopularitySource::Manual, std::nullopt};
    struct Case {
        const char* name;
        int race;
        PopularityInput popularity;
        int runners, nige, raceNumber;
        bool stats;
        PopularityOutcome outcome;
        MarkedHorseList marks;
        NoMarksReason noMarks;
        BetMode mode;
        std::size_t trifectaTickets;
    };
    // In the last case, three saved ranks for a 12-runner race count as unavailable, and marks
    // still wait for ranks, as when none are stored.
    const Case cases[] = {
        {"3連複 race",
         kTokyo1,
         odds,
         16,
         2,
         1,
         true,
         PopularityOutcome::Ranked,
         {1, 8, 16, 4, 9, 14},
         NoMarksReason::None,
         BetMode::Trio,
         0},
        {"3連単 race: ◎ and ○ both of type S, one of them popular",
         kTokyo11,
         odds,
         18,
         3,
         11,
         true,
         PopularityOutcome::Ranked,
         {1, 5, 15, 8, 14, 4},
         NoMarksReason::None,
         BetMode::FirstAorB,
         40},
        {"debut race",
         kNewcomer,
         odds,
         12,
         0,
         5,
         true,
         PopularityOutcome::Ranked,
         {},
         NoMarksReason::DebutRace,
         BetMode::Trio,
         0},
        {"hurdle race: no statistics for hurdles",
         kHurdle,
         odds,
         14,
         1,
         4,
         false,
         PopularityOutcome::Ranked,
         {},
         NoMarksReason::NoStatistics,
         BetMode::Trio,
         0},
        {"no statistics file",
         kNoStats,
         odds,
         9,
         1,
         11,
         false,
         PopularityOutcome::Ranked,
         {},
         NoMarksReason::NoStatistics,
         BetMode::Trio,
         0},
        {"manual ranks still to enter",
         kHanshin5,
         manualNone,
         12,
         1,
         5,
         true,
         PopularityOutcome::NotStored,
         {},
         NoMarksReason::RanksToEnter,
         BetMode::Trio,
         0},
        {"saved ranks of another length",
         kHanshin5,
         PopularityInput{PopularitySource::Manual, std::vector<int>{1, 2, 3}},
         12,
         1,
         5,
         true,
         PopularityOutcome::Unavailable,
         {},
         NoMarksReason::RanksToEnter,
         BetMode::Trio,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RaceAnalysis a = Analyse(c.race, c.popularity);
        EXPECT_EQ(a.raceIndex, c.race);
        EXPECT_EQ(a.header.RaceTitle1, day_.Races[static_cast<std::size_t>(c.race)].RaceTitle1);
        EXPECT_EQ(a.raceNumber, c.raceNumber);
        ASSERT_EQ(a.RunnerCount(), c.runners);
        ASSERT_EQ(a.runners.size(), static_cast<std::size_t>(c.runners));
        EXPECT_EQ(a.nigeCount, c.nige);
        EXPECT_EQ(a.statsLoaded, c.stats);
        EXPECT_EQ(a.popularity, c.outcome);
        EXPECT_EQ(a.MarkedHorses, c.marks);
        // HasMarks follows the first mark: a race without marks has 0 there.
        EXPECT_EQ(a.HasMarks(), c.marks[0] != 0);
        EXPECT_EQ(a.noMarks, c.noMarks);
        EXPECT_EQ(a.betMode, c.mode);
        EXPECT_EQ(a.tickets.TrifectaTickets.size(), c.trifectaTickets);
        // Tickets, and the panel's first picture, exist exactly when the race has marks.
        EXPECT_EQ(HasTickets(a.tickets), a.HasMarks());
        EXPECT_EQ(a.panel.pictureVisible[0], a.HasMarks());
        EXPECT_EQ(a.statisticsMessage, "");
        for (int k = 0; k < c.runners; ++k) {
            const RunnerAnalysis& runner = a.runners[static_cast<std::size_t>(k)];
            const TBachu& form = a.RunnerForms[static_cast<std::size_t>(k)];
            EXPECT_EQ(runner.horse, k + 1);
            EXPECT_EQ(runner.markOrder, MarkOrder(a.MarkedHorses, k + 1));
            EXPECT_GE(runner.frame, 1);
            EXPECT_FALSE(runner.name.empty());
            // Without statistics, no runner has points.
            if (!c.stats) {
                EXPECT_EQ(form.TotalPoint, 0.0);
            }
            // Unless popularity is ranked, every runner's popularity stays 0.
            if (c.outcome != PopularityOutcome::Ranked) {
                EXPECT_EQ(form.Popularity, 0);
            }
        }
    }
}

TEST_F(RaceAnalysisTest, ManualRanksDecideThePopularityAndTheMarks) {
    const RaceAnalysis fromOdds = Analyse(kTokyo1);
    // Horse 1 gets rank 16 and horse 16 gets rank 1, the reverse of horse-number order.
    std::vector<int> reversed(16);
    for (int i = 0; i < 16; ++i)
        reversed[static_cast<std::size_t>(i)] = 16 - i;
    const RaceAnalysis manual = Analyse(kTokyo1, {PopularitySource::Manual, reversed});
    EXPECT_EQ(manual.popularity, PopularityOutcome::Ranked);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(manual.RunnerForms[static_cast<std::size_t>(k)].Popularity, 16 - k);
    EXPECT_TRUE(manual.HasMarks());
    // Ranks that differ from the odds give other marks, while the points below stay equal.
    EXPECT_NE(manual.MarkedHorses, fromOdds.MarkedHorses);
    // The points do not depend on the popularity.
    for (std::size_t k = 0; k < 16; ++k)
        EXPECT_EQ(manual.RunnerForms[k].TotalPoint, fromOdds.RunnerForms[k].TotalPoint);
}

TEST_F(RaceAnalysisTest, SavedManualRanksAreReadForTheirRace) {
    EXPECT_EQ(SavedManualRanks(home_.path(), day_, kTokyo1), std::nullopt);
    // Ranks are stored in the file for the race's date under the race's key, and only 東京01R is
    // saved here.
    SaveManualPopularity(ManualPopularityPath(home_.path(), day_.Races[0].RaceDate), "東京01R", {2, 1});
    EXPECT_EQ(SavedManualRanks(home_.path(), day_, kTokyo1), (std::vector<int>{2, 1}));
    EXPECT_EQ(SavedManualRanks(home_.path(), day_, 1), std::nullopt);
    // Another race of the day, or an index past the day's races, finds nothing and does not throw,
    // unlike Analyse.
    EXPECT_EQ(SavedManualRanks(home_.path(), day_, 99), std::nullopt);
}

// The weight carried is tenths of a kilogram read as a real number: the 斤量 text and the key it
// sorts by agree; a field that is no number stops the race and names where it stands.
TEST_F(RaceAnalysisTest, WeightCarriedIsReadAsARealNumber) {
    struct Case {
        const char* field;
        const char* weight;  // nullptr: the race stops with `error`
        double key;
        const char* error;
    } cases[] = {
        {" 57", "5.7", 5.7, nullptr},
        {"57 ", "5.7", 5.7, nullptr},
        {"5.5", "0.6", 0.6, nullptr},
        {"570", "57.0", 57.0, nullptr},
        {"ABC", nullptr, 0,
         "mol_den2.md2 の 3 行目（東京01R 3番）の斤量: 'ABC' は有効な数値ではありません。"},
    };
    // This is horse 3's line of mol_den2.md2. Layout positions are 1-based, hence pos - 1 when
    // replacing.
    const std::string entry = day_.Den2Line[2];
    const Field field = layout::Den2::WeightCarried;
    for (const Case& c : cases) {
        // Each case starts from the untouched line, so an earlier replacement cannot leak into the
        // next case.
        day_.Den2Line[2] = entry;
        day_.Den2Line[2].replace(static_cast<std::size_t>(field.pos - 1), static_cast<std::size_t>(field.len),
                                 c.field);
        if (c.weight == nullptr) {
            try {
                (void)Analyse(kTokyo1);
                ADD_FAILURE() << "'" << c.field << "': no ConversionError";
            } catch (const ConversionError& e) {
                EXPECT_EQ(std::string(e.what()), c.error);
            }
            continue;
        }
        const RaceAnalysis race = Analyse(kTokyo1);
        // The field is in tenths: " 57" gives 5.7 and "570" gives 57.0, while "5.5" gives 0.55,
        // which both the text and the sort key show as 0.6.
        EXPECT_EQ(race.RunnerForms[2].Weight, c.weight) << "'" << c.field << "'";
        EXPECT_DOUBLE_EQ(race.runners[2].weight, c.key) << "'" << c.field << "'";
        // SortTableRow and SortValue take the 1-based horse number, 3, for the runner that
        // RunnerForms holds at index 2.
        EXPECT_EQ(SortTableRow(race, 3)[Index(SortColumn::Weight)], c.weight) << "'" << c.field << "'";
        EXPECT_DOUBLE_EQ(SortValue(race, 3, SortColumn::Weight), c.key) << "'" << c.field << "'";
    }
}

TEST_F(RaceAnalysisTest, NoRaceOfTheDay) {
    // Race indexes run from 0 to RaceCount - 1, and an index outside that range throws InputError.
    EXPECT_THROW(Analyse(-1), InputError);
    EXPECT_THROW(Analyse(day_.RaceCount), InputError);
}

// A number or date that is no number or date names the file, the line, the race and horse, and
// which field it was.
TEST(RaceAnalysisMessages, ErrorsNameFileLineRaceAndField) {
    EnsureUtf8Locale();
    struct Case {
        const char* file;
        std::size_t line;  // 0-based line of the file
        Field field;
        const char* value;
        const char* expected;
    } cases[] = {
        {"mol_den2.md2", 2, layout::Den2::WeightCarried, "   ",
         "mol_den2.md2 の 3 行目（東京01R 3番）の斤量: '   ' は有効な数値ではありません。"},
        {"mol_uma.md2", 2, layout::PastField(layout::Past::Date, 1), "20090231",
         "mol_uma.md2 の 3 行目（東京01R 3番）の前走の日付: '20090231' は正しい日付ではありません。"},
        {"mol_uma.md2", 0, layout::PastField(layout::Past::Date, 3), "2009x101",
         "mol_uma.md2 の 1 行目（東京01R 1番）の3走前の日付: '2009x101' は正しい日付ではありません。"},
        {"mol_den1.md2", 0, layout::Den1::Month, "13", "mol_den1.md2 の 1 行目（東京01R）の日付: '"},
    };
    for (const Case& c : cases) {
        // Each case imports afresh into its own home, so one damaged file never reaches the next
        // case.
        test::TempDir home;
        RaceDay day;
        ASSERT_TRUE(
            ImportArchive(fs::path(LUNAVEL_SAMPLE_DIR) / "hb090607.lzh", home.path(), day, {}).loaded);
        std::vector<std::string> lines = SplitLines(ReadFileBytes(home.path() / c.file));
        lines[c.line].replace(static_cast<std::size_t>(c.field.pos - 1),
                              static_cast<std::size_t>(c.field.len), c.value);
        test::WriteBytes(home.path() / c.file, JoinCrLf(lines));

        // day still holds what the import read, so it is loaded again from the edited files before
        // the analysis.
        ASSERT_TRUE(day.LoadRaceDay(home.path()));
        try {
            (void)AnalyseRace(day, kTokyo1, StatisticsFolders(home.path()), {}, kNow);
            ADD_FAILURE() << c.value << ": no ConversionError";
        } catch (const ConversionError& e) {
            // Only the start of the message is compared, so the month case checks it just up to
            // the quoted value.
            EXPECT_TRUE(std::string(e.what()).starts_with(c.expected)) << e.what();
        }
    }
}

}  // namespace
}  // namespace lunavel
