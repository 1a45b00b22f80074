// The newsletter's parts: page grouping, the result grid and its classes, the race block.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/betting/bets.h"
#include "core/export/html_grid.h"
#include "core/export/newsletter.h"
#include "core/text/cp932.h"
#include "test_support.h"

namespace lunavel {
namespace {

// Each case expects one page per run of consecutive races that share course and date. A fourth
// course is dropped, a date change stops the grouping, and a day with no races still gives one
// page with an empty name and no races.
TEST(NewsletterPagesTest, GroupsConsecutiveRacesOfOneCourseIntoAtMostThreePages) {
    struct Race {
        const char* course;
        const char* date;
    };
    struct Case {
        const char* what;
        std::vector<Race> races;
        std::vector<std::string> names;
        std::vector<std::size_t> sizes;
    };
    // Two different dates let the "date change" case put the same course on two days.
    const char* day1 = "2009/06/07(日)";
    const char* day2 = "2009/06/08(月)";
    // Takes the vector by value and returns the grown copy, so calls nest: repeat(repeat({}, "東京",
    // day1, 12), "阪神", day1, 12) gives twelve 東京 races followed by twelve 阪神 races.
    auto repeat = [](std::vector<Race> races, const char* course, const char* date, int n) {
        for (int i = 0; i < n; ++i)
            races.push_back({course, date});
        return races;
    };
    const std::vector<Case> cases{
        {"two courses", repeat(repeat({}, "東京", day1, 12), "阪神", day1, 12), {"東京", "阪神"}, {12, 12}},
        {"a fourth course is left out",
         repeat(repeat(repeat(repeat({}, "東京", day1, 2), "阪神", day1, 3), "函館", day1, 1), "中京", day1,
                4),
         {"東京", "阪神", "函館"},
         {2, 3, 1}},
        {"a date change ends the day", repeat(repeat({}, "東京", day1, 2), "東京", day2, 3), {"東京"}, {2}},
        {"a course met again starts a page",
         {{"東京", day1}, {"阪神", day1}, {"東京", day1}},
         {"東京", "阪神", "東京"},
         {1, 1, 1}},
        {"no races", {}, {""}, {0}},
    };
    for (const Case& c : cases) {
        // Only course, date and summary are filled; the summary "summary r" carries the race's
        // position, so the checks can tell which race landed on which page.
        RaceDay day;
        day.RaceCount = static_cast<int>(c.races.size());
        for (std::size_t r = 0; r < c.races.size(); ++r) {
            day.Races[r].RaceCourse = c.races[r].course;
            day.Races[r].RaceDate = c.races[r].date;
            day.Races[r].RaceSummary = "summary " + std::to_string(r);
        }
        const std::vector<NewsletterPage> pages = GroupPages(day);
        ASSERT_EQ(pages.size(), c.names.size()) << c.what;
        // Counts across all pages: in the fourth-course case the pages hold summaries 0-1, 2-4 and
        // 5, and the 中京 races 6-9 appear on no page.
        std::size_t next = 0;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            EXPECT_EQ(pages[i].name, c.names[i]) << c.what;
            ASSERT_EQ(pages[i].races.size(), c.sizes[i]) << c.what;
            for (const std::string& summary : pages[i].races)
                EXPECT_EQ(summary, "summary " + std::to_string(next++)) << c.what;
        }
    }
    // Page indexes 0 to 2 map to the letters a, b and c; the colours are checked by index only.
    EXPECT_EQ(PageLetter(0) + PageLetter(1) + PageLetter(2), "abc");
    EXPECT_EQ(PageColors()[0], "#666633");
    EXPECT_EQ(PageColors()[1], "#660000");
    EXPECT_EQ(PageColors()[2], "#003366");
}

// Each rule is built with class number k + 3 and the body of page style k, and k is expected back,
// so the match comes from the rule's body rather than its class number.
TEST(NewsletterPagesTest, MatchStyleClass) {
    for (int k = 0; k < kPageStyleCount; ++k) {
        const std::string rule =
            ".c" + std::to_string(k + 3) + " " + std::string(PageStyles()[static_cast<std::size_t>(k)]);
        EXPECT_EQ(MatchStyleClass(rule), k) << rule;
    }
    // A body that is none of the page styles gives no index, whatever class number stands in front
    // of it.
    EXPECT_EQ(MatchStyleClass(".c4 {background-color: #F0F0F0;color: #000000;font-size:9pt;font-family: ＭＳ "
                              "Ｐゴシック;vertical-align: middle}"),
              std::nullopt);
    EXPECT_EQ(MatchStyleClass(".c1 {background-color: #FFFFFF;color: #000000}"), std::nullopt);
    // A line that is no style rule at all gives no index either.
    EXPECT_EQ(MatchStyleClass("</style>"), std::nullopt);
}

// A shown race set by hand: five runners with the cells the race grid gives them.
class NewsletterGridTest : public ::testing::Test {
protected:
    // The hand-set inputs of one runner; win and ret go to WinPoint and ReturnPoint, and their sum
    // goes to TotalPoint.
    struct Runner {
        int frame;
        std::string style, change, type;
        double win, ret;
        int popularity;
    };

