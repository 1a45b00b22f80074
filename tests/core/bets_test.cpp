/*
 * Checks the betting helpers. BuildTickets turns six marked slots (slot 0 the axis, slot 1 the
 * second mark, slots 2-5 the others), a BetMode and a race number into quinella, exacta, trio and
 * trifecta lists. Each ticket is six characters: three two-digit horse numbers, with 00 for an
 * empty place. SelectBets picks the mode from the race and runner popularity and fills a BetPanel.
 * BetText and BetTextLines lay the lists out six tickets to a line, so a change in ticket order
 * shows in several tests.
 */
#include "core/betting/bets.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>

namespace lunavel {
namespace {

using Tickets = std::vector<std::string>;

// Numbers below ten get a leading zero; by these checks races 9 and up are trifecta races and
// races up to 8 are not.
TEST(BetBasics, TwoDigitsAndTrifectaRace) {
    EXPECT_EQ(TwoDigits(3), "03");
    EXPECT_EQ(TwoDigits(12), "12");
    EXPECT_EQ(TwoDigits(0), "00");
    EXPECT_FALSE(IsTrifectaRace(1));
    EXPECT_FALSE(IsTrifectaRace(8));
    EXPECT_TRUE(IsTrifectaRace(9));
    EXPECT_TRUE(IsTrifectaRace(12));
}

// Horse 5 is the axis and 12 the second mark; the SelectBets test compares marks against this list
// to decide whether the shared label texts apply.
const MarkedHorseList kMarks{5, 12, 3, 8, 1, 14};

TEST(BuildTickets, WheelsAndTrioFormation) {
    // Race 8 is no trifecta race, so mode 0 gives no trifecta list. Quinella pairs the axis 5 with
    // each of the five others, then 12 with the four after it, for 9 ascending pairs ending in 00.
    // Exacta keeps place order: 5 first over five partners, then 12 first over five, for 10. Trio
    // holds 16 ascending triples.
    const TicketLists lists = BuildTickets(kMarks, BetMode{0}, 8);
    EXPECT_EQ(lists.QuinellaTickets, (Tickets{"051200", "030500", "050800", "010500", "051400", "031200",
                                              "081200", "011200", "121400"}));
    EXPECT_EQ(lists.ExactaTickets, (Tickets{"051200", "050300", "050800", "050100", "051400", "120500",
                                            "120300", "120800", "120100", "121400"}));
    EXPECT_EQ(lists.TrioTickets,
              (Tickets{"030512", "050812", "010512", "051214", "030508", "010305", "030514", "010508",
                       "050814", "010514", "030812", "010312", "031214", "010812", "081214", "011214"}));
    EXPECT_TRUE(lists.TrifectaTickets.empty());

    // Marks out of number order show that each trio triple is sorted: 12, 3, 7 becomes 030712.
    EXPECT_EQ(BuildTickets({12, 3, 7, 9, 10, 11}, BetMode{0}, 1).TrioTickets.front(), "030712");
}

// ◎ 9, ○ 4, △ 11, 2, 16, 7: not in number order, so a sort where none belongs shows.
const MarkedHorseList kTrifectaMarks{9, 4, 11, 2, 16, 7};

// Checks that no ticket repeats and that each has six characters with three different two-digit
// horses.
void ExpectDistinctTickets(const Tickets& tickets) {
    const std::set<std::string> unique(tickets.begin(), tickets.end());
    EXPECT_EQ(unique.size(), tickets.size());
    for (const std::string& t : tickets) {
        ASSERT_EQ(t.size(), 6u);
        EXPECT_TRUE(t.substr(0, 2) != t.substr(2, 2) && t.substr(0, 2) != t.substr(4, 2) &&
                    t.substr(2, 2) != t.substr(4, 2))
            << t;
    }
}

TEST(BuildTickets, TrifectaModeOneFirstIsAxisOrSecond) {
    // In race 11, mode 1 lets the axis 9 lead every ordered pair of the other five (5 × 4 = 20).
    // Then 4 leads every ordered pair of the rest, 9 included, for 40 unsorted tickets in slot
    // order.
    const TicketLists lists = BuildTickets(kTrifectaMarks, BetMode{1}, 11);
    const Tickets& t = lists.TrifectaTickets;
    ASSERT_EQ(t.size(), 40u);
    EXPECT_EQ(Tickets(t.begin(), t.begin() + 8),
              (Tickets{"090411", "090402", "090416", "090407", "091104", "091102", "091116", "091107"}));
    // In the block led by 4, the seconds run 9, 11, 2, 16, 7 in slot order with four thirds each,
    // so index 20 is 4-9-11 and index 24 is 4-11-9.
    EXPECT_EQ(t[20], "040911");
    EXPECT_EQ(t[24], "041109");
    EXPECT_EQ(t[39], "040716");
    ExpectDistinctTickets(t);
    // In a trifecta race the trio list keeps its 16 entries, all zeros.
    EXPECT_EQ(lists.TrioTickets, Tickets(16, "000000"));
}

TEST(BuildTickets, TrifectaModeTwoAxisFirstThenSecond) {
    // Mode 2 keeps the axis-first 20 of mode 1, then puts 9 second under each other horse in slot
    // order (4, 11, 2, 16, 7), four thirds each, ending at 7-9-16.
    const Tickets t = BuildTickets(kTrifectaMarks, BetMode{2}, 11).TrifectaTickets;
    ASSERT_EQ(t.size(), 40u);
    EXPECT_EQ(Tickets(t.begin(), t.begin() + 5), (Tickets{"090411", "090402", "090416", "090407", "091104"}));
    EXPECT_EQ(t[19], "090716");
    EXPECT_EQ(Tickets(t.begin() + 20, t.begin() + 25),
              (Tickets{"040911", "040902", "040916", "040907", "110904"}));
    EXPECT_EQ(t[39], "070916");
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(t[static_cast<std::size_t>(i)].substr(i < 20 ? 0 : 2, 2), "09") << i;
    ExpectDistinctTickets(t);
}

TEST(BuildTickets, TrifectaModeThreeRepeatsSecondPlaceTickets) {
    const Tickets t = BuildTickets(kTrifectaMarks, BetMode{3}, 11).TrifectaTickets;
    // Mode 3 is mode 1's 40 followed by mode 2's axis-second 20. 4-9-x appears in both parts
    // (indices 20-23 and 40-43), so the distinct check does not apply.
    const Tickets mode1 = BuildTickets(kTrifectaMarks, BetMode{1}, 11).TrifectaTickets;
    const Tickets mode2 = BuildTickets(kTrifectaMarks, BetMode{2}, 11).TrifectaTickets;
    ASSERT_EQ(t.size(), 60u);
    EXPECT_EQ(Tickets(t.begin(), t.begin() + 40), mode1);
    EXPECT_EQ(Tickets(t.begin() + 40, t.end()), Tickets(mode2.begin() + 20, mode2.end()));
    const Tickets baC{"040911", "040902", "040916", "040907"};
    EXPECT_EQ(Tickets(t.begin() + 20, t.begin() + 24), baC);
    EXPECT_EQ(Tickets(t.begin() + 40, t.begin() + 44), baC);
}

TEST(BuildTickets, SlotsWithoutHorseGiveZeros) {
    // An empty slot gives horse 0. Quinella and trio sort it to the front (000700, 000207), exacta
    // keeps place order (070000), and the lengths stay 9, 10 and 16, so tickets repeat.
    const TicketLists lists = BuildTickets({7, 2, 9, 0, 0, 0}, BetMode{0}, 3);
    EXPECT_EQ(lists.QuinellaTickets, (Tickets{"020700", "070900", "000700", "000700", "000700", "020900",
                                              "000200", "000200", "000200"}));
    EXPECT_EQ(lists.ExactaTickets, (Tickets{"070200", "070900", "070000", "070000", "070000", "020700",
                                            "020900", "020000", "020000", "020000"}));
    EXPECT_EQ(lists.TrioTickets,
              (Tickets{"020709", "000207", "000207", "000207", "000709", "000709", "000709", "000007",
                       "000007", "000007", "000209", "000209", "000209", "000002", "000002", "000002"}));

    // Mode 1 still gives 40 tickets, each empty third place writing 00, so 07-02-00 repeats three
    // times.
    const Tickets t = BuildTickets({7, 2, 9, 0, 0, 0}, BetMode{1}, 10).TrifectaTickets;
    ASSERT_EQ(t.size(), 40u);
    EXPECT_EQ(Tickets(t.begin(), t.begin() + 5), (Tickets{"070209", "070200", "070200", "070200", "070902"}));
}

TEST(BuildTickets, NoAxisNoTickets) {
    struct Case {
        int mode, race;
        std::size_t trifecta;
    };
    // Without an axis every list keeps its length but holds only zeros. The trifecta length still
    // follows the mode (none for 0, 40 for 1 and 2, 60 for 3), and the text shrinks to the single
    // no-bets line.
    for (const Case& c : {Case{0, 5, 0}, Case{1, 9, 40}, Case{2, 12, 40}, Case{3, 11, 60}}) {
        const TicketLists lists = BuildTickets({0, 4, 5, 6, 7, 8}, BetMode{c.mode}, c.race);
        EXPECT_EQ(lists.QuinellaTickets, Tickets(9, "000000"));
        EXPECT_EQ(lists.ExactaTickets, Tickets(10, "000000"));
        EXPECT_EQ(lists.TrioTickets, Tickets(16, "000000"));
        EXPECT_EQ(lists.TrifectaTickets, Tickets(c.trifecta, "000000")) << c.mode;
        EXPECT_EQ(BetTextLines(lists, c.race), Tickets{"このレースの買い目はありません"});
    }
}

// Fourteen runners; unmarked ones are all popular, so only the marked horses may decide.
std::vector<TBachu> Runners(const MarkedHorseList& marks, const std::array<int, 6>& popularity,
                            const std::string& honmeiType, const std::string& taikouType) {
    // Runners index by horse number - 1, so every mark must lie in 1..14 and the first two must be
    // nonzero.
    std::vector<TBachu> runners(14);
    for (TBachu& r : runners)
        r.Popularity = 1;
    for (std::size_t slot = 0; slot < marks.size(); ++slot)
        if (marks[slot] != 0)
            runners[static_cast<std::size_t>(marks[slot] - 1)].Popularity = popularity[slot];
    runners[static_cast<std::size_t>(marks[0] - 1)].PointType = honmeiType;
    runners[static_cast<std::size_t>(marks[1] - 1)].PointType = taikouType;
    return runners;
}

// In these cases race 8 gives mode 0. From race 9 on, a marked horse of popularity 2 or 0 counts
// as popular. With one, equal point types of the first two marks give mode 1 and different types
// mode 2; with none, mode 3 follows.
TEST(SelectBets, PanelAndModeByRaceAndPopularity) {
    const std::string all = "5・12・3・8・1・14";
    const std::string rest = "12・3・8・1・14";
    // Labels 0-4 show the quinella count, the axis, its partners, the second mark and its
    // partners; labels 5-9 do the same for exacta, where the second mark's partners include the
    // axis.
    const std::string labels0to9[] = {"9点",  "5", rest, "12", "3・8・1・14",
                                      "10点", "5", rest, "12", "5・3・8・1・14"};
    struct Case {
        const char* name;
        int race;
        MarkedHorseList marks;
        std::array<int, 6> popularity;
        const char* honmeiType;
        const char* taikouType;
        int mode;
        const char* pictures;  // kai0..kai3
        const char* visible;   // lblKai0..lblKai18
        std::map<int, std::string> texts;
    };
    const Case cases[] = {
        {"race 8",
         8,
         kMarks,
         {5, 4, 2, 6, 7, 9},
         "S",
         "M",
         0,
         "1110",
         "1111111111111100001",
         {{10, "16点"}, {11, "5・12"}, {12, all}, {13, all}, {18, "3連複"}}},
        {"same type",
         9,
         kMarks,
         {5, 4, 3, 6, 2, 9},
         "S",
         "S",
         1,
         "1110",
         "1111111111111100001",
         {{10, "40点"}, {11, "5・12"}, {12, all}, {13, all}, {18, "3連単"}}},
        {"types differ",
         11,
         kMarks,
         {5, 4, 3, 6, 2, 9},
         "S",
         "M",
         2,
         "1111",
         "1111111111111111111",
         {{10, "20点"},
          {11, "5"},
          {12, rest},
          {13, rest},
          {14, "20点"},
          {15, "5"},
          {16, rest},
          {17, rest},
          {18, "3連単"}}},
        {"no popular mark",
         11,
         kMarks,
         {5, 4, 3, 6, 7, 9},
         "S",
         "S",
         3,
         "1111",
         "1111111111111111111",
         {{10, "40点"},
          {11, "5・12"},
          {12, all},
          {13, all},
          {14, "20点"},
          {15, "5"},
          {16, rest},
          {17, rest},
          {18, "3連単"}}},
        // A marked horse without popularity counts as popular.
        {"popularity 0",
         10,
         kMarks,
         {5, 4, 3, 6, 7, 0},
         "S",
         "S",
         1,
         "1110",
         "1111111111111100001",
         {{10, "40点"}, {18, "3連単"}}},
        // An empty slot is no horse, not a horse of popularity 0.
        {"empty slot",
         12,
         {5, 12, 3, 8, 1, 0},
         {5, 4, 3, 6, 7, 0},
         "S",
         "M",
         3,
         "1111",
         "1111111111111111111",
         {{4, "3・8・1・0"}, {12, "5・12・3・8・1・0"}, {16, "12・3・8・1・0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BetPanel panel;
        // The mode starts at -1, so a call that left it unset fails the mode check.
        BetMode mode{-1};
        SelectBets(true, c.marks, Runners(c.marks, c.popularity, c.honmeiType, c.taikouType), c.race, panel,
                   mode);
        EXPECT_EQ(static_cast<int>(mode), c.mode);
        // Modes 0 and 1 hide the fourth picture and labels 14-17, which carry the axis-second half
        // of modes 2 and 3.
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(panel.pictureVisible[i], c.pictures[i] == '1') << "kai" << i;
        for (std::size_t i = 0; i < 19; ++i)
            EXPECT_EQ(panel.labelVisible[i], c.visible[i] == '1') << "lblKai" << i;
        if (c.marks == kMarks) {
            for (std::size_t i = 0; i < 10; ++i)
                EXPECT_EQ(panel.labelText[i], labels0to9[i]) << "lblKai" << i;
        }
        for (const auto& [index, text] : c.texts)
            EXPECT_EQ(panel.labelText[static_cast<std::size_t>(index)], text) << "lblKai" << index;
        // The trifecta count from BuildTickets must match the mode SelectBets chose.
        const std::size_t expectedTrifecta = c.mode == 0 ? 0 : c.mode == 3 ? 60 : 40;
        EXPECT_EQ(BuildTickets(c.marks, mode, c.race).TrifectaTickets.size(), expectedTrifecta);
    }
}

TEST(SelectBets, WithoutMarksHidesPanelAndKeepsMode) {
    BetPanel panel;
    BetMode mode{-1};
    // Race 11 with no popular mark sets mode 3, the value the hiding call must leave unchanged.
    SelectBets(true, kMarks, Runners(kMarks, {5, 4, 3, 6, 7, 9}, "S", "S"), 11, panel, mode);
    ASSERT_EQ(mode, BetMode::FirstAorBThenASecond);
    // Without marks every picture and label is hidden, including those the first call showed.
    SelectBets(false, MarkedHorseList{}, std::vector<TBachu>(14), 5, panel, mode);
    EXPECT_EQ(mode, BetMode::FirstAorBThenASecond);
    for (const bool shown : panel.pictureVisible)
        EXPECT_FALSE(shown);
    for (const bool shown : panel.labelVisible)
        EXPECT_FALSE(shown);
}

TEST(BetText, TrioRaceLayout) {
    // Numbers are right-aligned to two places, joined by '-', and tickets are spaced three apart.
    // A short last line keeps two trailing spaces in the first two sections; the last section ends
    // without them and without a newline.
    const std::string expected =
        "[馬連] 計9点\n"
        " 5-12   3- 5   5- 8   1- 5   5-14   3-12\n"
        " 8-12   1-12  12-14  \n"
        "\n"
        "[馬単] 計10点\n"
        " 5-12   5- 3   5- 8   5- 1   5-14  12- 5\n"
        "12- 3  12- 8  12- 1  12-14  \n"
        "\n"
        "[3連複] 計16点\n"
        " 3- 5-12   5- 8-12   1- 5-12   5-12-14   3- 5- 8   1- 3- 5\n"
        " 3- 5-14   1- 5- 8   5- 8-14   1- 5-14   3- 8-12   1- 3-12\n"
        " 3-12-14   1- 8-12   8-12-14   1-12-14";
    // Race 5 is no trifecta race, so the third section is the trio list.
    EXPECT_EQ(BetText(BuildTickets(kMarks, BetMode{0}, 5), 5), expected);
}

TEST(BetText, TrifectaRaceLayout) {
    const std::string expected =
        "[馬連] 計9点\n"
        " 4- 9   9-11   2- 9   9-16   7- 9   4-11\n"
        " 2- 4   4-16   4- 7  \n"
        "\n"
        "[馬単] 計10点\n"
        " 9- 4   9-11   9- 2   9-16   9- 7   4- 9\n"
        " 4-11   4- 2   4-16   4- 7  \n"
        "\n"
        "[3連単] 計40点\n"
        " 9- 4-11   9- 4- 2   9- 4-16   9- 4- 7   9-11- 4   9-11- 2\n"
        " 9-11-16   9-11- 7   9- 2- 4   9- 2-11   9- 2-16   9- 2- 7\n"
        " 9-16- 4   9-16-11   9-16- 2   9-16- 7   9- 7- 4   9- 7-11\n"
        " 9- 7- 2   9- 7-16   4- 9-11   4- 9- 2   4- 9-16   4- 9- 7\n"
        " 4-11- 9   4-11- 2   4-11-16   4-11- 7   4- 2- 9   4- 2-11\n"
        " 4- 2-16   4- 2- 7   4-16- 9   4-16-11   4-16- 2   4-16- 7\n"
        " 4- 7- 9   4- 7-11   4- 7- 2   4- 7-16";
    EXPECT_EQ(BetText(BuildTickets(kTrifectaMarks, BetMode{1}, 11), 11), expected);
}

TEST(BetText, SixtyTicketsEndOnAFullLine) {
    // Three headings, two blank separators and 2 + 2 + 10 ticket lines make 19: sixty tickets fill
    // ten lines exactly, with no empty line after them.
    const Tickets lines = BetTextLines(BuildTickets(kTrifectaMarks, BetMode{3}, 11), 11);
    ASSERT_EQ(lines.size(), 19u);
    EXPECT_EQ(lines[8], "[3連単] 計60点");
    EXPECT_EQ(lines[17], " 2- 9- 4   2- 9-11   2- 9-16   2- 9- 7  16- 9- 4  16- 9-11");
    EXPECT_EQ(lines[18], "16- 9- 2  16- 9- 7   7- 9- 4   7- 9-11   7- 9- 2   7- 9-16");
}

// The label is cut to seven bytes, full-width characters counting two and half-width katakana one,
// without splitting a character, then .txt is added; shorter labels stay whole.
TEST(ProposedBetFileName, FirstSevenBytes) {
    struct Case {
        const char* label;
        const char* name;
    };
    const Case cases[] = {
        {"東京11R サラ系３歳 未勝利", "東京11R.txt"},
        {"東京01東京", "東京01.txt"},  // the full-width 東 would need bytes 7 and 8
        {"ﾁﾘ01R ｻﾗ", "ﾁﾘ01R ｻ.txt"},   // half-width katakana count one byte
        {"札(地)01R", "札(地)0.txt"},
        {"東京", "東京.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProposedBetFileName(c.label), c.name) << c.label;
}

}  // namespace
}  // namespace lunavel
