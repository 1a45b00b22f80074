// Buy lines, index lines and the default file names, on races whose marks and points are set by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/betting/bets.h"
#include "core/card/race_analysis.h"
#include "core/data/layout.h"
#include "core/error.h"
#include "core/export/buy_file.h"
#include "core/export/export_file.h"
#include "core/text/cp932.h"
#include "test_support.h"

namespace lunavel {
namespace {

// A day that holds header lines only: course 05, 2009/06/07, race numbers as given.
class ExportLinesTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureUtf8Locale(); }

    void SetDay(const std::vector<int>& raceNumbers) {
        RaceDay& day = day_;
        day.RaceCount = static_cast<int>(raceNumbers.size());
        for (std::size_t r = 0; r < raceNumbers.size(); ++r) {
            const std::string number = (raceNumbers[r] < 10 ? "0" : "") + std::to_string(raceNumbers[r]);
            day.Den1Line[r] = test::RecordLine(layout::Den1::Md2Length)
                                  .Set(layout::Den1::CourseCode, "05")
                                  .Set(layout::Den1::RaceNo, number)
                                  .Set(layout::Den1::Year, "2009")
                                  .Set(layout::Den1::Month, "06")
                                  .Set(layout::Den1::Day, "07")
                                  .str();
            day.Races[r].RaceNumber = number;
            day.Races[r].RaceDate = "2009/06/07(日)";
        }
    }

    // Marks and tickets of race r as its analysis would have them.
    void Mark(int r, const MarkedHorseList& marks, int betMode) {
        race_.raceIndex = r;
        race_.raceNumber = std::stoi(day_.Races[static_cast<std::size_t>(r)].RaceNumber);
        race_.MarkedHorses = marks;
        race_.tickets = BuildTickets(marks, BetMode{betMode}, race_.raceNumber);
    }

    RaceDay day_;
    RaceAnalysis race_;
};

TEST_F(ExportLinesTest, BuyLinesOfOneRace) {
    SetDay({8, 11});
    Mark(1, {3, 12, 5, 8, 1, 14}, 1);
    std::vector<std::string> lines;
    MakeBuyLines(lines, day_, race_, false);
    ASSERT_EQ(lines.size(), 9u + 10 + 40);
    EXPECT_EQ(lines[0], "0520090607113031200");   // 馬連 3-12
    EXPECT_EQ(lines[9], "0520090607115031200");   // 馬単 3→12
    EXPECT_EQ(lines[19], "0520090607117031205");  // 3連単 3→12→5
    EXPECT_EQ(lines[58].substr(12), "7121401");   // ○→△4→△3, the last

    lines.clear();
    Mark(0, {3, 12, 5, 0, 0, 0}, 0);
    MakeBuyLines(lines, day_, race_, true);
    ASSERT_EQ(lines.size(), 1u + 9 + 10 + 16);
    EXPECT_EQ(lines[0], "'rank=3,12,5");
    // Slots without a horse stay in the file as placeholders.
    EXPECT_EQ(lines[4], "0520090607083000300");  // ◎ 3 with △3 missing
    EXPECT_EQ(lines[35], "0520090607086000012");

    // No ◎: nothing at all, not even the comment line.
    Mark(0, {0, 0, 0, 0, 0, 0}, 0);
    MakeBuyLines(lines, day_, race_, true);
    EXPECT_EQ(lines.size(), 36u);
    race_.raceIndex = 2;  // no race of the day
    EXPECT_THROW(MakeBuyLines(lines, day_, race_, true), InputError);
}

// Twelve races, 1-8 with 3連複 and 9-12 with 40 3連単, all with six marks, plus rank lines.
TEST_F(ExportLinesTest, TwelveRacesGive528BatchLines) {
    SetDay({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    std::vector<std::string> lines;
    for (int r = 0; r < 12; ++r) {
        Mark(r, {1, 2, 3, 4, 5, 6}, r < 8 ? 0 : 2);
        MakeBuyLines(lines, day_, race_, true);
    }
    EXPECT_EQ(lines.size(), 528u);
    EXPECT_EQ(lines[36], "'rank=1,2,3,4,5,6");
    EXPECT_EQ(lines[8 * 36 + 20].substr(10, 3), "097");
}

TEST_F(ExportLinesTest, IndexLines) {
    SetDay({11});
    race_.raceIndex = 0;
    race_.RunnerForms.resize(3);
    const double totals[] = {7.5, 14.0, 0.0};
    const char* names[] = {"アイ", "ロハ", "ニホ"};
    for (std::size_t k = 0; k < 3; ++k) {
        race_.RunnerForms[k].TotalPoint = totals[k];
        race_.RunnerForms[k].HorseName = names[k];
    }
    std::vector<std::string> lines{"展開Ｐ"};
    MakeIndexLines(lines, day_, race_);
    EXPECT_EQ(lines, (std::vector<std::string>{"展開Ｐ", "05,20090607,11,1,アイ,7.5",
                                               "05,20090607,11,2,ロハ,14.0", "05,20090607,11,3,ニホ,"}));
}

TEST_F(ExportLinesTest, DefaultFileNames) {
    SetDay({1});
    EXPECT_EQ(BuyFileName(), "kaime.kmi");
    EXPECT_EQ(IndexFileName(day_), "lv090607.idx");
    EXPECT_EQ(BatchBuyFileName(day_), "lv090607.kmi");
    // A date field that is no date cannot lead the file elsewhere.
    EXPECT_EQ(ExportDateText("20/./../..(日)"), "______");
    EXPECT_EQ(ExportDateText("20../..\\x/9"), "____x_");
    EXPECT_EQ(ExportDateText("2009/6"), "096");
}

}  // namespace
}  // namespace lunavel
