#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/analysis/course_stats.h"
#include "core/analysis/form.h"
#include "core/analysis/ranking.h"
#include "core/betting/bets.h"
#include "core/data/race_day.h"

// One race analysed: what every view of a race (the grid, the titles, the bets, the map, the
// details, the print, the exports, the command line) presents. Typed values only; texts are made by
// the presenters, and nothing here knows a window.
namespace lunavel {

// Where the popularity ranks of a race come from.
enum class PopularitySource {
    Odds,    // the day's forecast odds
    Manual,  // the ranks the user entered and saved
};

// What became of the popularity of a race.
enum class PopularityOutcome {
    NotStored,    // manual ranks asked for, none saved for this race: nothing taken, nothing cleared
    Unavailable,  // odds of another race, or saved ranks of another length: every runner without one
    Ranked,       // every runner has the rank of its list (a rank may still be 0)
};

// Why a race has no marks; None when it has them.
enum class NoMarksReason {
    None,
    DebutRace,     // a 新馬 race: no runner has a past race to judge
    NoStatistics,  // no course statistics for the race
    NoPoints,      // no runner has points
    RanksToEnter,  // manual ranks asked for and not (validly) saved for this race
    NoPopularity,  // the odds give no popularity
};

// The popularity a race is analysed with: the source, and for manual ranks the saved list (nullopt
// when none is saved for the race).
struct PopularityInput {
    PopularitySource source = PopularitySource::Odds;
    std::optional<std::vector<int>> manualRanks;
};

// One runner's facts from its entry and horse lines that the views show besides its form.
struct RunnerAnalysis {
    int horse = 0;              // horse number 1 … n
    int frame = 0;              // 枠 as a number; 0 when the record's frame is not a number
    std::string frameField;     // 枠 as the record holds it
    std::string name;           // horse name of the entry line
    std::string jockeyName;     // jockey of the entry line
    std::string sexCode;        // code of the sex table
    std::string ageField;       // age as the record holds it
    std::string coatColorCode;  // code of the coat colour table (horse line)
    double weight = 0.0;        // weight carried in kilograms, as its text `Weight` shows it
    std::string horseLine;      // the runner's CP932 horse record: its past races and records
    int markOrder = 99;         // 1 ◎, 2 ○, 3 … 6 △; 99 unmarked
};

// A race analysed.
struct RaceAnalysis {
    int raceIndex = -1;  // index of the race in its day
    RaceHeader header;   // the race's header fields
    int raceNumber = 0;  // 1 … 12; 0 when the record's number is no number
    int nigeCount = 0;   // runners whose running style is 逃げ

    bool statsLoaded = false;           // course statistics found for the race
    std::filesystem::path statsFolder;  // the folder its statistic file was found in; empty: none
    CourseTable winTable{};
    CourseTable returnTable{};

    // `RunnerForms`: the decoded form of every runner by horse number − 1, with its points, type and
    // popularity; `runners` holds the other facts of the same runner at the same index.
    std::vector<TBachu> RunnerForms;
    std::vector<RunnerAnalysis> runners;

    PopularitySource popularitySource = PopularitySource::Odds;
    PopularityOutcome popularity = PopularityOutcome::Unavailable;

    MarkedHorseList MarkedHorses{};
    NoMarksReason noMarks = NoMarksReason::None;
    BetMode betMode = BetMode::Trio;
    BetPanel panel;
    TicketLists tickets;

    // Messages for the user; empty when there is nothing to say.
    std::string statisticsMessage;  // the race's statistics file could not be used
    std::string rankingMessage;     // the ranking lost rows ("×")

    int RunnerCount() const { return static_cast<int>(RunnerForms.size()); }
    bool HasMarks() const { return MarkedHorses[0] != 0; }
};

// Race r of the day analysed: forms, front-runners, statistics from `statsFolders` (see
// StatisticsFolders), points and types, popularity, marks, bets. `now` stands in for past-race dates
// that hold a blank. Throws InputError when r is no race of the day or its runners are beyond the
// tables, ConversionError (naming file, line, race and field) where a number or date is not one.
RaceAnalysis AnalyseRace(const RaceDay& day, int r, const std::vector<std::filesystem::path>& statsFolders,
                         const PopularityInput& popularity, std::chrono::system_clock::time_point now);

// The saved manual ranks of race r of the day in the data folder; nullopt when none are saved.
// Throws IoError when the file exists but cannot be read.
std::optional<std::vector<int>> SavedManualRanks(const std::filesystem::path& dataFolder, const RaceDay& day,
                                                 int r);

// The type badge of a runner (TypeNumber of its type and style); -1 or -2 without a type.
int RunnerTypeNumber(const TBachu& form);

}  // namespace lunavel
