// The verbs on the whole day and on the library: import, export, days, open, forget.
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "core/export/buy_file.h"
#include "core/export/newsletter.h"
#include "core/library/day_library.h"
#include "core/results/results_db.h"
#include "core/text/cp932.h"
#include "core/text/strings.h"

namespace lunavel::cli {

namespace fs = std::filesystem;

namespace {

void PrintMessage(const std::string& message) {
    std::cerr << PrintableLines(message) << '\n';
}

}  // namespace

int RunImport(const Options& options) {
    if (options.args.size() != 1) return Usage("import needs one ARCHIVE");
    return ImportAndReport(options, options.args[0]);
}

int ImportAndReport(const Options& options, const fs::path& archive) {
    RaceSession session(options.home);
    session.SetMessageSink(PrintMessage);
    const ImportResult result = session.ImportArchive(archive);
    // A day that was loaded is the current day even when the library could not keep it: that is
    // said beside the success, not as a failure.
    if (!result.loaded && !result.message.empty()) return Fail(result.message);
    if (result.loaded) {
        std::cout << "読み込みました: " << session.Day.RaceCount << " レース\n";
    } else {
        std::cout << "書庫を展開しました(出馬表と競走馬のデータがそろうまでレースは表示できません)\n";
    }
    if (!result.message.empty()) PrintMessage(result.message);
    return kOk;
}

int RunExport(const Options& options) {
    bool force = false;
    std::vector<std::string> positional;
    for (const std::string& arg : options.args) {
        if (arg == "--force")
            force = true;
        else if (arg.size() > 1 && arg[0] == '-' && !ParseDecimalInt(arg))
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
    session.SetMessageSink(PrintMessage);
    if (kind == "buy") {
        const auto race = ParseDecimalInt(positional[1]);
        if (!race) return Usage("race index must be a number: " + positional[1]);
        if (!LoadDay(options, session)) return kFailed;
        session.ShowRace(*race);
        WriteBuyFile(session.Day, session.Shown(), positional[2], force);
        return kOk;
    }
    if (!LoadDay(options, session)) return kFailed;
    // A terminal has no progress window; the walk runs to its end and says what each race says.
    const RaceAnalyser analyse = [&session](int r) { return session.Analyse(r); };
    WalkControl walk;
    walk.message = PrintMessage;
    if (kind == "index") {
        WriteIndexFile(session.Day, analyse, positional[1], force, walk);
    } else if (kind == "batch") {
        WriteBatchBuyFile(session.Day, analyse, positional[1], force, walk);
    } else {
        for (const fs::path& page : WriteNewsletter(session.Day, analyse, positional[1], force, walk))
            std::cout << Printable(page.string()) << '\n';
    }
    return kOk;
}

int RunDays(const Options& options) {
    if (!options.args.empty()) return Usage("days takes no arguments");
    const std::vector<StoredDay> days = ListDays(options.home);
    const auto state = [](const StoredDay& day) {
        return day.state == DayState::Ok ? "ok" : day.state == DayState::Damaged ? "damaged" : "unreadable";
    };
    if (options.json) {
        Json list = Json::array();
        for (const StoredDay& day : days) {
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
    for (const StoredDay& day : days)
        std::cout << Printable(day.date) << '\t' << Printable(day.courses) << '\t' << day.races << '\t'
                  << state(day) << '\n';
    return kOk;
}

int RunOpen(const Options& options) {
    if (options.args.size() != 1) return Usage("open needs one DAY (yyyymmdd)");
    RaceSession session(options.home);
    session.SetMessageSink(PrintMessage);
    // As after an import: the first race is shown, so a day that cannot show it says so now.
    session.OpenStoredDay(options.args[0]);
    session.ShowRace(0);
    std::cout << "開きました: " << Printable(session.Day.Races[0].RaceDate) << ' ' << session.Day.RaceCount
              << " レース\n";
    return kOk;
}

int RunForget(const Options& options) {
    if (options.args.size() != 1) return Usage("forget needs one DAY (yyyymmdd)");
    // The day is gone even when the results database could not follow: that is said beside it.
    const std::string problem = ForgetDayAndResults(options.home, options.args[0]);
    if (!problem.empty()) PrintMessage(problem);
    return kOk;
}

}  // namespace lunavel::cli