    void SetUp() override {
        EnsureUtf8Locale();
        // The five runners cover frames 9 and 0 outside 1-8, an empty style, change and type, zero
        // points, and popularities 0 and 12.
        const std::vector<Runner> runners{
            {1, "逃げ", "別ﾄﾗｯｸ", "SS", 5.5, 5.5, 3}, {2, "差し", "延長", "D", 3.0, 7.9, 0},
            {9, "先行", "", "M", 6.0, 0.0, 12},       {0, "", "", "", 0.0, 0.0, 1},
            {8, "追込", "同距離", "S", 5.0, 5.0, 2},
        };
        race_.statsLoaded = true;
        race_.MarkedHorses = {1, 0, 3, 0, 0, 0};  // ◎ horse 1, △ horse 3
        race_.runners.resize(runners.size());
        race_.RunnerForms.resize(runners.size());
        for (std::size_t k = 0; k < runners.size(); ++k) {
            const Runner& in = runners[k];
            // Horse numbers are 1 to 5 in input order, so ◎ on horse 1 lands on grid row 1 and △
            // on horse 3 on row 3; row 0 is the header.
            race_.runners[k].horse = static_cast<int>(k) + 1;
            race_.runners[k].frame = in.frame;
            // markOrder is taken from the same mark list, so the runner's order and MarkedHorses
            // agree.
            race_.runners[k].markOrder = MarkOrder(race_.MarkedHorses, static_cast<int>(k) + 1);
            TBachu& runner = race_.RunnerForms[k];
            runner.HorseName = "ウマ" + std::to_string(k + 1);
            runner.Weight = "57.0";
            runner.Jockey = "騎手";
            runner.RunningStyle = in.style;
            runner.DistanceChange = in.change;
            runner.PointType = in.type;
            runner.WinPoint = in.win;
            runner.ReturnPoint = in.ret;
            // 5.5 + 5.5 = 11.0 for runner 1 and 3.0 + 7.9 = 10.9 for runner 2: the values checked
            // in column 11.
            runner.TotalPoint = in.win + in.ret;
            runner.Popularity = in.popularity;
        }
        // The grid is built first, and ResultTableLines then turns its rows into the lines that
        // Line() indexes.
        FillHtmlGrid(race_, grid_);
        table_ = ResultTableLines(grid_);
    }

    // The exported line of a cell: "</style>", the table tag, then 14 lines a row.
    const std::string& Line(int row, int column) const {
        // Index 2 is the line that opens row 0, so cell (row, column) sits at 3 + row * 14 +
        // column; row 1, column 0 is table_[17].
        return table_[static_cast<std::size_t>(3 + row * 14 + column)];
    }

