// lunavel-cli run as a program: the JSON documents read back against the text output, the library
// commands, and the examples of docs/cli.md against the real output of the sample days.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli_runner.h"
#include "core/betting/bets.h"
#include "core/fileio.h"
#include "core/session/race_session.h"
#include "core/text/strings.h"
#include "core/views/map.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The program, the sample archives and the docs folder all come from build-time macros.
const fs::path kCli = LUNAVEL_CLI;
const fs::path kSample = LUNAVEL_SAMPLE_DIR;
const fs::path kDocs = LUNAVEL_DOCS_DIR;

using lunavel::test::CliRun;

// Runs the program with the arguments (the test's own words, quoted for the shell); stderr is
// dropped.
CliRun Cli(const fs::path& home, const std::vector<std::string>& args) {
    // Only stdout and the exit status are kept; error messages are discarded.
    return lunavel::test::RunShell(lunavel::test::CliCommand(kCli.string(), home.string(), args) +
                                   " 2>/dev/null");
}

std::vector<std::string> Lines(const std::string& text) {
    return lunavel::SplitLines(text);
}

// Splits at every tab. "a\t\tb" gives "a", "", "b", and a line without a tab gives one field, so
// an empty line gives one empty field.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

// A number of the document as the text output writes it: empty for null, one decimal for points.
std::string PointText(const Json& value) {
    // A null point prints as an empty column, matching the text output.
    return value.is_null() ? "" : lunavel::FormatPoint(value.get<double>());
}

// home_ is one library shared by every test in the suite, built once with both days imported. A
// test that changes the library works on a copy.
class CliTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id keeps concurrent runs apart, and remove_all clears anything left by an
        // earlier run with the same id.
        home_ = new fs::path(fs::temp_directory_path() / ("lunavel-cli-test-" + std::to_string(::getpid())));
        fs::remove_all(*home_);
        // Both sample days; the Sunday last, so it is the current day.
        ASSERT_EQ(Cli(*home_, {"import", (kSample / "hb090606.lzh").string()}).status, 0);
        ASSERT_EQ(Cli(*home_, {"import", (kSample / "hb090607.lzh").string()}).status, 0);
    }
    static void TearDownTestSuite() {
        fs::remove_all(*home_);
        delete home_;
    }

    // The text and the JSON output of one command; both must succeed, and the document is of
    // version 2 with readable keys throughout.
    static std::pair<std::string, Json> Both(const std::vector<std::string>& args) {
        const CliRun text = Cli(*home_, args);
        std::vector<std::string> jsonArgs = args;
        jsonArgs.insert(jsonArgs.begin(), "--json");
        const CliRun json = Cli(*home_, jsonArgs);
        EXPECT_EQ(text.status, 0);
        EXPECT_EQ(json.status, 0);
        // ordered_json keeps keys in the order written, so begin().key() is the first key of the
        // output; parse throws if the output is not JSON.
        Json document = Json::parse(json.out);
        EXPECT_EQ(document.begin().key(), "version");
        EXPECT_EQ(document["version"], 2);
        ExpectReadableKeys(document);
        return {text.out, document};
    }

    // No key names a window's control ("lblSeinen", "grdKurai" …).
    static void ExpectReadableKeys(const Json& value) {
        if (value.is_object()) {
            for (const auto& [key, item] : value.items()) {
                EXPECT_FALSE(key.starts_with("lbl") || key.starts_with("grd") || key.starts_with("Grid"))
                    << key;
                ExpectReadableKeys(item);
            }
        } else if (value.is_array()) {
            for (const Json& item : value)
                ExpectReadableKeys(item);
        }
    }

    static fs::path* home_;
};
fs::path* CliTest::home_ = nullptr;

