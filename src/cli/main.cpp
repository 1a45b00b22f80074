// lunavel-cli: the core without a window — import a race day, list, analyse and print its races.
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/card/race_session.h"
#include "core/data/fields.h"
#include "core/data/layout.h"
#include "core/error.h"
#include "core/export/buy_file.h"
#include "core/export/newsletter.h"
#include "core/paths.h"
#include "core/text/cp932.h"
#include "core/text/strings.h"
#include "core/views/details.h"
#include "core/views/map.h"

namespace {

namespace fs = std::filesystem;
using lunavel::RaceSession;

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr const char* kUsageText =
    "usage: lunavel-cli [--home DIR] COMMAND [ARGS]\n"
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
    "                               (an existing file is replaced only with --force)\n";

struct Options {
    fs::path home;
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

// Loads the day of the data folder; false (with a message printed) when it holds none.
bool LoadDay(const Options& options, RaceSession& session) {
    if (session.LoadRaceDay()) return true;
    Fail("データフォルダーにレースデータがありません: " + options.home.string());
    return false;
}

// The arguments of the race commands: R first, then the options this command accepts.
struct RaceArgs {
    int race = 0;
    bool pattern = false;  // map: the pattern view
    lunavel::SortKey sortKey = lunavel::SortKey::HorseNumber;
    bool manual = false;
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

int PrintShow(RaceSession& session, const RaceArgs&) {
    PrintLabels(session);
    for (std::size_t row = 1; row < session.Grid1.rows.size(); ++row) {
        const int horse = session.Grid1.rows[row].horseNumber;
        if (horse < 1 || horse > static_cast<int>(session.RunnerForms.size())) continue;
        const lunavel::TBachu& runner = session.RunnerForms[static_cast<std::size_t>(horse - 1)];
        const std::string& entry =
            session.Day.Den2Line[static_cast<std::size_t>(session.Day.FirstRunner + horse - 1)];
        std::cout << lunavel::MarkSymbol(lunavel::MarkOrder(session.MarkedHorses, horse)) << '\t'
                  << lunavel::FieldText(entry, lunavel::layout::Den2::FrameNo) << '\t' << horse << '\t'
                  << lunavel::FieldName(entry, lunavel::layout::Den2::HorseName) << '\t'
                  << runner.RunningStyle << '\t' << runner.DistanceChange << '\t' << runner.PointType << '\t'
                  << (runner.Popularity == 0 ? "" : std::to_string(runner.Popularity)) << '\t'
                  << PointCell(runner.WinPoint) << '\t' << PointCell(runner.ReturnPoint) << '\t'
                  << PointCell(runner.TotalPoint) << '\n';
    }
    PrintRanks(session);
    return kOk;
}

template <typename Row>
void PrintRow(const Row& cells) {
    for (std::size_t c = 0; c < cells.size(); ++c)
        std::cout << (c == 0 ? "" : "\t") << cells[c];
    std::cout << '\n';
}

int PrintCard(RaceSession& session, const RaceArgs&) {
    PrintLabels(session);
    for (const lunavel::GridRow& row : session.Grid1.rows)
        PrintRow(row.cells);
    for (const auto& row : session.grdKurai.rows)
        PrintRow(row);
    return kOk;
}

// The development map: horse, colour, placed x and y ("-" without a point), label, legend line.
int PrintMap(RaceSession& session, const RaceArgs& args) {
    for (const lunavel::MapEntry& entry : lunavel::BuildMap(session.RunnerForms, args.pattern)) {
        std::cout << entry.horse << '\t' << lunavel::HexColour(entry.colour) << '\t'
                  << (entry.placed ? lunavel::PointNumberText(entry.x) : "-") << '\t'
                  << (entry.placed ? lunavel::PointNumberText(entry.y) : "-") << '\t' << entry.label << '\t'
                  << entry.legend << '\n';
    }
    return kOk;
}

int PrintBets(RaceSession& session, const RaceArgs&) {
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

int Run(int argc, char** argv) {
    Options options;
    options.home = lunavel::DefaultDataFolder();
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--home") {
            if (++i >= argc) return Usage("--home needs a folder");
            options.home = argv[i];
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
    for (; i < argc; ++i)
        options.args.emplace_back(argv[i]);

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
