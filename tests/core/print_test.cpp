/*
 * Checks the lines printed above the race table for races of the sample day. They are both titles,
 * a blank, the nige text and a blank, then, when the race has marks, the bet lines, each made of
 * two 32-byte columns or of one. A race without marks prints only the first five lines. The
 * fixture loads the sample archive into a session, and each test shows a race before reading its
 * lines.
 */
#include "core/views/print.h"

#include <gtest/gtest.h>

#include "core/card/race_card.h"
#include "core/session/race_session.h"
#include "core/text/cp932.h"
#include "core/text/strings.h"
#include "test_support.h"

namespace lunavel {
namespace {

namespace fs = std::filesystem;

// Race indexes in the bundled sample archive.
constexpr int kTokyo6 = 5;
constexpr int kTokyo10 = 9;   // 3連単 in two boxes: the second column prints
constexpr int kTokyo11 = 10;  // 3連単 in one box
constexpr int kNoStats = 22;  // 阪神11R 芝3000: no statistics, no marks

class PrintTitleTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureUtf8Locale();
        ASSERT_TRUE(session_.ImportArchive(fs::path(LUNAVEL_SAMPLE_DIR) / "hb090607.lzh").loaded);
    }

    test::TempDir home_;
    // session_ is built from home_.path(), so home_ must be declared first, since members are made
    // in declaration order.
    RaceSession session_{home_.path()};
};

TEST_F(PrintTitleTest, TitlesThenBetLinesInColumnsOf32Bytes) {
    session_.ShowRace(kTokyo10);
    ASSERT_TRUE(session_.Shown().panel.labelVisible[14]);  // the 3連単 formation is offered
    const std::vector<std::string> lines = PrintTitleLines(session_.Shown());
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], session_.Shown().header.RaceTitle1);
    EXPECT_EQ(lines[1], session_.Shown().header.RaceTitle2);
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], NigeText(session_.Shown().nigeCount));
    // The fifth and ninth lines are blanks that separate the groups of bet lines.
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[8], "");
    const auto& label = session_.Shown().panel.labelText;
    EXPECT_EQ(lines[5], PadRight("馬連(流し) 買い目数" + label[0], 32) +
                            PadRight("馬単(流し) 買い目数" + label[5], 32));
    EXPECT_EQ(lines[6], PadRight(PadLeft(label[1], 2) + "軸⇒" + label[2], 32) +
                            PadRight(PadLeft(label[6], 2) + "軸⇒" + label[7], 32));
    EXPECT_EQ(lines[9], PadRight(label[18] + "(ﾌｫｰﾒｰｼｮﾝ) 買い目数" + label[10], 32) +
                            PadRight("3連単(ﾌｫｰﾒｰｼｮﾝ) 買い目数" + label[14], 32));
    // Two columns of 32 bytes: 1着 of the second column is lblKai16, 2着 lblKai15.
    EXPECT_EQ(lines[10], PadRight("1着⇒" + label[11], 32) + PadRight("1着⇒" + label[16], 32));
    EXPECT_EQ(lines[11], PadRight("2着⇒" + label[12], 32) + PadRight("2着⇒" + label[15], 32));
    for (std::size_t i = 5; i < lines.size(); ++i) {
        if (!lines[i].empty()) {
            // Every line that is not blank fills both columns: 64 bytes once coded as CP932,
            // whatever mix of full- and half-width text the labels hold.
            EXPECT_EQ(Cp932Width(lines[i]), 64u) << i;
        }
    }
}

TEST_F(PrintTitleTest, OneColumnWithoutThe3RentanBoxAndNoBetsWithoutMarks) {
    for (const int race : {kTokyo6, kTokyo11}) {
        session_.ShowRace(race);
        const std::vector<std::string> lines = PrintTitleLines(session_.Shown());
        ASSERT_EQ(lines.size(), 13u) << race;
        // Without the second box, the formation line has just one 32-byte column.
        EXPECT_EQ(lines[9], PadRight(session_.Shown().panel.labelText[18] + "(ﾌｫｰﾒｰｼｮﾝ) 買い目数" +
                                         session_.Shown().panel.labelText[10],
                                     32))
            << race;
        // The last line is also only one column wide.
        EXPECT_EQ(Cp932Width(lines[12]), 32u) << race;
    }

    session_.ShowRace(kNoStats);
    ASSERT_EQ(session_.Shown().MarkedHorses[0], 0);
    // With no marks there are no bet lines, only the titles, a blank, the nige text and a blank.
    EXPECT_EQ(
        PrintTitleLines(session_.Shown()),
        (std::vector<std::string>{session_.Shown().header.RaceTitle1, session_.Shown().header.RaceTitle2, "",
                                  NigeText(session_.Shown().nigeCount), ""}));
}

TEST(PrintedColumnCount, EndsWith2SoumaeUnless3SoumaeShown) {
    // 12 columns are printed, and 13 when the flag is set.
    EXPECT_EQ(PrintedColumnCount(false), 12);
    EXPECT_EQ(PrintedColumnCount(true), 13);
}

}  // namespace
}  // namespace lunavel