TEST_F(CliTest, RacesShowAndBetsAsJson) {
    {
        const auto [text, json] = Both({"races"});
        // Each text line is the race's index and caption, separated by a tab, and there is one
        // line per race.
        const std::vector<std::string> lines = Lines(text);
        ASSERT_EQ(json["races"].size(), lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const Json& race = json["races"][i];
            EXPECT_EQ(std::to_string(race["index"].get<int>()) + "\t" + race["caption"].get<std::string>(),
                      lines[i]);
        }
    }
    for (const char* race : {"0", "3", "10"}) {
        SCOPED_TRACE(race);
        // The text is title1, title2, the front-runner line, one line per runner and a last rank
        // line, hence runners + 4 lines.
        const auto [text, json] = Both({"show", race, "--sort", "4"});
        const std::vector<std::string> lines = Lines(text);
        ASSERT_EQ(lines.size(), json["runners"].size() + 4);
        EXPECT_EQ(lines[0], json["title1"]);
        EXPECT_EQ(lines[1], json["title2"]);
        EXPECT_EQ(lines[2], "逃げ頭数⇒" + std::to_string(json["frontRunners"].get<int>()) + "頭");
        std::string ranks;
        // The last line is "rank=" followed by the marks joined with commas, or empty when there
        // are none; noMarks is null exactly when the line is not empty.
        for (const Json& horse : json["marks"])
            ranks += (ranks.empty() ? "rank=" : ",") + std::to_string(horse.get<int>());
        EXPECT_EQ(lines.back(), ranks);
        EXPECT_EQ(json["noMarks"].is_null(), !ranks.empty());
        for (std::size_t i = 0; i < json["runners"].size(); ++i) {
            const Json& r = json["runners"][i];
            // A null popularity prints as an empty column.
            const std::string popularity =
                r["popularity"].is_null() ? "" : std::to_string(r["popularity"].get<int>());
            const std::string expected =
                r["mark"].get<std::string>() + "\t" + std::to_string(r["frame"].get<int>()) + "\t" +
                std::to_string(r["horse"].get<int>()) + "\t" + r["name"].get<std::string>() + "\t" +
                r["style"].get<std::string>() + "\t" + r["distanceChange"].get<std::string>() + "\t" +
                r["type"].get<std::string>() + "\t" + popularity + "\t" + PointText(r["winPoint"]) + "\t" +
                PointText(r["returnPoint"]) + "\t" + PointText(r["totalPoint"]);
            EXPECT_EQ(lines[3 + i], expected);
        }
    }
    const auto [text, json] = Both({"bets", "10"});
    // The bets text output is the document's text plus a newline; race 10's sample has 9 quinella
    // and 40 trifecta tickets.
    EXPECT_EQ(text, json["text"].get<std::string>() + "\n");
    EXPECT_FALSE(json["race"].get<std::string>().empty());
    EXPECT_EQ(json["tickets"]["quinella"].size(), 9u);
    EXPECT_EQ(json["tickets"]["trifecta"].size(), 40u);
    EXPECT_EQ(json["tickets"]["trifecta"][0], "010515");
}

TEST_F(CliTest, CardMapAndDetailsAsJson) {
    {
        const auto [text, json] = Both({"card", "10", "--sort", "6"});
        const std::vector<std::string> lines = Lines(text);
        const Json& rows = json["rows"];
        // The layout is 3 leading lines, a column line, one html line per row, a sort-column line
        // and one sort-key line per row. With 16 rows that is 3 + 1 + 16 + 1 + 16 = 37 lines.
        ASSERT_EQ(lines.size(), 3 + 1 + rows.size() + 1 + rows.size());
        const auto joined = [](const Json& texts) {
            std::string line;
            for (std::size_t c = 0; c < texts.size(); ++c)
                line += (c == 0 ? "" : "\t") + texts[c].get<std::string>();
            return line;
        };
        EXPECT_EQ(json["sortKey"], 6);
        // Starts at 3: the three leading lines are not compared.
        std::size_t line = 3;
        EXPECT_EQ(lines[line++], joined(json["columns"]));
        for (const Json& row : rows) {
            Json html = Json::array();
            for (const Json& cell : row["cells"]) {
                html.push_back(cell["html"]);
                // The plain text keeps the words and drops the markup.
                EXPECT_EQ(cell["text"].get<std::string>().find('<'), std::string::npos);
            }
            EXPECT_EQ(lines[line++], joined(html));
        }
        EXPECT_EQ(lines[line++], joined(json["sortColumns"]));
        for (const Json& row : rows) {
            // The first sort key is the horse number as text.
            EXPECT_EQ(row["sortKeys"][0], std::to_string(row["horse"].get<int>()));
            EXPECT_EQ(lines[line++], joined(row["sortKeys"]));
        }
        // Sorted by 合計P, the first row is the ◎.
        EXPECT_EQ(rows[0]["cells"][0]["text"], "\n◎");
    }
    // The map is run without and with --pattern. Each text line has six tab-separated fields, and
    // a null coordinate prints as "-".
    for (const bool pattern : {false, true}) {
        std::vector<std::string> args = {"map", "10"};
        if (pattern) args.push_back("--pattern");
        const auto [text, json] = Both(args);
        EXPECT_EQ(json["pattern"], pattern);
        const std::vector<std::string> lines = Lines(text);
        ASSERT_EQ(lines.size(), json["points"].size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::vector<std::string> f = Split(lines[i]);
            const Json& p = json["points"][i];
            ASSERT_EQ(f.size(), 6u);
            EXPECT_EQ(f[0], std::to_string(p["horse"].get<int>()));
            EXPECT_EQ(f[1], p["colour"]);
            EXPECT_EQ(f[2], p["x"].is_null() ? "-" : lunavel::PointNumberText(p["x"].get<double>()));
            EXPECT_EQ(f[3], p["y"].is_null() ? "-" : lunavel::PointNumberText(p["y"].get<double>()));
            EXPECT_EQ(f[4], p["label"]);
            EXPECT_EQ(f[5], p["legend"]);
        }
    }
    const auto [text, json] = Both({"details", "10", "3"});
    const std::vector<std::string> lines = Lines(text);
    // The label lines come first, then the rows.
    ASSERT_EQ(lines.size(), json["labels"].size() + json["rows"].size());
    std::size_t line = 0;
    // The text names each label as the window does; the document by its readable key, same order.
    EXPECT_EQ(json["labels"].begin().key(), "profile");
    for (const auto& [key, value] : json["labels"].items()) {
        const std::string& shown = lines[line++];
        // The value is the text after the first tab; a line without a tab gives npos + 1, which
        // wraps to 0, so the whole line is compared.
        EXPECT_EQ(shown.substr(shown.find('\t') + 1), value.get<std::string>()) << key;
    }
    for (const Json& row : json["rows"]) {
        // A row line is row number, kind, then each cell, all separated by tabs.
        std::string joined =
            std::to_string(row["row"].get<int>()) + "\t" + std::to_string(row["kind"].get<int>());
        for (const Json& cell : row["cells"])
            joined += "\t" + cell.get<std::string>();
        EXPECT_EQ(lines[line++], joined);
    }
}

