#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/card/race_analysis.h"
#include "core/card/race_card.h"
#include "core/data/race_day.h"
#include "core/import/import_archive.h"
#include "core/library/day_library.h"

namespace lunavel {

// The loaded day and the race shown from it: its analysis, the grid's order and sort key, the
// popularity mode and the manual ranks being entered. The desktop program and the command line own
// one each; windows keep their own state.
class RaceSession {
public:
    explicit RaceSession(std::filesystem::path dataFolder);

    const std::filesystem::path& DataFolder() const { return dataFolder_; }

    // Where the messages of an analysis go (a missing statistics file, a ranking that lost rows); by
    // default nowhere.
    void SetMessageSink(std::function<void(const std::string&)> sink) { messages_ = std::move(sink); }

    // The folders the statistics are read from (StatisticsFolders of the data folder unless set); the
    // next race shown or analysed uses them.
    void SetStatisticsFolders(std::vector<std::filesystem::path> folders) {
        statsFolders_ = std::move(folders);
        ++revision_;
    }

    // Loads the day of the data folder (no race shown). See RaceDay::LoadRaceDay.
    bool LoadRaceDay();
    // Imports an archive into the data folder; shows race 0 when the day loaded.
    ImportResult ImportArchive(const std::filesystem::path& archive, const ImportProgress& progress = {});

    // Makes the stored day `key` of the library the current day (no race shown). Throws as OpenDay;
    // nothing changes then.
    void OpenStoredDay(const std::string& key);

    // The two commands above in halves, for a caller that does the work on another thread while
    // this one goes on reading the session. ImportDay and OpenStoredDay(key, day) write the data
    // folder and `day`, a copy of Day taken beforehand, and touch nothing else of the session;
    // AdoptImport and AdoptDay then make that day current, on the session's own thread, as the
    // one-step commands do.
    ImportResult ImportDay(const std::filesystem::path& archive, RaceDay& day,
                           const ImportProgress& progress = {}) const;
    void OpenStoredDay(const std::string& key, RaceDay& day) const;
    void AdoptImport(const ImportResult& result, RaceDay day);
    void AdoptDay(RaceDay day);

    // Race r analysed with the session's popularity mode, without showing it. Throws as AnalyseRace,
    // and IoError when saved manual ranks cannot be read.
    RaceAnalysis Analyse(int r) const;

    // Makes race r of the day current and shows it: the grid in horse-number order sorted by the
    // sort key. Ranks being entered for a race stay with it. Throws as Analyse: a race of the day
    // stays current then with nothing shown (see CurrentRaceProblem), so the commands move on from
    // it; for an index that is no race of the day nothing changes.
    void ShowRace(int r);
    // True while the current race is shown.
    bool RaceShown() const { return shown_.has_value(); }
    // The shown race; only while RaceShown().
    const RaceAnalysis& Shown() const { return *shown_; }
    // The index of the shown race; -1 when none is shown.
    int ShownRace() const { return shown_ ? shown_->raceIndex : -1; }
    // The current race: the shown one, or the one last asked for that could not be shown; -1 before
    // any race of the day.
    int CurrentRace() const { return Day.CurrentRace; }
    // Why the current race is not shown (the message ShowRace threw); empty while it is shown.
    const std::string& CurrentRaceProblem() const { return problem_; }
    // The race the next-race command shows: the one after the current race (race 0 before any);
    // nullopt on the last race or without a day.
    std::optional<int> NextRace() const;
    // The race the previous-race command shows: the one before the current race; nullopt on the
    // first race or before any.
    std::optional<int> PreviousRace() const;

    // The horse numbers of the grid's rows, in the grid's order; empty with no race shown.
    const std::vector<int>& Order() const { return order_; }
    // The horse of grid row `row` (0-based); 0 when there is no such row.
    int HorseOfRow(int row) const;
    // The grid row (0-based) of a horse; -1 when it has none.
    int RowOfHorse(int horse) const;

    lunavel::SortKey SortKey() const { return sortKey_; }
    // Sets the key the next race is sorted by (the shown grid keeps its order).
    void SetSortKey(lunavel::SortKey key) { sortKey_ = key; }
    // A click on a header of the grid: sorts by the column's key (see NextSortKey).
    void HeaderClick(GridColumn column);

    bool UserOddsMode() const { return userOddsMode_; }
    void SetUserOddsMode(bool on) {
        userOddsMode_ = on;
        ++revision_;
    }
    // The mode button: switches the mode, then shows the shown race again as ShowRace does.
    void ToggleUserOddsMode();

    // The rank the 人気 cell of a horse shows: one entered by hand, else the analysis's; nullopt for
    // an empty cell.
    std::optional<int> PopularityShown(int horse) const;
    // The cells of grid row `row` (0-based) of the shown race.
    CardCells RowCells(int row) const;
    // The rows of cells ShowRace(r) would give, in the grid's order, with nothing shown changed: a
    // look ahead at a race. Throws as Analyse.
    std::vector<CardCells> CellsOfRace(int r) const;
    // A rank chosen in the 人気 column of grid row `row` (0-based; 0 empties the cell) in the manual
    // mode; in the odds mode nothing changes and the result is false. The ranks of a
    // race stay entered while other races are shown; when every runner has one, they are saved and
    // the race is shown again with them. True when the ranks were saved. Throws IoError when they
    // cannot be saved; the entered ranks stay then.
    bool ChoosePopularity(int row, int rank);
    // In the manual mode, the runners of the shown race still without a rank (entered or saved); 0 in
    // the odds mode, with no race shown, or when every runner has one.
    int RanksToEnter() const;
    // True while some race has ranks entered and not saved (not every runner has one).
    bool RanksPending() const { return !entered_.empty(); }
    // True while the shown race has ranks entered and not saved.
    bool EnteringRanks() const { return shown_ && entered_.count(shown_->raceIndex) > 0; }
    // Drops the ranks entered and not saved for the shown race: its cells show the saved ranks again.
    // True when there were any.
    bool ClearEnteredRanks();

    // Changes whenever anything the grid presents changes (the race, its analysis, the order, the
    // mode, a rank entered): a view that drew revision n draws nothing new while it stays n.
    unsigned long Revision() const { return revision_; }

    // The time used for past races without a date; the real clock unless a test sets one.
    std::function<std::chrono::system_clock::time_point()> Clock = [] {
        return std::chrono::system_clock::now();
    };

    RaceDay Day;

private:
    // The rank the 人気 cell of a horse of `race` shows (see PopularityShown).
    std::optional<int> PopularityIn(const RaceAnalysis& race, int horse) const;
    // The grid's rows of `race`: its horses sorted by the sort key.
    std::vector<int> GridOrder(const RaceAnalysis& race) const;

    void Forget();
    // Makes `analysis` the shown race: the rows in horse-number order sorted by the key. The one way
    // a race is shown, so it looks the same however it is reached.
    void Present(RaceAnalysis analysis);
    void Report(const RaceAnalysis& analysis) const;

    std::filesystem::path dataFolder_;
    std::vector<std::filesystem::path> statsFolders_;
    std::function<void(const std::string&)> messages_;
    std::optional<RaceAnalysis> shown_;
    std::string problem_;
    std::vector<int> order_;
    lunavel::SortKey sortKey_ = lunavel::SortKey::HorseNumber;
    bool userOddsMode_ = false;
    // Ranks entered by hand and not yet saved, by race index; each by horse number − 1 (0: none yet).
    std::map<int, std::vector<int>> entered_;
    unsigned long revision_ = 0;
};

}  // namespace lunavel
