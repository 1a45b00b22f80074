// lunavel-cli: the core without a window — import a race day and list its races.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/analysis/race_analysis.h"
#include "core/data/fields.h"
#include "core/data/import.h"
#include "core/data/layout.h"
#include "core/data/race_day.h"
#include "core/paths.h"
#include "core/text/cp932.h"
#include "core/text/strings.h"

namespace {

namespace fs = std::filesystem;
using lunavel::RaceDay;

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr const char* kUsageText =
    "usage: lunavel-cli [--home DIR] COMMAND [ARGS]\n"
    "commands:\n"
    "  import ARCHIVE    import a race-day archive (.lzh) into the data folder\n"
    "  races [--titles]  list the loaded races: index, TAB, race-list caption\n"
    "  show R            analyse race index R: titles, runners, points, marks\n";

struct Options {
    fs::path home;
    std::string command;
    std::vector<std::string> args;
};

// Messages of the core are written with CR LF line ends; a terminal wants LF.
std::string ForTerminal(std::string_view message) {
    std::string out;
    out.reserve(message.size());
    for (std::size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n') continue;
        out += message[i];
    }
    return out;
}

int Fail(std::string_view message) {
    std::cerr << ForTerminal(message) << '\n';
    return kFailed;
}

int Usage(std::string_view problem) {
    if (!problem.empty()) std::cerr << "lunavel-cli: " << problem << '\n';
    std::cerr << kUsageText;
    return kUsage;
}

// Loads the day of the data folder; false (with a message printed) when it holds none.
bool LoadDay(const Options& options, RaceDay& day) {
    if (day.LoadRaceDay(options.home)) return true;
    Fail("データフォルダーにレースデータがありません: " + options.home.string());
    return false;
}

int Import(const Options& options) {
    if (options.args.size() != 1) return Usage("import needs one ARCHIVE");
    RaceDay day;
    const lunavel::ImportResult result = lunavel::ImportArchive(options.args[0], options.home, day);
    if (!result.message.empty()) return Fail(result.message);
    if (result.loaded) {
        std::cout << "読み込みました: " << day.RaceCount << " レース\n";
    } else {
        std::cout << "書庫を展開しました(出馬表と競走馬のデータがそろうまでレースは表示できません)\n";
    }
    return kOk;
}

int Races(const Options& options) {
    bool titles = false;
    for (const std::string& arg : options.args) {
        if (arg == "--titles") {
            titles = true;
        } else {
            return Usage("unknown argument for races: " + arg);
        }
    }
    RaceDay day;
    if (!LoadDay(options, day)) return kFailed;
    for (int r = 0; r < day.RaceCount; ++r) {
        const lunavel::RaceHeader& race = day.Races[static_cast<std::size_t>(r)];
        std::cout << r << '\t' << race.RaceMenuCaption << '\n';
        if (titles) std::cout << '\t' << race.RaceTitle1 << "\n\t" << race.RaceTitle2 << '\n';
    }
    return kOk;
}

// Race index argument: a whole number within the loaded races.
bool ParseRaceIndex(std::string_view text, const RaceDay& day, int& r) {
    try {
        r = lunavel::StrToIntStrict(text);
    } catch (const std::exception&) {
        return false;
    }
    return r >= 0 && r < day.RaceCount;
}

std::string PointCell(double value) {
    return value == 0.0 ? "" : lunavel::FormatPoint(value);
}

int Show(const Options& options) {
    if (options.args.size() != 1) return Usage("show needs one race index R");
    RaceDay day;
    if (!LoadDay(options, day)) return kFailed;
    int r = 0;
    if (!ParseRaceIndex(options.args[0], day, r)) {
        return Fail("レース " + options.args[0] + " はありません(0-" + std::to_string(day.RaceCount - 1) +
                    ")");
    }
    day.SelectRace(r);
    const lunavel::RaceAnalysis analysis =
        lunavel::AnalyzeRace(day, r, lunavel::StatisticsFolders(options.home));
    for (const std::string& message : analysis.messages)
        std::cerr << ForTerminal(message) << '\n';

    const lunavel::RaceHeader& race = day.Races[static_cast<std::size_t>(r)];
    std::cout << race.RaceTitle1 << '\n'
              << race.RaceTitle2 << '\n'
              << lunavel::NigeLabel(analysis.NigeCount) << '\n';
    for (std::size_t k = 0; k < analysis.RunnerForms.size(); ++k) {
        const lunavel::TBachu& runner = analysis.RunnerForms[k];
        const int horse = static_cast<int>(k) + 1;
        const std::string& entry = day.Den2Line[static_cast<std::size_t>(day.FirstRunner) + k];
        const int order = lunavel::MarkOrder(analysis.MarkedHorses, horse);
        const char* mark = order == 1 ? "◎" : order == 2 ? "○" : order <= 6 ? "△" : "";
        std::cout << mark << '\t' << lunavel::FieldText(entry, lunavel::layout::Den2::FrameNo) << '\t'
                  << horse << '\t' << lunavel::FieldName(entry, lunavel::layout::Den2::HorseName) << '\t'
                  << runner.RunningStyle << '\t' << runner.DistanceChange << '\t' << runner.PointType << '\t'
                  << (runner.Popularity == 0 ? "" : std::to_string(runner.Popularity)) << '\t'
                  << PointCell(runner.WinPoint) << '\t' << PointCell(runner.ReturnPoint) << '\t'
                  << PointCell(runner.TotalPoint) << '\n';
    }
    std::cout << lunavel::RankString(analysis.MarkedHorses) << '\n';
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
    if (options.command == "show") return Show(options);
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