// bets --manual: the tickets of the manual mode, as the window's manual tickets (the core's with the
// entered ranks); without it, the proposal of the listed popularity as before.
TEST_F(CliTest, BetsWithManualPopularity) {
    // A copy of the library, so the ranks entered here reach no other test.
    const fs::path home = fs::path(*home_).concat("-manual");
    fs::remove_all(home);
    fs::copy(*home_, home, fs::copy_options::recursive);
    const CliRun listed = Cli(home, {"bets", "10"});
    ASSERT_EQ(listed.status, 0);
    // Race 10's ranks reversed.
    const std::size_t runners = Json::parse(Cli(home, {"--json", "show", "10"}).out)["runners"].size();
    ASSERT_GT(runners, 3u);
    std::string ranks;
    // Counts down so the ranks run in reverse: 5 runners give "5,4,3,2,1". The loop ends when r
    // reaches 0.
    for (std::size_t r = runners; r >= 1; --r)
        ranks += std::to_string(r) + (r > 1 ? "," : "");
    ASSERT_EQ(Cli(home, {"popularity", "10", ranks}).status, 0);

    const CliRun manual = Cli(home, {"bets", "10", "--manual"});
    ASSERT_EQ(manual.status, 0);
    // The expected text is built in-process from the same library: user odds mode on, race 10
    // shown, its tickets formatted by BetText.
    lunavel::RaceSession session(home);
    ASSERT_TRUE(session.LoadRaceDay());
    session.SetUserOddsMode(true);
    session.ShowRace(10);
    const std::string expected = lunavel::BetText(session.Shown().tickets, session.Shown().raceNumber);
    EXPECT_EQ(manual.out, expected + "\n");
    // The manual tickets must differ, and a later bets call without --manual must print what it
    // printed before the ranks were entered.
    EXPECT_NE(manual.out, listed.out);
    EXPECT_EQ(Cli(home, {"bets", "10"}).out, listed.out);
    const CliRun json = Cli(home, {"--json", "bets", "10", "--manual"});
    ASSERT_EQ(json.status, 0);
    EXPECT_EQ(Json::parse(json.out)["text"].get<std::string>(), expected);
    // bets takes no sort key.
    EXPECT_EQ(Cli(home, {"bets", "10", "--sort", "2"}).status, 2);
    fs::remove_all(home);
}

TEST_F(CliTest, DaysAndDayOptionOnTheLibrary) {
    const auto [text, json] = Both({"days"});
    // Days are listed newest first, so [1] is the Saturday.
    EXPECT_EQ(text, "20090607\t東京・阪神\t24\tok\n20090606\t東京・阪神\t24\tok\n");
    ASSERT_EQ(json["days"].size(), 2u);
    EXPECT_EQ(json["days"][1]["weekday"], "土");
    EXPECT_EQ(json["days"][1]["races"], 24);

    // --day shows the Saturday while the Sunday stays current.
    const std::string den1 = lunavel::ReadFileBytes(*home_ / "mol_den1.md2");
    const CliRun saturday = Cli(*home_, {"--day", "20090606", "races", "--titles"});
    const CliRun sunday = Cli(*home_, {"races", "--titles"});
    ASSERT_EQ(saturday.status, 0);
    EXPECT_NE(saturday.out.find("3回東京3日目"), std::string::npos);
    EXPECT_NE(sunday.out.find("3回東京4日目"), std::string::npos);
    EXPECT_EQ(lunavel::ReadFileBytes(*home_ / "mol_den1.md2"), den1);
    // Unknown days and commands the option does not fit fail.
    EXPECT_EQ(Cli(*home_, {"--day", "20090601", "races"}).status, 1);
    EXPECT_EQ(Cli(*home_, {"--day", "20090606", "days"}).status, 2);
    EXPECT_EQ(Cli(*home_, {"--json", "import", "x.lzh"}).status, 2);
}

