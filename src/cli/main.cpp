// lunavel-cli: the core without a window — import a race day, list, analyse and print its races.
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/card/race_session.h"
#include "core/data/fields.h"
#include "core/data/layout.h"
#include "core/error.h"
#include "core/export/buy_file.h"
#include "core/export/newsletter.h"
#include "core/library/day_library.h"
#include "core/paths.h"
#include "core/text/cp932.h"
#include "core/text/html_text.h"
#include "core/text/strings.h"
#include "core/views/details.h"
#include "core/views/map.h"

namespace {

namespace fs = std::filesystem;
using lunavel::RaceSession;
using Json = nlohmann::ordered_json;

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr const char* kUsageText =
    "usage: lunavel-cli [--home DIR] [--day DAY] [--json] COMMAND [ARGS]\n"
    "  --day DAY                    run a race command on a stored day (yyyymmdd or its key)\n"
    "                               without changing the current day\n"
    "  --json                       one JSON document instead of the text (races, show, card,\n"
    "                               bets, map, details, days)\n"
    "commands:\n"
    "  import ARCHIVE               import a race-day archive (.lzh) into the data folder\n"
    "  races [--titles]             list the loaded races: index, TAB, race-list caption\n"
    "  show R [--sort KEY] [--manual]\n"
    "                               race index R: titles, runners in the grid's order, marks\n"
    "  card R [--sort KEY] [--manual]\n"
    "                               the race card as the grid holds it, then the sort table\n"
    "  bets R                       the bet detail text of race R\n"
    "  map R [--pattern]            the development map: horse, colour, x, y, label, legend\n"
    "  details R H                  the horse details window of horse number H of race R:\n"
    "                               label TAB text, then table rows 1-5 (row, kind, cells)\n"
    "  popularity R RANKS           enter manual popularity ranks (comma-separated, one per\n"
    "                               runner in horse-number order) and print the new marks\n"
    "  export buy R FILE [--force]  the buy file of race index R\n"
    "  export index FILE [--force]  the external index file of the whole day\n"
    "  export batch FILE [--force]  the batch buy file of the whole day\n"
    "  export html DIR [--force]    the newsletter pages into the folder DIR\n"
    "                               (an existing file is replaced only with --force)\n"
    "  days                         the stored days, newest first: yyyymmdd, TAB, courses, TAB,\n"
    "                               races, TAB, state (ok or damaged)\n"
    "  open DAY                     make the stored day DAY the current day\n"
    "  forget DAY                   remove the stored day DAY from the library\n";

struct Options {
    fs::path home;
    std::string day;  // --day: a stored day instead of the current one
    bool json = false;
    std::string command;
    std::vector<std::string> args;
};

int Fail(std::string_view message) {
    std::cerr << lunavel::CrLfToLf(message) << '\n';
    return kFailed;
}

int Usage(std::string_view problem) {
    if (!problem.empty()) std::cerr << "lunavel-cli: " << problem << '\n';
    std::cerr << kUsageText;
    return kUsage;
}

// The message boxes of the program become lines on stderr.
class TerminalObserver : public lunavel::RaceObserver {
public:
    void ShowMessage(const std::string& message) override { std::cerr << lunavel::CrLfToLf(message) << '\n'; }
};

// Loads the day of the data folder, or the stored day of --day; false (with a message printed) when
// there is none or it has no races.
bool LoadDay(const Options& options, RaceSession& session) {
    if (!options.day.empty()) {
        lunavel::LoadStoredDay(options.home, options.day, session.Day);
    } else if (!session.LoadRaceDay()) {
        Fail("データフォルダーにレースデータがありません: " + options.home.string());
        return false;
    }
    if (session.Day.RaceCount == 0) {
        Fail("開催日のデータにレースがありません: " + options.home.string());
        return false;
    }
    return true;
}

void PrintJson(const Json& document) {
    std::cout << document.dump(2) << '\n';
}

// A grid or sort-table cell: its HTML as the grid holds it and the text a reader sees.
Json CellJson(const std::string& html) {
    return {{"html", html}, {"text", lunavel::HtmlToPlainText(html)}};
}

// A point as a number; null where the text output leaves the cell empty.
Json PointJson(double value) {
    return value == 0.0 ? Json(nullptr) : Json(std::stod(lunavel::FormatPoint(value)));
}

// The arguments of the race commands: R first, then the options this command accepts.
struct RaceArgs {
    int race = 0;
    bool pattern = false;  // map: the pattern view
    lunavel::SortKey sortKey = lunavel::SortKey::HorseNumber;
    bool manual = false;
    bool json = false;
    std::vector<std::string> rest;
};

std::optional<RaceArgs> ParseRaceArgs(const Options& options, bool allowView, bool allowPattern,
                                      std::size_t restCount, std::string& problem) {
    RaceArgs parsed;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < options.args.size(); ++i) {
        const std::string& arg = options.args[i];
        if (allowPattern && arg == "--pattern") {
            parsed.pattern = true;
        } else if (allowView && arg == "--manual") {
            parsed.manual = true;
        } else if (allowView && arg == "--sort") {
            const auto code =
                i + 1 < options.args.size() ? lunavel::ParseDecimalInt(options.args[++i]) : std::nullopt;
            const auto key = code ? lunavel::SortKeyFromCode(*code) : std::nullopt;
            if (!key) {
                problem = "--sort needs a sort key: 0, 2, 3, 4, 5, 6, 7 or 8";
                return std::nullopt;
            }
            parsed.sortKey = *key;
        } else if (!arg.empty() && arg[0] == '-' && arg.size() > 1 && !lunavel::ParseDecimalInt(arg)) {
            problem = "unknown option " + arg;
            return std::nullopt;
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 1 + restCount) {
        problem = options.command + " needs a race index R" +
                  (restCount == 0                 ? ""
                   : options.command == "details" ? " and a horse number H"
                                                  : " and RANKS");
        return std::nullopt;
    }
    const auto race = lunavel::ParseDecimalInt(positional[0]);
    if (!race) {
        problem = "race index must be a number: " + positional[0];
        return std::nullopt;
    }
    parsed.race = *race;
    parsed.rest.assign(positional.begin() + 1, positional.end());
    return parsed;
}

// Loads the day and shows the race with the given view settings; nullopt after printing why not.
std::optional<int> ShowRace(const Options& options, RaceSession& session, const RaceArgs& args) {
    if (!LoadDay(options, session)) return kFailed;
    session.SortKey = args.sortKey;
    session.SetUserOddsMode(args.manual);
    session.ShowRace(args.race);
    return std::nullopt;
}

std::string PointCell(double value) {
    return value == 0.0 ? "" : lunavel::FormatPoint(value);
}

int Import(const Options& options) {
    if (options.args.size() != 1) return Usage("import needs one ARCHIVE");
    RaceSession session(options.home);
    TerminalObserver observer;
    session.SetObserver(&observer);
    const lunavel::ImportResult result = session.ImportArchive(options.args[0]);
    if (!result.message.empty()) return Fail(result.message);
    if (result.loaded) {
        std::cout << "読み込みました: " << session.Day.RaceCount << " レース\n";
    } else {
        std::cout << "書庫を展開しました(出馬表と競走馬のデータがそろうまでレースは表示できません)\n";
    }
    return kOk;
}

int Races(const Options& options) {
    bool titles = false;
    for (const std::string& arg : options.args) {
        if (arg != "--titles") return Usage("unknown argument for races: " + arg);
        titles = true;
    }
    RaceSession session(options.home);
    if (!LoadDay(options, session)) return kFailed;
    if (options.json) {
        Json races = Json::array();
        for (int r = 0; r < session.Day.RaceCount; ++r) {
            const lunavel::RaceHeader& race = session.Day.Races[static_cast<std::size_t>(r)];
            races.push_back({{"index", r},
                             {"caption", race.RaceMenuCaption},
                             {"title1", race.RaceTitle1},
                             {"title2", race.RaceTitle2}});
        }
        PrintJson({{"races", races}});
        return kOk;
    }
    for (int r = 0; r < session.Day.RaceCount; ++r) {
        const lunavel::RaceHeader& race = session.Day.Races[static_cast<std::size_t>(r)];
        std::cout << r << '\t' << race.RaceMenuCaption << '\n';
        if (titles) std::cout << '\t' << race.RaceTitle1 << "\n\t" << race.RaceTitle2 << '\n';
    }
    return kOk;
}

void PrintRanks(const RaceSession& session) {
    std::cout << lunavel::RankString(session.MarkedHorses) << '\n';
}

// What a race command needs before it prints: which options it takes and how the race is shown.
struct RaceCommand {
    bool allowView = false;     // --sort and --manual
    bool allowPattern = false;  // --pattern
    std::size_t restCount = 0;  // arguments after R
    bool betWindow = false;     // the bet detail text is written
    bool manual = false;        // manual popularity mode whatever the options say
};

// Parses R and the options, loads the day, shows the race and hands the session to `print`.
template <typename Print>
int RunRaceCommand(const Options& options, const RaceCommand& command, Print print) {
    std::string problem;
    auto args = ParseRaceArgs(options, command.allowView, command.allowPattern, command.restCount, problem);
    if (!args) return Usage(problem);
    args->manual = args->manual || command.manual;
    args->json = options.json;
    RaceSession session(options.home);
    TerminalObserver observer;
    session.SetObserver(&observer);
    session.BetWindowShown = command.betWindow;
    if (const auto failed = ShowRace(options, session, *args)) return *failed;
    return print(session, *args);
}

void PrintLabels(const RaceSession& session) {
    std::cout << session.lblTitle1 << '\n' << session.lblTitle2 << '\n' << session.lblNige << '\n';
}

Json LabelsJson(const RaceSession& session) {
    return {{"title1", session.lblTitle1}, {"title2", session.lblTitle2}, {"nige", session.lblNige}};
}

// Runs visit(horse, runner, entry line) for each runner row of the grid, in the grid's order.
template <typename Visit>
void ForEachShownRunner(const RaceSession& session, Visit visit) {
    for (std::size_t row = 1; row < session.Grid1.rows.size(); ++row) {
        const int horse = session.Grid1.rows[row].horseNumber;
        if (horse < 1 || horse > static_cast<int>(session.RunnerForms.size())) continue;
        visit(horse, session.RunnerForms[static_cast<std::size_t>(horse - 1)],
              session.Day.Den2Line[static_cast<std::size_t>(session.Day.FirstRunner + horse - 1)]);
    }
}

int PrintShow(RaceSession& session, const RaceArgs& args) {
    if (args.json) {
        Json document = LabelsJson(session);
        Json runners = Json::array();
        ForEachShownRunner(session, [&](int horse, const lunavel::TBachu& runner, const std::string& entry) {
            const auto frame =
                lunavel::ParseDecimalInt(lunavel::FieldText(entry, lunavel::layout::Den2::FrameNo));
            runners.push_back(
                {{"mark", lunavel::MarkSymbol(lunavel::MarkOrder(session.MarkedHorses, horse))},
                 {"frame", frame ? Json(*frame) : Json(nullptr)},
                 {"horse", horse},
                 {"name", lunavel::FieldName(entry, lunavel::layout::Den2::HorseName)},
                 {"style", runner.RunningStyle},
                 {"distanceChange", runner.DistanceChange},
                 {"type", runner.PointType},
                 {"popularity", runner.Popularity == 0 ? Json(nullptr) : Json(runner.Popularity)},
                 {"winPoint", PointJson(runner.WinPoint)},
                 {"returnPoint", PointJson(runner.ReturnPoint)},
                 {"totalPoint", PointJson(runner.TotalPoint)}});
        });
        document["runners"] = runners;
        document["ranks"] = lunavel::RankString(session.MarkedHorses);
        PrintJson(document);
        return kOk;
    }
    PrintLabels(session);
    ForEachShownRunner(session, [&](int horse, const lunavel::TBachu& runner, const std::string& entry) {
        std::cout << lunavel::MarkSymbol(lunavel::MarkOrder(session.MarkedHorses, horse)) << '\t'
                  << lunavel::FieldText(entry, lunavel::layout::Den2::FrameNo) << '\t' << horse << '\t'
                  << lunavel::FieldName(entry, lunavel::layout::Den2::HorseName) << '\t'
                  << runner.RunningStyle << '\t' << runner.DistanceChange << '\t' << runner.PointType << '\t'
                  << (runner.Popularity == 0 ? "" : std::to_string(runner.Popularity)) << '\t'
                  << PointCell(runner.WinPoint) << '\t' << PointCell(runner.ReturnPoint) << '\t'
                  << PointCell(runner.TotalPoint) << '\n';
    });
    PrintRanks(session);
    return kOk;
}

template <typename Row>
void PrintRow(const Row& cells) {
    for (std::size_t c = 0; c < cells.size(); ++c)
        std::cout << (c == 0 ? "" : "\t") << cells[c];
    std::cout << '\n';
}

int PrintCard(RaceSession& session, const RaceArgs& args) {
    if (args.json) {
        Json document = LabelsJson(session);
        Json grid = Json::array();
        for (const lunavel::GridRow& row : session.Grid1.rows) {
            Json cells = Json::array();
            for (const std::string& cell : row.cells)
                cells.push_back(CellJson(cell));
            grid.push_back(cells);
        }
        Json sortTable = Json::array();
        for (const auto& row : session.grdKurai.rows)
            sortTable.push_back(Json(std::vector<std::string>(row.begin(), row.end())));
        document["grid"] = grid;
        document["sortTable"] = sortTable;
        PrintJson(document);
        return kOk;
    }
    PrintLabels(session);
    for (const lunavel::GridRow& row : session.Grid1.rows)
        PrintRow(row.cells);
    for (const auto& row : session.grdKurai.rows)
        PrintRow(row);
    return kOk;
}

// The development map: horse, colour, placed x and y ("-" without a point), label, legend line.
int PrintMap(RaceSession& session, const RaceArgs& args) {
    if (args.json) {
        Json points = Json::array();
        for (const lunavel::MapEntry& entry : lunavel::BuildMap(session.RunnerForms, args.pattern)) {
            const auto number = [&](double value) {
                return entry.placed ? Json(std::stod(lunavel::PointNumberText(value))) : Json(nullptr);
            };
            points.push_back({{"horse", entry.horse},
                              {"colour", lunavel::HexColour(entry.colour)},
                              {"x", number(entry.x)},
                              {"y", number(entry.y)},
                              {"label", entry.label},
                              {"legend", entry.legend}});
        }
        PrintJson({{"pattern", args.pattern}, {"points", points}});
        return kOk;
    }
    for (const lunavel::MapEntry& entry : lunavel::BuildMap(session.RunnerForms, args.pattern)) {
        std::cout << entry.horse << '\t' << lunavel::HexColour(entry.colour) << '\t'
                  << (entry.placed ? lunavel::PointNumberText(entry.x) : "-") << '\t'
                  << (entry.placed ? lunavel::PointNumberText(entry.y) : "-") << '\t' << entry.label << '\t'
                  << entry.legend << '\n';
    }
    return kOk;
}

int PrintBets(RaceSession& session, const RaceArgs& args) {
    if (args.json) {
        PrintJson({{"race", session.BetStatusText}, {"text", session.BetMemo}});
        return kOk;
    }
    std::cout << session.BetMemo << '\n';
    return kOk;
}

// The details window of one horse: every label, then the five rows of the past-race table.
int PrintDetails(RaceSession& session, const RaceArgs& args) {
    const int runners = static_cast<int>(session.RunnerForms.size());
    const auto horse = lunavel::ParseDecimalInt(args.rest[0]);
    if (!horse || *horse < 1 || *horse > runners) {
        return Usage("H must be a horse number from 1 to " + std::to_string(runners));
    }
    const std::size_t k = static_cast<std::size_t>(*horse - 1);
    lunavel::HorseDetails details;
    lunavel::FillHorseDetails(details,
                              session.Day.UmaLine[static_cast<std::size_t>(session.Day.FirstRunner) + k],
                              session.RunnerProfile[k]);
    if (args.json) {
        Json labels = Json::array();
        for (const auto& label : details.labels)
            labels.push_back({{"name", label.name}, {"text", label.text}});
        Json rows = Json::array();
        for (std::size_t r = 0; r < details.rows.size(); ++r) {
            const lunavel::PastRow& row = details.rows[r];
            rows.push_back({{"row", r + 1},
                            {"kind", static_cast<int>(row.kind)},
                            {"cells", std::vector<std::string>(row.cells.begin() + 1, row.cells.end())}});
        }
        PrintJson({{"horse", *horse}, {"labels", labels}, {"rows", rows}});
        return kOk;
    }
    for (const auto& label : details.labels)
        std::cout << label.name << '\t' << label.text << '\n';
    for (std::size_t r = 0; r < details.rows.size(); ++r) {
        const lunavel::PastRow& row = details.rows[r];
        std::cout << r + 1 << '\t' << static_cast<int>(row.kind);
        for (std::size_t c = 1; c < row.cells.size(); ++c)
            std::cout << '\t' << row.cells[c];
        std::cout << '\n';
    }
    return kOk;
}

// Enters the ranks one row at a time, as chosen in the 人気 column, then prints the marks.
int EnterPopularity(RaceSession& session, const RaceArgs& args) {
    std::vector<std::string> items;
    std::string_view rest = args.rest[0];
    for (std::size_t comma; (comma = rest.find(',')) != std::string_view::npos;
         rest.remove_prefix(comma + 1)) {
        items.emplace_back(rest.substr(0, comma));
    }
    items.emplace_back(rest);
    const int runners = static_cast<int>(session.RunnerForms.size());
    if (static_cast<int>(items.size()) != runners) {
        return Usage("RANKS needs " + std::to_string(runners) + " ranks, one per runner");
    }
    for (int horse = 1; horse <= runners; ++horse) {
        const auto rank = lunavel::ParseDecimalInt(items[static_cast<std::size_t>(horse - 1)]);
        if (!rank || *rank < 1 || *rank > runners) {
            return Usage("a rank must be a number from 1 to " + std::to_string(runners));
        }
        // The row of the horse, wherever a sort has put it.
        const int row = lunavel::RowOfHorse(session.Grid1, horse);
        if (row > 0) session.ChoosePopularity(row, std::to_string(*rank) + "位");
    }
    PrintRanks(session);
    return kOk;
}

// The walk's progress and windows have no place on a terminal; the walk runs to its end.
class QuietBatch : public lunavel::BatchObserver {};

int Export(const Options& options) {
    bool force = false;
    std::vector<std::string> positional;
    for (const std::string& arg : options.args) {
        if (arg == "--force")
            force = true;
        else if (arg.size() > 1 && arg[0] == '-' && !lunavel::ParseDecimalInt(arg))
            return Usage("unknown option " + arg);
        else
            positional.push_back(arg);
    }
    const std::string kind = positional.empty() ? std::string() : positional[0];
    const std::size_t wanted = kind == "buy" ? 3 : 2;
    if ((kind != "buy" && kind != "index" && kind != "batch" && kind != "html") ||
        positional.size() != wanted) {
        return Usage("export needs buy R FILE, index FILE, batch FILE or html DIR");
    }

    RaceSession session(options.home);
    TerminalObserver observer;
    session.SetObserver(&observer);
    QuietBatch batch;
    if (kind == "buy") {
        const auto race = lunavel::ParseDecimalInt(positional[1]);
        if (!race) return Usage("race index must be a number: " + positional[1]);
        RaceArgs args;
        args.race = *race;
        if (const auto failed = ShowRace(options, session, args)) return *failed;
        lunavel::WriteBuyFile(session, positional[2], force);
        return kOk;
    }
    if (!LoadDay(options, session)) return kFailed;
    if (kind == "index") {
        lunavel::WriteIndexFile(session, positional[1], force, batch);
    } else if (kind == "batch") {
        lunavel::WriteBatchBuyFile(session, positional[1], force, batch);
    } else {
        for (const fs::path& page : lunavel::WriteNewsletter(session, positional[1], force, batch))
            std::cout << page.string() << '\n';
    }
    return kOk;
}

int Days(const Options& options) {
    if (!options.args.empty()) return Usage("days takes no arguments");
    const std::vector<lunavel::StoredDay> days = lunavel::ListDays(options.home);
    const auto state = [](const lunavel::StoredDay& day) {
        return day.state == lunavel::DayState::Ok ? "ok" : "damaged";
    };
    if (options.json) {
        Json list = Json::array();
        for (const lunavel::StoredDay& day : days) {
            list.push_back({{"key", day.key},
                            {"date", day.date},
                            {"weekday", day.weekday},
                            {"courses", day.courses},
                            {"races", day.races},
                            {"mainRace", day.mainRace},
                            {"state", state(day)},
                            {"problem", day.problem}});
        }
        PrintJson({{"days", list}});
        return kOk;
    }
    for (const lunavel::StoredDay& day : days)
        std::cout << day.date << '\t' << day.courses << '\t' << day.races << '\t' << state(day) << '\n';
    return kOk;
}

int OpenStoredDay(const Options& options) {
    if (options.args.size() != 1) return Usage("open needs one DAY (yyyymmdd)");
    RaceSession session(options.home);
    TerminalObserver observer;
    session.SetObserver(&observer);
    lunavel::OpenDay(options.home, options.args[0], session.Day);
    // As after an import: the first race is shown, so a day that cannot show it says so now.
    session.ShowRace(0);
    std::cout << "開きました: " << session.Day.Races[0].RaceDate << ' ' << session.Day.RaceCount
              << " レース\n";
    return kOk;
}

int Forget(const Options& options) {
    if (options.args.size() != 1) return Usage("forget needs one DAY (yyyymmdd)");
    lunavel::ForgetDay(options.home, options.args[0]);
    return kOk;
}

int Run(int argc, char** argv) {
    Options options;
    options.home = lunavel::DefaultDataFolder();
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--home") {
            if (++i >= argc) return Usage("--home needs a folder");
            options.home = argv[i];
        } else if (arg == "--day") {
            if (++i >= argc) return Usage("--day needs a day (yyyymmdd)");
            options.day = argv[i];
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "-h" || arg == "--help") {
            std::cout << kUsageText;
            return kOk;
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage("unknown option " + std::string(arg));
        } else {
            break;
        }
    }
    if (i >= argc) return Usage("no command");
    options.command = argv[i++];
    for (; i < argc; ++i) {
        // --json may also follow the command.
        if (std::string_view(argv[i]) == "--json") {
            options.json = true;
        } else {
            options.args.emplace_back(argv[i]);
        }
    }
    const bool jsonCommand = options.command == "races" || options.command == "show" ||
                             options.command == "card" || options.command == "bets" ||
                             options.command == "map" || options.command == "details" ||
                             options.command == "days";
    if (options.json && !jsonCommand) return Usage("--json does not apply to " + options.command);
    const bool libraryCommand = options.command == "days" || options.command == "open" ||
                                options.command == "forget" || options.command == "import";
    if (!options.day.empty() && libraryCommand) return Usage("--day does not apply to " + options.command);

    if (options.command == "import") return Import(options);
    if (options.command == "races") return Races(options);
    if (options.command == "show") return RunRaceCommand(options, {.allowView = true}, PrintShow);
    if (options.command == "card") return RunRaceCommand(options, {.allowView = true}, PrintCard);
    if (options.command == "bets") return RunRaceCommand(options, {.betWindow = true}, PrintBets);
    if (options.command == "map") return RunRaceCommand(options, {.allowPattern = true}, PrintMap);
    if (options.command == "details") return RunRaceCommand(options, {.restCount = 1}, PrintDetails);
    if (options.command == "popularity") {
        return RunRaceCommand(options, {.restCount = 1, .manual = true}, EnterPopularity);
    }
    if (options.command == "export") return Export(options);
    if (options.command == "days") return Days(options);
    if (options.command == "open") return OpenStoredDay(options);
    if (options.command == "forget") return Forget(options);
    return Usage("unknown command " + options.command);
}

}  // namespace

int main(int argc, char** argv) {
    lunavel::EnsureUtf8Locale();
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
}
