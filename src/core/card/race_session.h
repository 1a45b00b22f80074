#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/analysis/course_stats.h"
#include "core/analysis/form.h"
#include "core/analysis/ranking.h"
#include "core/betting/bets.h"
#include "core/card/race_card.h"
#include "core/data/race_day.h"
#include "core/import/import_archive.h"

namespace lunavel {

// The window work that showing a race asks for at fixed points; the GUI does it, the CLI ignores it.
class RaceObserver {
public:
    virtual ~RaceObserver() = default;
    virtual void BeginGridUpdate() {}  // suspend the grid's drawing
    virtual void EndGridUpdate() {}    // resume it (also after an error ended ShowRace)
    virtual void FitWindowToGrid() {}
    virtual void BetTextChanged() {}       // the bet detail window shows BetMemo / BetStatusText
    virtual void RefreshHorseDetails() {}  // the details window follows horse 1 of the new race
    virtual void RebuildMap() {}
    virtual void ShowMessage(const std::string& /*message*/) {}  // a message box for the user
};

// Everything the main window knows about the loaded day and the shown race, and the operations on
// it. The GUI owns one and draws what it holds; the CLI and the exports own one too.
class RaceSession {
public:
    static constexpr int MaxProfiles = 50;

    explicit RaceSession(std::filesystem::path dataFolder);

    void SetObserver(RaceObserver* observer) { observer_ = observer != nullptr ? observer : &silent_; }
    const std::filesystem::path& DataFolder() const { return dataFolder_; }

    // Loads the day of the data folder (no race shown). See RaceDay::LoadRaceDay.
    bool LoadRaceDay();
    // Imports an archive into the data folder; shows race 0 when the day loaded.
    ImportResult ImportArchive(const std::filesystem::path& archive, const ImportProgress& progress = {});

    // Shows race r: forms, cells, statistics, points, popularity, marks, sort table, sort order,
    // bets, in the fixed order. Throws ConversionError where a number or date is not one; the rows
    // written so far stay and the session stays usable.
    void ShowRace(int r);

    // Popularity from the odds line (manual = false) or the manual popularity file (true).
    void ComputePopularity(bool manual);
    void ClearPopularity();
    void ShowPopularity();
    // Chooses the marks, writes the mark cells and keys, and selects the bets.
    void RankRunners();
    // Panel, bet mode and tickets from the marks; then the bet text.
    void SelectBets(bool marksPresent);
    // Tickets and the bet detail text (BetMemo, BetStatusText).
    void ShowBetText();

    void SetUserOddsMode(bool on) { UserOddsMode = on; }
    // The mode button: switches the mode, then re-takes the popularity and re-ranks a shown race.
    void ToggleUserOddsMode();
    // A rank chosen in the 人気 column of grid row `row` ("" or "n位"). When every row has a rank:
    // popularity, sort keys, the file and the marks follow. True when the ranks were saved.
    bool ChoosePopularity(int row, const std::string& item);

    // A click on a header of the grid: sorts and updates SortKey.
    void HeaderClick(GridColumn column);

    // The shown race's number (1-12); 0 when no race is shown.
    int RaceNumberValue() const;

    // The horse number of a clicked link; throws ConversionError for an anchor that is no number.
    static int AnchorClick(const std::string& anchor) { return AnchorHorseNumber(anchor); }

    // The time used for past races without a date; the real clock unless a test sets one.
    std::function<std::chrono::system_clock::time_point()> Clock = [] {
        return std::chrono::system_clock::now();
    };

    RaceDay Day;
    bool BatchRunning = false;  // a batch export walks the races
    bool BatchAbort = false;    // the progress window's abort button; cleared as a walk starts

    // The shown race.
    std::vector<TBachu> RunnerForms;
    int NigeCount = 0;
    CourseTable CourseWinTable{};
    CourseTable CourseReturnTable{};
    bool StatsLoaded = false;
    MarkedHorseList MarkedHorses{};
    TicketLists Tickets;
    lunavel::BetMode BetMode = lunavel::BetMode::Trio;
    BetPanel Panel;
    std::array<std::string, MaxProfiles> RunnerProfile;
    std::string lblTitle1, lblTitle2, lblNige;
    RaceGrid Grid1;
    SortTable grdKurai;
    lunavel::SortKey SortKey = lunavel::SortKey::HorseNumber;

    bool UserOddsMode = false;
    bool BetWindowShown = false;
    bool DetailsShown = false;
    std::string BetStatusText;  // the bet detail window's status panel: RaceLabel
    std::string BetMemo;        // the bet detail window's text

private:
    // The steps of ShowRace, in their order.
    int CheckedRunnerCount(int r) const;
    void BuildRunnerRows(const RaceHeader& race, int n);
    void CountFrontRunners();
    void WritePastRaces();
    void LoadStatistics(const RaceHeader& race);
    void WritePoints();
    void FillSortTable();
    void RestoreSortOrder();

    int RunnerCount() const { return static_cast<int>(RunnerForms.size()); }
    TBachu* RunnerOfRow(int row);
    void ReportMessage(const std::string& message);

    std::filesystem::path dataFolder_;
    std::vector<std::filesystem::path> statsFolders_;
    RaceObserver silent_;
    RaceObserver* observer_ = &silent_;
};

}  // namespace lunavel
