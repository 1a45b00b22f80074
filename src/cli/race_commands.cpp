// The verbs on one race of the loaded day: each analyses the race and presents it as text or JSON.
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "core/analysis/ranking.h"
#include "core/betting/bets.h"
#include "core/text/html_text.h"
#include "core/text/strings.h"
#include "core/views/details.h"
#include "core/views/map.h"

namespace lunavel::cli {

namespace {

// What a race verb accepts after R, and how it wants the race shown.
struct RaceVerb {
    // Set for show and card. It allows --sort, and also --manual.
    bool allowView = false;     // --sort and --manual
    // Set for bets. It allows --manual but not --sort.
    bool allowManual = false;   // --manual alone
    bool allowPattern = false;  // --pattern
    // The number of positional arguments a verb needs after R. details and popularity take one.
    std::size_t restCount = 0;  // arguments after R
    // Set for popularity. It turns the manual popularity mode on even when --manual was not given.
    bool manual = false;        // manual popularity whatever the options say
};

// R and the options of a race verb.
struct RaceArgs {
    // Taken from the first positional argument. It is parsed as a number here but not checked
    // against the day's race count.
    int race = 0;
    bool pattern = false;  // map: the pattern view
    SortKey sortKey = SortKey::HorseNumber;
    bool manual = false;
    // The positional arguments after R, for example the horse number H of details or the RANKS of
    // popularity.
    std::vector<std::string> rest;
};

// Returns the parsed arguments, or nullopt after writing the reason into problem. An option that
// the verb does not allow falls through to the unknown-option check, so "map 3 --sort 2" fails on
// "--sort".
std::optional<RaceArgs> ParseRaceArgs(const Options& options, const RaceVerb& verb, std::string& problem) {
    RaceArgs parsed;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < options.args.size(); ++i) {
        const std::string& arg = options.args[i];
        if (verb.allowPattern && arg == "--pattern") {
            parsed.pattern = true;
        } else if ((verb.allowView || verb.allowManual) && arg == "--manual") {
            parsed.manual = true;
        } else if (verb.allowView && arg == "--sort") {
            // The value after --sort is consumed through ++i. A missing value, a value that is not
            // a number, and a number that SortKeyFromCode rejects all give the same message.
            const auto code = i + 1 < options.args.size() ? ParseDecimalInt(options.args[++i]) : std::nullopt;
            const auto key = code ? SortKeyFromCode(*code) : std::nullopt;
            if (!key) {
                problem = "--sort needs a sort key: 0, 2, 3, 4, 5, 6, 7 or 8";
                return std::nullopt;
            }
            parsed.sortKey = *key;
        } else if (!arg.empty() && arg[0] == '-' && arg.size() > 1 && !ParseDecimalInt(arg)) {
            problem = "unknown option " + arg;
            return std::nullopt;
        } else {
            positional.push_back(arg);
        }
    }
    // Exactly 1 + restCount positional arguments are required. For example, "show 3 4" has two
    // positionals against one needed and fails with "show needs a race index R". Among the verbs
    // with restCount 1, details asks for H and the others ask for RANKS.
    if (positional.size() != 1 + verb.restCount) {
        problem = options.command + " needs a race index R" +
                  (verb.restCount == 0            ? ""
                   : options.command == "details" ? " and a horse number H"
                                                  : " and RANKS");
        return std::nullopt;
    }
    const auto race = ParseDecimalInt(positional[0]);
    if (!race) {
        problem = "race index must be a number: " + positional[0];
        return std::nullopt;
    }
    parsed.race = *race;
    // For popularity this puts the session in manual mode before EnterPopularity runs, so that
    // function's own mode switch has nothing left to do.
    parsed.manual = parsed.manual || verb.manual;
    parsed.rest.assign(positional.begin() + 1, positional.end());
    return parsed;
}

// Parses R and the options, loads the day, shows the race and hands the session to `print`.
template <typename Print>
int RunRaceVerb(const Options& options, const RaceVerb& verb, Print print) {
    // The arguments are parsed before the session is created or the day is loaded, so a usage
    // error never touches the data folder.
    std::string problem;
    const auto args = ParseRaceArgs(options, verb, problem);
    if (!args) return Usage(problem);
    RaceSession session(options.home);
    // The program's message boxes become lines on stderr.
    session.SetMessageSink([](const std::string& message) { std::cerr << PrintableLines(message) << '\n'; });
    // LoadDay has already printed its reason, so only the exit code is returned here.
    if (!LoadDay(options, session)) return kFailed;
    // The sort key and the popularity mode are set on the session before ShowRace picks the race
    // that print receives. print may take the session as const or, like EnterPopularity, as
    // non-const.
    session.SetSortKey(args->sortKey);
    session.SetUserOddsMode(args->manual);
    session.ShowRace(args->race);
    return print(session, *args, options.json);
}

std::string PointCell(double value) {
    // A zero point prints as an empty cell, so a true 0.0 cannot be told apart from no point at
    // all.
    return value == 0.0 ? "" : FormatPoint(value);
}

// A point as a number; null where the text output leaves the cell empty.
Json PointJson(double value) {
    // Uses the same zero test as PointCell, so the JSON null and the empty text cell always fall
    // on the same runners.
    return value == 0.0 ? Json(nullptr) : Json(RoundedPoint(value));
}

void PrintTitles(const RaceAnalysis& race) {
    // Three lines: the two race titles, then the NigeText of the race's nigeCount.
    std::cout << Printable(race.header.RaceTitle1) << '\n'
              << Printable(race.header.RaceTitle2) << '\n'
              << NigeText(race.nigeCount) << '\n';
}

Json TitlesJson(const RaceAnalysis& race) {
    // Holds the same three values as PrintTitles, but as raw strings rather than through
    // Printable, with nigeCount under the name frontRunners.
    return {{"title1", race.header.RaceTitle1},
            {"title2", race.header.RaceTitle2},
            {"frontRunners", race.nigeCount}};
}

std::string_view NoMarksName(NoMarksReason reason) {
    // None maps to an empty name. The return after the switch covers a value outside the listed
    // enumerators.
    switch (reason) {
        case NoMarksReason::None:
            return "";
        case NoMarksReason::DebutRace:
            return "debutRace";
        case NoMarksReason::NoStatistics:
            return "noStatistics";
        case NoMarksReason::NoPoints:
            return "noPoints";
        case NoMarksReason::RanksToEnter:
            return "ranksToEnter";
        case NoMarksReason::NoPopularity:
            return "noPopularity";
    }
    return "";
}

// The marked horses in slot order (◎, ○, then the △), up to the first empty slot.
Json MarksJson(const RaceAnalysis& race) {
    Json marks = Json::array();
    // Stops at the first zero. For example, MarkedHorses {5, 2, 0, 7} gives [5, 2], and the 7 is
    // never reached.
    for (const int horse : race.MarkedHorses) {
        if (horse == 0) break;
        marks.push_back(horse);
    }
    return marks;
}

// Prints any indexable sequence of strings as one tab-separated line, with no tab before the first
// cell.
template <typename Row>
void PrintRow(const Row& cells) {
    for (std::size_t c = 0; c < cells.size(); ++c)
        std::cout << (c == 0 ? "" : "\t") << Printable(cells[c]);
    std::cout << '\n';
}

int PrintShow(const RaceSession& session, const RaceArgs&, bool json) {
    // session.Order() lists horse numbers in the grid's current order. Horse numbers start at 1,
    // so horse - 1 indexes both runners and RunnerForms.
    const RaceAnalysis& race = session.Shown();
    if (json) {
        Json document = TitlesJson(race);
        Json runners = Json::array();
        for (const int horse : session.Order()) {
            const RunnerAnalysis& runner = race.runners[static_cast<std::size_t>(horse - 1)];
            const TBachu& form = race.RunnerForms[static_cast<std::size_t>(horse - 1)];
            // The frame becomes null in JSON when frameField does not parse as a decimal number.
            // The text output prints the field as it is.
            const auto frame = ParseDecimalInt(runner.frameField);
            runners.push_back({{"mark", MarkSymbol(runner.markOrder)},
                               {"frame", frame ? Json(*frame) : Json(nullptr)},
                               {"horse", horse},
                               {"name", runner.name},
                               {"style", form.RunningStyle},
                               {"distanceChange", form.DistanceChange},
                               {"type", form.PointType},
                               {"popularity", form.Popularity == 0 ? Json(nullptr) : Json(form.Popularity)},
                               {"winPoint", PointJson(form.WinPoint)},
                               {"returnPoint", PointJson(form.ReturnPoint)},
                               {"totalPoint", PointJson(form.TotalPoint)}});
        }
        document["runners"] = runners;
        document["marks"] = MarksJson(race);
        // noMarks is null whenever HasMarks is true. Otherwise it names the reason, and it can be
        // an empty string when the reason is None.
        document["noMarks"] = race.HasMarks() ? Json(nullptr) : Json(NoMarksName(race.noMarks));
        PrintJson(document);
        return kOk;
    }
    PrintTitles(race);
    for (const int horse : session.Order()) {
        const RunnerAnalysis& runner = race.runners[static_cast<std::size_t>(horse - 1)];
        const TBachu& form = race.RunnerForms[static_cast<std::size_t>(horse - 1)];
        // The text columns are mark, frame, horse number, name, running style, distance change,
        // point type, popularity, and then the win, return and total points. After all runners,
        // one line follows with RankString of the marked horses.
        std::cout << MarkSymbol(runner.markOrder) << '\t' << Printable(runner.frameField) << '\t' << horse
                  << '\t' << Printable(runner.name) << '\t' << Printable(form.RunningStyle) << '\t'
                  << Printable(form.DistanceChange) << '\t' << Printable(form.PointType) << '\t'
                  << (form.Popularity == 0 ? "" : std::to_string(form.Popularity)) << '\t'
                  << PointCell(form.WinPoint) << '\t' << PointCell(form.ReturnPoint) << '\t'
                  << PointCell(form.TotalPoint) << '\n';
    }
    std::cout << RankString(race.MarkedHorses) << '\n';
    return kOk;
}

int PrintCard(const RaceSession& session, const RaceArgs&, bool json) {
    const RaceAnalysis& race = session.Shown();
    // The number of grid rows is the number of horses in session.Order(). HorseOfRow maps each row
    // back to its horse.
    const int rows = static_cast<int>(session.Order().size());
    if (json) {
        Json document = TitlesJson(race);
        document["sortKey"] = static_cast<int>(session.SortKey());
        document["columns"] = GridHeaders();
        document["sortColumns"] = SortTableHeaders();
        Json runners = Json::array();
        for (int row = 0; row < rows; ++row) {
            const int horse = session.HorseOfRow(row);
            Json cells = Json::array();
            for (const std::string& cell : session.RowCells(row))
                cells.push_back({{"html", cell}, {"text", HtmlToPlainText(cell)}});
            const SortKeyTexts keys = SortTableRow(race, horse);
            runners.push_back({{"horse", horse},
                               {"cells", cells},
                               {"sortKeys", std::vector<std::string>(keys.begin(), keys.end())}});
        }
        document["rows"] = runners;
        PrintJson(document);
        return kOk;
    }
    PrintTitles(race);
    // The text output is two tab-separated tables, one after the other: the grid with its headers,
    // then the sort table with its headers. Both tables use the same row order.
    PrintRow(GridHeaders());
    for (int row = 0; row < rows; ++row)
        PrintRow(session.RowCells(row));
    PrintRow(SortTableHeaders());
    for (int row = 0; row < rows; ++row)
        PrintRow(SortTableRow(race, session.HorseOfRow(row)));
    return kOk;
}

// The development map: horse, colour, placed x and y ("-" without a point), label, legend line.
int PrintMap(const RaceSession& session, const RaceArgs& args, bool json) {
    const std::vector<MapEntry> entries = BuildMap(session.Shown().RunnerForms, args.pattern);
    if (json) {
        Json points = Json::array();
        for (const MapEntry& entry : entries) {
            // The JSON number is parsed back from PointNumberText, so it carries the same rounding
            // as the text output. A point that was not placed gives null instead.
            const auto number = [&](double value) {
                return entry.placed ? Json(std::stod(PointNumberText(value))) : Json(nullptr);
            };
            points.push_back({{"horse", entry.horse},
                              {"colour", HexColour(entry.colour)},
                              {"x", number(entry.x)},
                              {"y", number(entry.y)},
                              {"label", entry.label},
                              {"legend", entry.legend}});
        }
        PrintJson({{"pattern", args.pattern}, {"points", points}});
        return kOk;
    }
    for (const MapEntry& entry : entries) {
        std::cout << entry.horse << '\t' << HexColour(entry.colour) << '\t'
                  << (entry.placed ? PointNumberText(entry.x) : "-") << '\t'
                  << (entry.placed ? PointNumberText(entry.y) : "-") << '\t' << Printable(entry.label) << '\t'
                  << Printable(entry.legend) << '\n';
    }
    return kOk;
}

const char* TicketListName(std::size_t i) {
    // Index 0 to 3 matches the order of the four lists iterated in PrintBets.
    static constexpr const char* kNames[] = {"quinella", "exacta", "trio", "trifecta"};
    return kNames[i];
}

int PrintBets(const RaceSession& session, const RaceArgs&, bool json) {
    const RaceAnalysis& race = session.Shown();
    // The bet text is built once and used by both outputs. In JSON it goes in the text member next
    // to the ticket lists.
    const std::string text = BetText(race.tickets, race.raceNumber);
    if (json) {
        Json tickets = Json::object();
        const TicketLists& lists = race.tickets;
        std::size_t i = 0;
        for (const auto* list :
             {&lists.QuinellaTickets, &lists.ExactaTickets, &lists.TrioTickets, &lists.TrifectaTickets})
            tickets[TicketListName(i++)] = HasTickets(lists) ? Json(*list) : Json::array();
        PrintJson({{"race", race.header.RaceLabel},
                   {"betMode", static_cast<int>(race.betMode)},
                   {"text", text},
                   {"tickets", tickets}});
        return kOk;
    }
    std::cout << PrintableLines(text) << '\n';
    return kOk;
}

// The details window of one horse: every label, then the five rows of the past-race table.
int PrintDetails(const RaceSession& session, const RaceArgs& args, bool json) {
    const RaceAnalysis& race = session.Shown();
    const int runners = race.RunnerCount();
    // H is checked only here, against RunnerCount, after the day has loaded. A bad H therefore
    // returns kUsage even though the load succeeded.
    const auto horse = ParseDecimalInt(args.rest[0]);
    if (!horse || *horse < 1 || *horse > runners) {
        return Usage("H must be a horse number from 1 to " + std::to_string(runners));
    }
    HorseDetails details;
    FillHorseDetails(details, race, *horse);
    if (json) {
        Json labels = Json::object();
        for (const auto& label : details.labels)
            labels[label.key] = label.text;
        Json rows = Json::array();
        for (std::size_t r = 0; r < details.rows.size(); ++r) {
            const PastRow& row = details.rows[r];
            rows.push_back({{"row", r + 1},
                            {"kind", static_cast<int>(row.kind)},
                            {"cells", std::vector<std::string>(row.cells.begin() + 1, row.cells.end())}});
        }
        PrintJson({{"horse", *horse}, {"labels", labels}, {"rows", rows}});
        return kOk;
    }
    for (const auto& label : details.labels)
        std::cout << label.legacyName << '\t' << Printable(label.text) << '\n';
    for (std::size_t r = 0; r < details.rows.size(); ++r) {
        const PastRow& row = details.rows[r];
        std::cout << r + 1 << '\t' << static_cast<int>(row.kind);
        for (std::size_t c = 1; c < row.cells.size(); ++c)
            std::cout << '\t' << Printable(row.cells[c]);
        std::cout << '\n';
    }
    return kOk;
}

// Enters the ranks one row at a time, as chosen in the 人気 column, then prints the marks.
int EnterPopularity(RaceSession& session, const RaceArgs& args, bool) {
    std::vector<std::string> items;
    // The ranks are split at each comma. For example, "3,1,2" gives the items "3", "1" and "2". An
    // empty string gives one empty item, and "1,,2" gives an empty middle item that fails the rank
    // check below.
    std::string_view rest = args.rest[0];
    for (std::size_t comma; (comma = rest.find(',')) != std::string_view::npos; rest.remove_prefix(comma + 1))
        items.emplace_back(rest.substr(0, comma));
    items.emplace_back(rest);
    const int runners = session.Shown().RunnerCount();
    // Each rank must lie between 1 and the number of runners. Repeated ranks are not refused here.
    if (static_cast<int>(items.size()) != runners) {
        return Usage("RANKS needs " + std::to_string(runners) + " ranks, one per runner");
    }
    std::vector<int> ranks;
    for (const std::string& item : items) {
        const auto rank = ParseDecimalInt(item);
        if (!rank || *rank < 1 || *rank > runners) {
            return Usage("a rank must be a number from 1 to " + std::to_string(runners));
        }
        ranks.push_back(*rank);
    }
    // The 人気 column takes ranks only in the manual mode.
    if (!session.UserOddsMode()) session.ToggleUserOddsMode();
    // Ranks are applied in horse-number order. Item k belongs to horse k + 1 and goes to that
    // horse's current row. A horse with no row, where RowOfHorse returns a negative value, is
    // skipped.
    for (int horse = 1; horse <= runners; ++horse) {
        // The row of the horse, wherever a sort has put it.
        const int row = session.RowOfHorse(horse);
        if (row >= 0) session.ChoosePopularity(row, ranks[static_cast<std::size_t>(horse - 1)]);
    }
    // Only the marks after the last rank has been chosen are printed.
    std::cout << RankString(session.Shown().MarkedHorses) << '\n';
    return kOk;
}

}  // namespace

