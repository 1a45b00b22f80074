#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/card/race_analysis.h"
#include "core/data/race_day.h"
#include "core/export/day_walk.h"
#include "core/export/html_grid.h"

// The HTML newsletter: one page per course of the day (at most three), each with a race index and,
// for every race, its titles, bet boxes and result table. Texts are UTF-8 with CR LF line ends;
// WriteNewsletter saves them as CP932.
namespace lunavel {

inline constexpr int kMaxNewsletterPages = 3;

// "a", "b", "c" for pages 0, 1, 2.
std::string PageLetter(int i);

// Heading colour of each page's race index: "#666633", "#660000", "#003366".
const std::array<std::string_view, kMaxNewsletterPages>& PageColors();

// A page: its course name and the summaries of its races, which are consecutive races of the day.
struct NewsletterPage {
    std::string name;
    std::vector<std::string> races;
};

// Groups races into pages: a new page where the course changes, at most three pages; the grouping
// stops at the first race of another date and at the race that would start a fourth page. Page 0
// always exists (named after race 0's course).
std::vector<NewsletterPage> GroupPages(const RaceDay& day);

// The page head: <HTML> … <BODY …> with the title, the style sheet (c0 … c9) and the body colour;
// every line ends in CR LF.
std::string HtmlHeader(std::string_view Title, std::string_view BodyColor);
// "</BODY>" and "</HTML>", each ending in CR LF.
std::string HtmlFooter();

// The block of an analysed race: titles, the bet boxes when it has bets, and the result table of the
// filled `results`; every line ends in CR LF.
std::string RaceHtml(const RaceAnalysis& race, const HtmlGrid& results);

// File name of page i: "lvm" + yymmdd of race 0 + "_" + letter + ".html".
std::string NewsletterPageName(const RaceDay& day, int page);

// One page of the newsletter: its file name and its text (UTF-8, CR LF after every line).
struct NewsletterFile {
    std::string name;
    std::string text;
};

// The newsletter pages, through the walk over the races the pages hold. After a cancel the current
// page keeps the races done and later pages keep their index only. `completed` (when given) tells
// whether every race was walked.
std::vector<NewsletterFile> MakeNewsletter(const RaceDay& day, const RaceAnalyser& analyse,
                                           const WalkControl& control, bool* completed = nullptr);

// True when a page of the day's newsletter is already in `folder` (writing would replace it).
bool NewsletterPagesExist(const RaceDay& day, const std::filesystem::path& folder);

// Writes the pages into `folder`. Existing pages are replaced only when `replace`; otherwise
// InputError ("同名のファイルが存在します。") before anything is walked or written. IoError when a
// page cannot be written. Returns the paths written.
std::vector<std::filesystem::path> WriteNewsletter(const RaceDay& day, const RaceAnalyser& analyse,
                                                   const std::filesystem::path& folder, bool replace,
                                                   const WalkControl& control);

}  // namespace lunavel