    RaceAnalysis race_;
    HtmlGrid grid_;
    std::vector<std::string> table_;
};

TEST_F(NewsletterGridTest, CellsAndClasses) {
    ASSERT_EQ(grid_.rows.size(), 6u);
    // Six rows (the header plus five runners) of 14 lines each, with two lines before them and two
    // after: 2 + 84 + 2 = 88.
    ASSERT_EQ(table_.size(), 2u + 6 * 14 + 2);
    EXPECT_EQ(table_[0], "</style>");
    EXPECT_EQ(table_[1], "<table border=\"0\" cellspacing=\"1\" cellpadding=\"2\"  width=\"100%\">");
    EXPECT_EQ(table_[table_.size() - 2], "</table>");
    EXPECT_EQ(table_.back(), "");
    // Row 0 is the header: each column carries class c0 and the text that HtmlGridHeaders holds at
    // its index.
    for (int column = 0; column < kHtmlColumns; ++column) {
        EXPECT_EQ(
            Line(0, column),
            "<td class='c0'>" + std::string(HtmlGridHeaders()[static_cast<std::size_t>(column)]) + "</td>");
    }
    // Row 1 shows ◎, half-width 別ﾄﾗｯｸ turned into full-width 別トラック, SS as full-width ＳＳ, and
    // popularity 3 as 3位. Its total of 11.0 is red and bold, while row 2's 10.9 is blue without
    // bold.
    struct Case {
        int row, column;
        std::string line;
    };
    // Empty values print as <br>: no mark, popularity 0, a return of 0.0 and a total of 0.0. Rows
    // 1 and 2 use c1 and rows 3 and 4 use c2, while the frame column takes classes of its own (c3
    // for frame 2, c9 for frame 8).
    const std::vector<Case> cases{
        {1, 0, "<td class='c1'><P ALIGN=\"center\">◎</P></td>"},
        {1, 1, "<td class='c1'><P ALIGN=\"center\">1</P></td>"},
        {1, 2, "<td class='c1'><P ALIGN=\"right\">1</P></td>"},
        {1, 3, "<td class='c1'>ウマ1</td>"},
        {1, 4, "<td class='c1'><P ALIGN=\"center\">57.0</P></td>"},
        {1, 5, "<td class='c1'>騎手</td>"},
        {1, 6, "<td class='c1'><font color=\"#FF3333\">逃げ</font>・別トラック</td>"},
        {1, 7, "<td class='c1'><P ALIGN=\"center\"><font color=\"#009900\"><B>ＳＳ</B></P></td>"},
        {1, 8, "<td class='c1'><P ALIGN=\"right\">3位</P></td>"},
        {1, 9, "<td class='c1'><P ALIGN=\"right\"><font color=\"#663399\">5.5</font></P></td>"},
        {1, 10, "<td class='c1'><P ALIGN=\"right\"><font color=\"#006600\">5.5</font></P></td>"},
        {1, 11, "<td class='c1'><P ALIGN=\"right\"><font color=\"#FF0000\"><B>11.0</B></font></P></td>"},
        {2, 0, "<td class='c1'><br></td>"},
        {2, 1, "<td class='c3'><P ALIGN=\"center\">2</P></td>"},
        {2, 8, "<td class='c1'><br></td>"},
        {2, 11, "<td class='c1'><P ALIGN=\"right\"><font color=\"#0033CC\">10.9</font></P></td>"},
        {3, 0, "<td class='c1'><P ALIGN=\"center\">△</P></td>"},
        {3, 6, "<td class='c2'><br></td>"},  // 先行 without a distance change
        {3, 7, "<td class='c2'><P ALIGN=\"center\"><font color=\"#FF9900\"><B>Ｍ</B></P></td>"},
        {3, 10, "<td class='c2'><br></td>"},
        {4, 11, "<td class='c2'><br></td>"},
        {5, 1, "<td class='c9'><P ALIGN=\"center\">8</P></td>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Line(c.row, c.column), c.line) << c.row << "," << c.column;
}

// Frames outside 1-8 have no page class: they keep the export's class number, in double quotes.
TEST_F(NewsletterGridTest, AStyleWithoutPageClassKeepsItsNumber) {
    // The export opens with a line at index 0 and then its ".c" rules. The loop walks them and
    // expects just one that MatchStyleClass cannot map; i - 1 is that rule's place among the rules
    // and is taken as the class number it was exported with.
    const std::vector<std::string> exported = GridHtmlExport(grid_);
    int unmatched = -1;
    for (std::size_t i = 1; exported[i].starts_with(".c"); ++i) {
        if (!MatchStyleClass(exported[i])) {
            EXPECT_EQ(unmatched, -1) << "one rule per distinct style";
            unmatched = static_cast<int>(i) - 1;
        }
    }
    ASSERT_GE(unmatched, 0);
    // The kept class is written in double quotes, while mapped classes are written in single
    // quotes, as in CellsAndClasses.
    const std::string kept = "<td class=\"c" + std::to_string(unmatched) + "\">";
    EXPECT_EQ(Line(3, 1), kept + "<P ALIGN=\"center\">9</P></td>");
    EXPECT_EQ(Line(4, 1), kept + "<P ALIGN=\"center\">0</P></td>");  // no frame cell: frame 0
}

TEST_F(NewsletterGridTest, RaceBlockWithAndWithoutBets) {
    RaceAnalysis race;
    race.header.RaceTitle1 = "T1";
    race.header.RaceTitle2 = "T2";
    race.nigeCount = 1;
    // Closes the block with an empty fourth cell; this is expected exactly when the 3連単 box is
    // absent.
    const std::string fourthCellEmpty =
        "<TD WIDTH=\"162\" VALIGN=\"TOP\">\r\n</TD>\r\n</TR>\r\n</TABLE>\r\n</BR>\r\n";
    const std::string trifectaBox =
        "<TR><TD BGCOLOR=\"#5AB5FE\"class=\"c0\" nowrap>3連単(フォーメーション) 20点</TD></TR>";

    // No marks: titles and the table only.
    race.tickets = BuildTickets({}, BetMode::Trio, 10);
    // With no marks no bet line is written, so "馬連" never appears and the block closes right after
    // the result table.
    std::string html = RaceHtml(race, grid_);
    EXPECT_TRUE(
        html.starts_with("<TABLE CELLPADDING=\"0\" CELLSPACING=\"0\" BORDER=\"0\">\r\n<TR>\r\n<TD "
                         "NOWRAP>\r\n<SPAN CLASS=\"small\">T1<BR>T2<BR>逃げ頭数⇒1頭</SPAN><BR><BR>\r\n<TABLE "
                         "CELLPADDING=\"0\" CELLSPACING=\"0\" BORDER=\"0\" WIDTH=\"600\">\r\n"));
    EXPECT_EQ(html.find("馬連"), std::string::npos);
    EXPECT_TRUE(
        html.ends_with("</table>\r\n\r\n</TD>\r\n</TR>\r\n</TABLE>\r\n</TD>\r\n</TR>\r\n</TABLE>\r\n"));

    // ◎ of type S, ○ without a type, popularity 0 counting as 2 or better: the two-box 3連単 mode.
    const MarkedHorseList marks{1, 5, 3, 2, 4, 6};
    // Six empty forms; only the first, the ◎ horse, gets PointType S.
    std::vector<TBachu> runners(6);
    runners[0].PointType = "S";
    // The race number text is parsed, so "08" becomes 8; SelectBets then sets the panel and the
    // bet mode, and BuildTickets builds the tickets for that mode.
    auto selectBets = [&](const char* number) {
        race.raceNumber = std::stoi(number);
        lunavel::SelectBets(true, marks, runners, race.raceNumber, race.panel, race.betMode);
        race.tickets = BuildTickets(marks, race.betMode, race.raceNumber);
    };
    struct Case {
        const char* number;
        bool box;
    };
    // Race 10 expects the 3連単 box and race 08 does not, while the 馬連 流し line is the same for both,
    // so only the race number decides the box here.
    for (const Case c : {Case{"10", true}, Case{"08", false}}) {
        selectBets(c.number);
        html = RaceHtml(race, grid_);
        EXPECT_NE(
            html.find("<TR><TD BGCOLOR=\"#5AB5FE\"class=\"c0\" nowrap>馬連(流し) 9点</TD></TR>\r\n<TR><TD "
                      "BGCOLOR=\"#FFFFFF\" class=\"c1\" nowrap>1軸⇒5・3・2・4・6</TD></TR>"),
            std::string::npos)
            << c.number;
        EXPECT_EQ(html.find(trifectaBox) != std::string::npos, c.box) << c.number;
        EXPECT_EQ(html.find(fourthCellEmpty) != std::string::npos, !c.box) << c.number;
    }
    // The 3連単 box reads 1着 from panel label 16 and 2着 from label 15.
    selectBets("10");
    // The labels are set after SelectBets, so RaceHtml reads these texts and not what SelectBets
    // left in them.
    race.panel.labelText[15] = "X";
    race.panel.labelText[16] = "Y";
    html = RaceHtml(race, grid_);
    EXPECT_NE(html.find(trifectaBox +
                        "\r\n<TR><TD BGCOLOR=\"#FFFFFF\" class=\"c1\" nowrap>1着⇒Y</TD></TR>\r\n<TR><TD "
                        "BGCOLOR=\"#FFFFFF\" class=\"c1\" nowrap>2着⇒X</TD></TR>"),
              std::string::npos);
}

TEST(NewsletterTextTest, HeaderAndFooter) {
    // The title goes into TITLE and the colour into BODY BGCOLOR. The style block runs from
    // #result and .c0 to a .c9 rule holding PageStyles()[9], and lines end in CRLF.
    const std::string header = HtmlHeader("T", "#123456");
    EXPECT_TRUE(header.starts_with("<HTML>\r\n<HEAD>\r\n<TITLE>T</TITLE>\r\n"));
    EXPECT_NE(
        header.find("\r\n#result { width: 650px;\tpadding-left: 45px;}\r\n.c0 {background-color: #5FA2E4;"),
        std::string::npos);
    // The .c9 rule is the last one before the style comment closes.
    EXPECT_NE(header.find("\r\n.c9 " + std::string(PageStyles()[9]) + "\r\n-->\r\n</STYLE>\r\n</HEAD>\r\n"),
              std::string::npos);
    EXPECT_TRUE(
        header.ends_with("<BODY BGCOLOR=\"#123456\" TEXT=\"#000000\" LINK=\"#336699\" VLINK=\"#336699\" "
                         "ALINK=\"#3399CC\">\r\n"));
    EXPECT_EQ(HtmlFooter(), "</BODY>\r\n</HTML>\r\n");
}

}  // namespace
}  // namespace lunavel