int RunRaces(const Options& options) {
    bool titles = false;
    for (const std::string& arg : options.args) {
        // --titles is the only argument races accepts, and repeating it changes nothing.
        if (arg != "--titles") return Usage("unknown argument for races: " + arg);
        titles = true;
    }
    RaceSession session(options.home);
    if (!LoadDay(options, session)) return kFailed;
    if (options.json) {
        Json races = Json::array();
        // JSON output gives the index, caption and both titles for every race. The text output
        // gives the index and caption, and adds the two titles on indented lines only with
        // --titles.
        for (int r = 0; r < session.Day.RaceCount; ++r) {
            const RaceHeader& race = session.Day.Races[static_cast<std::size_t>(r)];
            races.push_back({{"index", r},
                             {"caption", race.RaceMenuCaption},
                             {"title1", race.RaceTitle1},
                             {"title2", race.RaceTitle2}});
        }
        PrintJson({{"races", races}});
        return kOk;
    }
    for (int r = 0; r < session.Day.RaceCount; ++r) {
        const RaceHeader& race = session.Day.Races[static_cast<std::size_t>(r)];
        std::cout << r << '\t' << Printable(race.RaceMenuCaption) << '\n';
        if (titles)
            std::cout << '\t' << Printable(race.RaceTitle1) << "\n\t" << Printable(race.RaceTitle2) << '\n';
    }
    return kOk;
}

int RunShow(const Options& options) {
    // Designated initializers leave every flag not named false and restCount at 0. show and card
    // differ only in their print function.
    return RunRaceVerb(options, {.allowView = true}, PrintShow);
}

int RunCard(const Options& options) {
    return RunRaceVerb(options, {.allowView = true}, PrintCard);
}

int RunBets(const Options& options) {
    return RunRaceVerb(options, {.allowManual = true}, PrintBets);
}

int RunMap(const Options& options) {
    return RunRaceVerb(options, {.allowPattern = true}, PrintMap);
}

int RunDetails(const Options& options) {
    return RunRaceVerb(options, {.restCount = 1}, PrintDetails);
}

int RunPopularity(const Options& options) {
    // The only verb that changes the session: it takes one RANKS argument and forces manual
    // popularity.
    return RunRaceVerb(options, {.restCount = 1, .manual = true}, EnterPopularity);
}

}  // namespace lunavel::cli