TEST(CliLibraryTest, OpenForgetAndAnEmptyDay) {
    // Uses its own library, because forget changes it; the pid keeps the folder apart from other
    // runs.
    const fs::path home = fs::temp_directory_path() / ("lunavel-cli-open-" + std::to_string(::getpid()));
    fs::remove_all(home);
    ASSERT_EQ(Cli(home, {"import", (kSample / "hb090606.lzh").string()}).status, 0);
    ASSERT_EQ(Cli(home, {"import", (kSample / "hb090607.lzh").string()}).status, 0);
    const CliRun opened = Cli(home, {"open", "20090606"});
    EXPECT_EQ(opened.status, 0);
    EXPECT_EQ(opened.out, "開きました: 2009/06/06(土) 24 レース\n");
    EXPECT_NE(Cli(home, {"races", "--titles"}).out.find("3回東京3日目"), std::string::npos);
    EXPECT_EQ(Cli(home, {"forget", "20090607"}).status, 0);
    EXPECT_EQ(Cli(home, {"days"}).out, "20090606\t東京・阪神\t24\tok\n");
    EXPECT_EQ(Cli(home, {"open", "20090607"}).status, 1);

    // A day whose files hold no race says so, and nothing is printed on stdout.
    for (const char* name : {"mol_den1.md2", "mol_den2.md2", "mol_uma.md2"})
        lunavel::WriteFileAtomic(home / name, "");
    const CliRun races =
        lunavel::test::RunShell(lunavel::test::CliCommand(kCli.string(), home.string(), {"races"}) + " 2>&1");
    EXPECT_EQ(races.status, 1);
    EXPECT_NE(races.out.find("レースがありません"), std::string::npos) << races.out;
    fs::remove_all(home);
}

// An example is the start of the real document: objects with the same keys in the same order,
// arrays with the real array's first elements, the same scalars.
void ExpectPrefix(const Json& example, const Json& real, const std::string& where) {
    // Types must match at every level. Objects need the same keys in the same order; arrays may be
    // shorter than the real ones; scalars must be equal. So [1,2] matches [1,2,3] but not [2,1]. A
    // failed ASSERT leaves only this call.
    ASSERT_EQ(example.type_name(), std::string(real.type_name())) << where;
    if (example.is_object()) {
        std::vector<std::string> exampleKeys, realKeys;
        for (const auto& [key, value] : example.items())
            exampleKeys.push_back(key);
        for (const auto& [key, value] : real.items())
            realKeys.push_back(key);
        ASSERT_EQ(exampleKeys, realKeys) << where;
        for (const auto& [key, value] : example.items())
            ExpectPrefix(value, real[key], where + "." + key);
    } else if (example.is_array()) {
        ASSERT_LE(example.size(), real.size()) << where;
        for (std::size_t i = 0; i < example.size(); ++i)
            ExpectPrefix(example[i], real[i], where + "[" + std::to_string(i) + "]");
    } else {
        EXPECT_EQ(example, real) << where;
    }
}

TEST_F(CliTest, DocumentedExamplesMatchTheRealOutput) {
    std::ifstream docs(kDocs / "cli.md");
    ASSERT_TRUE(docs) << "docs/cli.md";
    // Each example follows a line "<!-- example: ARGS -->" naming the command that prints it.
    std::string line, args, block;
    bool inBlock = false;
    int examples = 0;
    while (std::getline(docs, line)) {
        if (line.starts_with("<!-- example: ")) {
            // Takes the 14 characters of "<!-- example: " off the front and stops at " -->".
            // Without " -->", npos - 14 stays huge, and the rest of the line is taken.
            args = line.substr(14, line.find(" -->") - 14);
        } else if (line == "```json" && !args.empty()) {
            inBlock = true;
            block.clear();
        } else if (inBlock && line == "```") {
            inBlock = false;
            SCOPED_TRACE(args);
            std::vector<std::string> argv;
            std::istringstream words(args);
            // The arguments are split on whitespace without shell quoting, so an example's
            // arguments cannot contain spaces.
            for (std::string word; words >> word;)
                argv.push_back(word);
            const CliRun run = Cli(*home_, argv);
            ASSERT_EQ(run.status, 0);
            ExpectPrefix(Json::parse(block), Json::parse(run.out), "$");
            ++examples;
            args.clear();
        } else if (inBlock) {
            block += line + "\n";
        }
    }
    // races, show, card, bets, map, details, days
    EXPECT_GE(examples, 7);
}

}  // namespace
