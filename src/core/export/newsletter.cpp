/*
 * Builds the day's HTML newsletter pages and writes them to a folder. GroupPages splits the races
 * into course pages, and MakeNewsletter walks those races: for each one it refills a single shared
 * HtmlGrid and turns it into a block with RaceHtml. It then builds each page from the head lines,
 * the race index, its race blocks in order and the footer, all joined with CR LF. WriteNewsletter
 * refuses existing pages unless `replace` is set, writes every page to a temporary sibling, and
 * renames them only after all were written.
 */
#include "core/export/newsletter.h"

#include <system_error>

#include "core/error.h"
#include "core/export/export_file.h"
#include "core/fileio.h"
#include "core/text/html_text.h"
#include "core/text/strings.h"

namespace lunavel {

namespace fs = std::filesystem;

namespace {

// The title placed in every page's head by MakeNewsletter.
constexpr std::string_view kTitle = "ルナヴェル メルマガサービス";
constexpr std::string_view kBodyColor = "#FFFFFF";

// Rows of the bet boxes: the heading row, the white rows, and the end of every row.
constexpr std::string_view kHeadRow = "<TR><TD BGCOLOR=\"#5AB5FE\"class=\"c0\" nowrap>";
constexpr std::string_view kWhiteRow = "<TR><TD BGCOLOR=\"#FFFFFF\" class=\"c1\" nowrap>";
constexpr std::string_view kRowEnd = "</TD></TR>";

// Follows every race block; its link jumps to the anchor "a0" that IndexPiece puts at the top of
// each page.
constexpr std::string_view kTopMenuLine =
    "<BR><HR align=\"left\" width=\"600\" size=\"1\"><TABLE WIDTH=\"600\" BORDER=\"0\" CELLSPACING=\"0\" "
    "CELLPADDING=\"0\"><TR><TD ALIGN=\"RIGHT\"><font size=\"2\"><a "
    "href=\"#a0\">トップメニュー</a></font></TD>"
    "</TR></TABLE><BR>";

// The text goes in as given, without escaping, so callers pass ready HTML such as the panel
// labels.
std::string Row(std::string_view open, std::string_view text) {
    std::string row(open);
    row += text;
    row += kRowEnd;
    return row;
}

void Append(std::vector<std::string>& lines, std::initializer_list<std::string_view> more) {
    for (const std::string_view line : more)
        lines.emplace_back(line);
}

// Two nested tables: the outer cell's #0080FF background shows through the inner table's one-pixel
// cell spacing around the given rows.
void BetBox(std::vector<std::string>& lines, std::initializer_list<std::string> rows) {
    Append(lines, {"<TABLE WIDTH=\"100%\"  BORDER=\"0\" CELLSPACING=\"0\" CELLPADDING=\"0\">",
                   "<TR><TD BGCOLOR=\"#0080FF\">",
                   "<TABLE WIDTH=\"100%\"  BORDER=\"0\" CELLSPACING=\"1\" CELLPADDING=\"2\">"});
    lines.insert(lines.end(), rows.begin(), rows.end());
    Append(lines, {"</TABLE>", "</TD></TR>", "</TABLE>"});
}

// Kept as separate lines so MakeNewsletter can append the page body before joining; HtmlHeader
// joins them directly.
std::vector<std::string> HtmlHeaderLines(std::string_view title, std::string_view bodyColor) {
    std::vector<std::string> lines{
        "<HTML>",
        "<HEAD>",
        "<TITLE>" + std::string(title) + "</TITLE>",
        "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=shift_jis\">",
        "<STYLE TYPE=\"text/css\">",
        "<!--",
        ".small{ font-size:12px;}",
        "a{ text-decoration: none;}",
        "a:hover{ text-decoration: underline;}",
        "a:active{ text-decoration: underline;}",
        "#result { width: 650px;\tpadding-left: 45px;}"};
    // Rules c0 … c9 carry the same declarations MatchStyleClass compares against, so result table
    // classes rewritten to c<K> find their rule here.
    const auto& styles = PageStyles();
    for (std::size_t n = 0; n < styles.size(); ++n)
        lines.push_back(".c" + std::to_string(n) + " " + std::string(styles[n]));
    Append(lines, {"-->", "</STYLE>", "</HEAD>"});
    lines.push_back("<BODY BGCOLOR=\"" + std::string(bodyColor) +
                    "\" TEXT=\"#000000\" LINK=\"#336699\" VLINK=\"#336699\" ALINK=\"#3399CC\">");
    return lines;
}

// The race index at the top of page i, as one piece.
std::string IndexPiece(int i, const NewsletterPage& page) {
    // The heading colour is PageColors()[i], so i must be a page index below kMaxNewsletterPages.
    // The returned piece is already joined, so it ends in CR LF before the page joins it again.
    std::vector<std::string> lines{
        "<a name=\"a0\"></a>",
        "<table width=\"250\" border=\"0\" cellpadding=\"2\" cellspacing=\"1\" CLASS=\"small\"><tr><td "
        "colspan=\"2\" align=\"center\" bgcolor=\"" +
            std::string(PageColors()[static_cast<std::size_t>(i)]) + "\"><b><font color=\"#FFFFFF\">" +
            HtmlEscape(page.name) + "</font></b></td></tr>",
        "<tr><td width=\"20\" height=\"20\" align=\"center\" bgcolor=\"#CCCCCC\"><div "
        "align=\"center\"><b>Ｒ</b></div></td><td width=\"230\" height=\"20\" align=\"center\" "
        "bgcolor=\"#CCCCCC\"><b>レース名</b></td></tr>"};
    // Race numbers and anchors are 1-based: on page 1, race 2 links to "#b2", the anchor
    // MakeNewsletter writes before that race's block.
    for (std::size_t d = 1; d <= page.races.size(); ++d) {
        const std::string number = std::to_string(d);
        lines.push_back(
            "<tr><td width=\"20\" height=\"20\" align=\"center\" bgcolor=\"#CCCCCC\"><div "
            "align=\"center\"><font color=\"#000000\">" +
            number +
            "</font></div></td><td width=\"230\" height=\"20\" bgcolor=\"#EEEEEE\"><font "
            "color=\"#000000\"><a HREF=\"#" +
            PageLetter(i) + number + "\">" + HtmlEscape(page.races[d - 1]) + "</a></font></td></tr>");
    }
    lines.emplace_back("</table>");
    return JoinCrLf(lines);
}

}  // namespace

// Page 0 gives "a", page 2 gives "c".
std::string PageLetter(int i) {
    return std::string(1, static_cast<char>('a' + i));
}

const std::array<std::string_view, kMaxNewsletterPages>& PageColors() {
    static constexpr std::array<std::string_view, kMaxNewsletterPages> colours{"#666633", "#660000",
                                                                               "#003366"};
    return colours;
}

std::vector<NewsletterPage> GroupPages(const RaceDay& day) {
    // The first page is opened before the loop, named after race 0's course, so the loop only
    // opens pages where the course changes.
    std::vector<NewsletterPage> pages{{day.Races[0].RaceCourse, {}}};
    for (int r = 0; r < day.RaceCount; ++r) {
        const RaceHeader& race = day.Races[static_cast<std::size_t>(r)];
        if (r > 0) {
            const RaceHeader& previous = day.Races[static_cast<std::size_t>(r) - 1];
            // A date change ends the grouping, and the remaining races belong to no page. Example:
            // courses A, A, B, C, D on one date give pages A(2), B(1), C(1), and D stops the loop.
            if (race.RaceDate != previous.RaceDate) break;
            if (race.RaceCourse != previous.RaceCourse) {
                // Stops at the race that would open a page beyond kMaxNewsletterPages.
                if (pages.size() == kMaxNewsletterPages) break;
                pages.push_back({race.RaceCourse, {}});
            }
        }
        // Each summary goes to the most recently opened page.
        pages.back().races.push_back(race.RaceSummary);
    }
    return pages;
}

std::string HtmlHeader(std::string_view Title, std::string_view BodyColor) {
    return JoinCrLf(HtmlHeaderLines(Title, BodyColor));
}

std::string HtmlFooter() {
    return JoinCrLf({"</BODY>", "</HTML>"});
}

// `results` must already hold this race's table; MakeNewsletter calls FillHtmlGrid just before
// this.
std::string RaceHtml(const RaceAnalysis& race, const HtmlGrid& results) {
    std::vector<std::string> lines;
    Append(lines, {"<TABLE CELLPADDING=\"0\" CELLSPACING=\"0\" BORDER=\"0\">", "<TR>", "<TD NOWRAP>"});
    // The titles come from the records; the front-runner line is the program's own.
    lines.push_back("<SPAN CLASS=\"small\">" + HtmlEscape(race.header.RaceTitle1) + "<BR>" +
                    HtmlEscape(race.header.RaceTitle2) + "<BR>" + NigeText(race.nigeCount) +
                    "</SPAN><BR><BR>");

    // Label indices used here: 0–4 for the quinella box, 5–9 for the exacta box, 10–13 with 18 for
    // the formation box, and 14–17 for the trifecta box.
    if (HasTickets(race.tickets)) {
        const auto& label = race.panel.labelText;
        Append(lines, {"<TABLE WIDTH=\"600\"  BORDER=\"0\" CELLSPACING=\"0\" CELLPADDING=\"0\">",
                       "<TR><TD WIDTH=\"130\" VALIGN=\"TOP\">"});
        BetBox(lines, {Row(kHeadRow, "馬連(流し) " + label[0]), Row(kWhiteRow, label[1] + "軸⇒" + label[2]),
                       Row(kWhiteRow, label[3] + "軸⇒" + label[4])});
        Append(lines, {"<TD WIDTH=\"5\"> </TD>", "<TD WIDTH=\"130\" VALIGN=\"TOP\">"});
        BetBox(lines, {Row(kHeadRow, "馬単(流し) " + label[5]), Row(kWhiteRow, label[6] + "軸⇒" + label[7]),
                       Row(kWhiteRow, label[8] + "軸⇒" + label[9])});
        Append(lines, {"</TD>", "<TD WIDTH=\"5\"> </TD>", "<TD WIDTH=\"163\" VALIGN=\"TOP\">"});
        BetBox(lines, {Row(kHeadRow, label[18] + "(フォーメーション) " + label[10]),
                       Row(kWhiteRow, "1着⇒" + label[11]), Row(kWhiteRow, "2着⇒" + label[12]),
                       Row(kWhiteRow, "3着⇒" + label[13])});
        Append(lines,
               {"</TD>", "<TD WIDTH=\"5\" VALIGN=\"TOP\"> </TD>", "<TD WIDTH=\"162\" VALIGN=\"TOP\">"});
        // Without the trifecta box the fourth cell is still opened and closed, so the row keeps
        // the same four cells.
        if (IsTrifectaRace(race.raceNumber) && race.panel.labelVisible[14]) {
            BetBox(lines,
                   {Row(kHeadRow, "3連単(フォーメーション) " + label[14]), Row(kWhiteRow, "1着⇒" + label[16]),
                    Row(kWhiteRow, "2着⇒" + label[15]), Row(kWhiteRow, "3着⇒" + label[17])});
        }
        Append(lines, {"</TD>", "</TR>", "</TABLE>", "</BR>"});
    }

    Append(lines, {"<TABLE CELLPADDING=\"0\" CELLSPACING=\"0\" BORDER=\"0\" WIDTH=\"600\">", "<TR>",
                   "<TD BGCOLOR=\"#0080FF\">"});
    std::vector<std::string> table = ResultTableLines(results);
    lines.insert(lines.end(), std::make_move_iterator(table.begin()), std::make_move_iterator(table.end()));
    // The first three tags close the result wrapper; the last three close the outer table opened
    // at the start.
    Append(lines, {"</TD>", "</TR>", "</TABLE>", "</TD>", "</TR>", "</TABLE>"});
    return JoinCrLf(lines);
}

std::string NewsletterPageName(const RaceDay& day, int page) {
    // Every page uses race 0's date, so the pages of one day differ only in their letter.
    return "lvm" + ExportDateText(day.Races[0].RaceDate) + "_" + PageLetter(page) + ".html";
}

std::vector<NewsletterFile> MakeNewsletter(const RaceDay& day, const RaceAnalyser& analyse,
                                           const WalkControl& control, bool* completed) {
    // Only races placed on a page are walked, which can be fewer than RaceCount when grouping
    // stopped early.
    const std::vector<NewsletterPage> pages = GroupPages(day);
    int races = 0;
    for (const NewsletterPage& page : pages)
        races += static_cast<int>(page.races.size());

    std::vector<std::string> blocks;
    HtmlGrid results;
    const bool done = WalkRaces(
        races, day.RaceCount, analyse,
        [&](const RaceAnalysis& race) {
            // The one grid is overwritten for each race, so it must be rendered before the next
            // race is filled.
            FillHtmlGrid(race, results);
            blocks.push_back(RaceHtml(race, results));
        },
        control);
    // `done` is false when the walk stopped before every race.
    if (completed != nullptr) *completed = done;

    std::vector<NewsletterFile> files;
    // Blocks are in walk order, so g continues across pages. Example: pages of 3 and 2 races take
    // blocks 0–2 and 3–4.
    std::size_t g = 0;  // the next race block, running on across pages
    for (int i = 0; i < static_cast<int>(pages.size()); ++i) {
        const NewsletterPage& page = pages[static_cast<std::size_t>(i)];
        std::vector<std::string> items = HtmlHeaderLines(kTitle, kBodyColor);
        // A piece is one item ending in its own line break, so the file shows an empty line after it.
        items.push_back(IndexPiece(i, page));
        Append(items, {"<DIV ID=\"result\">", "<HR align=\"left\" width=\"600\" size=\"1\">", "<BR>"});
        // After a cancel, `blocks` is short, and `g < blocks.size()` leaves later pages with their
        // index but no blocks.
        for (std::size_t d = 1; d <= page.races.size() && g < blocks.size(); ++d, ++g) {
            items.push_back("<a name=\"" + PageLetter(i) + std::to_string(d) + "\"></a>");
            // Each block is used once, so it is moved, not copied.
            items.push_back(std::move(blocks[g]));
            items.emplace_back(kTopMenuLine);
        }
        items.emplace_back("</DIV>");
        items.push_back(HtmlFooter());
        files.push_back({NewsletterPageName(day, i), JoinCrLf(items)});
    }
    return files;
}

// symlink_status counts any entry under the name, including a link; an error on a name makes that
// name count as absent.
bool NewsletterPagesExist(const RaceDay& day, const fs::path& folder) {
    std::error_code ec;
    const std::size_t pageCount = GroupPages(day).size();
    for (std::size_t i = 0; i < pageCount; ++i)
        if (fs::exists(fs::symlink_status(folder / NewsletterPageName(day, static_cast<int>(i)), ec)))
            return true;
    return false;
}

std::vector<fs::path> WriteNewsletter(const RaceDay& day, const RaceAnalyser& analyse, const fs::path& folder,
                                      bool replace, const WalkControl& control) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) throw IoError("フォルダがありません。\r\n" + folder.string());
    const std::size_t pageCount = GroupPages(day).size();
    // All names are checked before the walk, so a refusal costs no analysis.
    for (std::size_t i = 0; i < pageCount; ++i)
        RefuseExisting(folder / NewsletterPageName(day, static_cast<int>(i)), replace);

    // The pages are one set: every page is written under a temporary name first and the pages are
    // renamed into place only when all were written, so a failure never leaves new pages beside old ones.
    const std::vector<NewsletterFile> files = MakeNewsletter(day, analyse, control);
    // The final paths, kept in the same order as temporaries so each temporary renames to its own
    // target.
    std::vector<fs::path> written;
    std::vector<fs::path> temporaries;
    // The number of temporaries already renamed; on failure only the temporaries from this index
    // on are removed.
    std::size_t renamed = 0;
    try {
        for (const NewsletterFile& file : files) {
            const fs::path path = folder / file.name;
            // Checked again because the walk took time and a page could have appeared meanwhile.
            RefuseExisting(path, replace);
            // A folder in the way would stop the renames half done.
            if (fs::is_directory(fs::symlink_status(path, ec)))
                throw IoError(IoMessage("置き換えられません", path));
            temporaries.push_back(WriteTemporarySibling(path, ExportTextBytes(file.text)));
            written.push_back(path);
        }
        // Renames run only after every temporary was written, one page at a time in file order.
        for (; renamed < written.size(); ++renamed) {
            fs::rename(temporaries[renamed], written[renamed], ec);
            if (ec) throw IoError(IoErrorMessage(ec.value(), written[renamed]));
        }
    } catch (...) {
        // Temporaries already renamed are now the pages themselves, so removal starts at
        // `renamed`.
        for (std::size_t i = renamed; i < temporaries.size(); ++i)
            fs::remove(temporaries[i], ec);
        throw;
    }
    return written;
}

}  // namespace lunavel
