/*
 * RaceSession fills the grid, the sort table and the bet text for one race of the loaded day.
 * ShowRace checks the race, makes a fresh form per runner, and runs its steps in a fixed order:
 * rows, front-runner count, past races, course statistics, points, popularity, marks and bets,
 * sort keys, then the saved sort order. Grid1 row 0 holds the headers and row k+1 is first written
 * for horse k+1. Once the grid is re-sorted, rows no longer match horse numbers, so later edits
 * find runners through RunnerOfRow. The observer is told at fixed points, and GridUpdate makes
 * sure grid drawing always resumes.
 */
#include "core/card/race_session.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "core/betting/manual_popularity.h"
#include "core/data/fields.h"
#include "core/data/layout.h"
#include "core/error.h"
#include "core/text/codes.h"
#include "core/text/html_text.h"
#include "core/text/strings.h"

namespace lunavel {

namespace fs = std::filesystem;

namespace {

// The past race (1 … 3) whose date the form of a horse line refused: the first one that still fails
// when the line ends right after its date. 0 when none does.
int PastRaceWithBadDate(std::string_view horse, const RaceHeader& race,
                        std::chrono::system_clock::time_point now) {
    // Each pass rebuilds the form from the horse line cut right after past race i's date. For
    // example, a date at 1-based pos 100 with len 8 keeps 107 bytes. The first cut that fails
    // names the bad race.
    for (int i = 1; i <= 3; ++i) {
        const Field date = layout::PastField(layout::Past::Date, i);
        try {
            (void)BuildBachu(
                horse.substr(0, std::min(horse.size(), static_cast<std::size_t>(date.pos - 1 + date.len))),
                race, now);
        } catch (const ConversionError&) {
            return i;
        }
    }
    // No cut fails, so the caller names the past races only as 過去走.
    return 0;
}

// "前走", "2走前", "3走前".
std::string PastRaceName(int i) {
    // For example, 1 gives 前走 and 3 gives "3走前".
    return i == 1 ? std::string("前走") : std::to_string(i) + "走前";
}

std::string Centered(std::string_view text) {
    return "<BR><P ALIGN=\"center\">" + std::string(text) + "</P>";
}

// Resumes the grid's drawing however ShowRace ends, so an error never leaves it frozen.
class GridUpdate {
public:
    // The constructor suspends drawing and the destructor resumes it unless End already did, so
    // EndGridUpdate runs once on every path out of ShowRace.
    explicit GridUpdate(RaceObserver& observer) : observer_(observer) { observer_.BeginGridUpdate(); }
    ~GridUpdate() {
        if (!ended_) observer_.EndGridUpdate();
    }
    GridUpdate(const GridUpdate&) = delete;
    GridUpdate& operator=(const GridUpdate&) = delete;
    // Lets ShowRace resume drawing before it makes the grid visible and calls the observer's later
    // hooks.
    void End() {
        ended_ = true;
        observer_.EndGridUpdate();
    }

private:
    RaceObserver& observer_;
    bool ended_ = false;
};

template <std::size_t N>
void SetHeaders(std::array<std::string, N>& row, const std::array<std::string_view, N>& headers) {
    // Copies each header into row 0, column by column.
    for (std::size_t c = 0; c < N; ++c)
        row[c] = headers[c];
}

}  // namespace

// statsFolders_ is built from dataFolder_, which works only because dataFolder_ is declared first
// in the class.
RaceSession::RaceSession(fs::path dataFolder)
    : dataFolder_(std::move(dataFolder)), statsFolders_(StatisticsFolders(dataFolder_)) {}

bool RaceSession::LoadRaceDay() {
    return Day.LoadRaceDay(dataFolder_);
}

ImportResult RaceSession::ImportArchive(const fs::path& archive, const ImportProgress& progress) {
    // The qualified call reaches the free import function rather than this member. Showing race 0
    // can throw after the import has succeeded.
    ImportResult result = lunavel::ImportArchive(archive, dataFolder_, Day, progress);
    if (result.loaded) ShowRace(0);
    return result;
}

void RaceSession::ReportMessage(const std::string& message) {
    // Empty messages are dropped so the observer only ever gets text to show.
    if (!message.empty()) observer_->ShowMessage(message);
}

int RaceSession::RaceNumberValue() const {
    // A negative CurrentRace means no race is shown.
    if (Day.CurrentRace < 0) return 0;
    return StrToIntDef0(Day.Races[static_cast<std::size_t>(Day.CurrentRace)].RaceNumber);
}

TBachu* RaceSession::RunnerOfRow(int row) {
    // The row's stored horse number is used because sorting moves rows. Numbers outside
    // 1..RunnerCount, such as 0, give nullptr.
    const int horse = RowHorseNumber(Grid1, row);
    if (horse < 1 || horse > RunnerCount()) return nullptr;
    return &RunnerForms[static_cast<std::size_t>(horse - 1)];
}

void RaceSession::ShowRace(int r) {
    // Checked before any session state changes.
    if (r < 0 || r >= Day.RaceCount) throw InputError("レース " + std::to_string(r) + " はありません。");
    const RaceHeader& race = Day.Races[static_cast<std::size_t>(r)];
    // A bad count throws here, before RunnerForms or CurrentRace change, so the previous race's
    // data stays.
    const int n = CheckedRunnerCount(r);
    // Default forms, so a throw partway through never leaves forms of the previous race behind.
    RunnerForms.assign(static_cast<std::size_t>(n), TBachu{});

    // Set before BuildRunnerRows, whose error text reports line CurrentRace + 1.
    Day.CurrentRace = r;
    lblTitle1 = race.RaceTitle1;
    lblTitle2 = race.RaceTitle2;

    GridUpdate update(*observer_);
    // One header row plus one row per runner; assign clears every cell the previous race left.
    Grid1.rows.assign(static_cast<std::size_t>(n) + 1, GridRow{});
    SetHeaders(Grid1.rows[0].cells, GridHeaders());

    Day.SelectRace(r);
    BuildRunnerRows(race, n);
    // Must come before LoadStatistics, which passes NigeCount to the course lookup.
    CountFrontRunners();
    WritePastRaces();
    LoadStatistics(race);
    // Without statistics the point cells stay empty.
    if (StatsLoaded) WritePoints();

    // Sized like Grid1 so row i of both tables describes the same horse.
    grdKurai.rows.assign(static_cast<std::size_t>(n) + 1, {});
    SetHeaders(grdKurai.rows[0], SortTableHeaders());
    // Popularity, then marks with bets, then the remaining keys. The sort comes last because it
    // reorders rows using every key.
    ComputePopularity(UserOddsMode);
    RankRunners();
    FillSortTable();
    RestoreSortOrder();

    Grid1.currentRow = 0;
    Grid1.currentColumn = 0;
    // Drawing resumes before the grid is shown and the window is fitted to it.
    update.End();
    Grid1.visible = true;

    observer_->FitWindowToGrid();
    ShowBetText();
    if (DetailsShown) observer_->RefreshHorseDetails();
    observer_->RebuildMap();
}

int RaceSession::CheckedRunnerCount(int r) const {
    const RaceHeader& race = Day.Races[static_cast<std::size_t>(r)];
    const int n = Day.RunnerCountStrict(r);
    // More than MaxProfiles (50) would overrun the RunnerProfile array, so for example 51 throws.
    if (n < 0 || n > MaxProfiles) {
        throw InputError(race.RaceMenuCaption + " の出走頭数(" + std::to_string(n) + ")は扱えません。");
    }
    return n;
}

// Forms from the horse lines, and the cells 枠, 馬, 馬名 and 展開パターン of every row.
void RaceSession::BuildRunnerRows(const RaceHeader& race, int n) {
    // A single reading, so every runner's form uses the same current time.
    const auto now = Clock();
    // The race's own date first (a form without past races reads only that), so that a bad one is
    // reported against the header line rather than against every horse.
    if (n > 0) {
        // An empty horse line makes BuildBachu read only the race's own date.
        try {
            (void)BuildBachu({}, race, now);
        } catch (const ConversionError& e) {
            throw InContext("mol_den1.md2 の " + std::to_string(Day.CurrentRace + 1) + " 行目（" +
                                race.RaceCourse + race.RaceNumber + "R）の日付",
                            e);
        }
    }
    for (int k = 0; k < n; ++k) {
        // The race's runners are consecutive lines starting at Day.FirstRunner, so runner k is
        // line FirstRunner + k.
        const auto idx = static_cast<std::size_t>(Day.FirstRunner + k);
        const std::string_view entry = Day.Den2Line[idx];
        const std::string_view horse = Day.UmaLine[idx];
        TBachu& runner = RunnerForms[static_cast<std::size_t>(k)];
        try {
            runner = BuildBachu(horse, race, now);
        } catch (const ConversionError& e) {
            // The past-race search runs only after a failure, since it rebuilds the form up to
            // three times.
            const int past = PastRaceWithBadDate(horse, race, now);
            throw InContext(Day.RunnerPlace("mol_uma.md2", k) + "の" +
                                (past > 0 ? PastRaceName(past) : std::string("過去走")) + "の日付",
                            e);
        }
        try {
            CompleteFromEntry(runner, entry);
        } catch (const ConversionError& e) {
            throw InContext(Day.RunnerPlace("mol_den2.md2", k) + "の斤量", e);
        }

        // Row k+1 holds horse k+1 at this point, because nothing has been sorted yet.
        GridRow& row = Grid1.rows[static_cast<std::size_t>(k) + 1];
        const std::string number = std::to_string(k + 1);
        const std::string frame = FieldText(entry, layout::Den2::FrameNo);
        row.horseNumber = k + 1;
        // The numeric frame is kept beside the centred text, for whatever reads the row.
        row.frameNumber = StrToIntDef0(frame);
        row.Cell(GridColumn::Frame) = Centered(frame);
        row.Cell(GridColumn::HorseNumber) = Centered(number);
        const std::string sexAge = SexText(FieldText(entry, layout::Den2::SexCode)) +
                                   NumberText(FieldText(entry, layout::Den2::Age));
        // The names are text, not markup, whatever bytes the records hold.
        row.Cell(GridColumn::HorseName) = sexAge + "歳<BR><font color=\"#0000FF\"><A HREF=\"" + number +
                                          "\">" + HtmlEscape(FieldName(entry, layout::Den2::HorseName)) +
                                          "</A></font><BR>" + runner.Weight + " " +
                                          HtmlEscape(FieldName(entry, layout::Den2::JockeyName));
        // Sex and age, then coat colour, each padded to 6, fill this runner's profile slot.
        RunnerProfile[static_cast<std::size_t>(k)] =
            PadRight(sexAge, 6) + PadRight(CoatColorText(FieldText(horse, layout::Uma::CoatColorCode)), 6);
        row.Cell(GridColumn::Pattern) = "<BR>" + StyleCellText(runner.RunningStyle, runner.DistanceChange);
    }
}

void RaceSession::CountFrontRunners() {
    // Qualified so that it calls the free counting function, not this member.
    NigeCount = lunavel::NigeCount(RunnerForms);
    lblNige = "逃げ頭数⇒" + std::to_string(NigeCount) + "頭";
}

void RaceSession::WritePastRaces() {
    for (std::size_t k = 0; k < RunnerForms.size(); ++k) {
        // Three past-race columns per row, taken from each form's PastText.
        for (std::size_t i = 0; i < 3; ++i)
            Grid1.rows[k + 1].Cell(PastColumn(i)) = RunnerForms[k].PastText[i];
    }
}

void RaceSession::LoadStatistics(const RaceHeader& race) {
    // Fills CourseWinTable and CourseReturnTable for this course, surface, distance, side and
    // front-runner count.
    const CourseStatsResult stats =
        LoadCourseStats(statsFolders_, race.RaceCourse, race.RaceSurface, race.RaceDistance,
                        race.RaceCourseSide, NigeCount, CourseWinTable, CourseReturnTable);
    StatsLoaded = stats.StatsLoaded;
    ReportMessage(stats.message);
}

// Points and types from the course tables, and their cells.
void RaceSession::WritePoints() {
    // Fills each form's win, return and total points and its type. A zero point leaves its cell
    // empty from the row reset.
    ComputePoints(RunnerForms, CourseWinTable, CourseReturnTable);
    for (std::size_t k = 0; k < RunnerForms.size(); ++k) {
        const TBachu& runner = RunnerForms[k];
        GridRow& row = Grid1.rows[k + 1];
        if (runner.WinPoint != 0) {
            row.Cell(GridColumn::WinPoint) =
                "<BR><P ALIGN=\"right\">" + WinPointText(runner.WinPoint, "&nbsp;") + "</P>";
        }
        if (runner.ReturnPoint != 0) {
            row.Cell(GridColumn::ReturnPoint) =
                "<BR><P ALIGN=\"right\">" + ReturnPointText(runner.ReturnPoint, "&nbsp;") + "</P>";
        }
        if (runner.TotalPoint != 0) {
            row.Cell(GridColumn::TotalPoint) =
                "<BR><P ALIGN=\"right\">" + TotalPointText(runner.TotalPoint) + "&nbsp;</P>";
        }
        row.Cell(GridColumn::Type) = "<BR>" + TypeCellText(runner.PointType);
        // A type image is set only when a type was found.
        if (!runner.PointType.empty()) row.typeImage = TypeNumber(runner.PointType, runner.RunningStyle);
    }
}

// The keys of horse k in row k (the mark and popularity keys are written by the ranking).
void RaceSession::FillSortTable() {
    for (std::size_t k = 0; k < RunnerForms.size(); ++k) {
        const TBachu& runner = RunnerForms[k];
        SortRow& keys = grdKurai.rows[k + 1];
        // Keys are written by index: row k+1 still holds horse k+1 because RestoreSortOrder has
        // not yet run.
        Key(keys, SortColumn::HorseNumber) = std::to_string(k + 1);
        Key(keys, SortColumn::Weight) = runner.Weight;
        Key(keys, SortColumn::Type) = std::to_string(TypeNumber(runner.PointType, runner.RunningStyle));
        Key(keys, SortColumn::TotalPoint) = FormatPoint(runner.TotalPoint);
        Key(keys, SortColumn::WinPoint) = FormatPoint(runner.WinPoint);
        Key(keys, SortColumn::ReturnPoint) = FormatPoint(runner.ReturnPoint);
    }
}

void RaceSession::RestoreSortOrder() {
    // The rows were just written in horse-number order: that order needs no sort.
    if (SortKey == lunavel::SortKey::HorseNumber) {
        Grid1.sortColumn = GridColumn::HorseNumber;
        Grid1.ascending = true;
        return;
    }
    // Re-sorts Grid1 by the session's key using the direction SortKeyColumns gives for it.
    ResortGrid(Grid1, grdKurai, SortKey, SortKeyColumns(SortKey).ascending);
}

void RaceSession::ClearPopularity() {
    for (TBachu& runner : RunnerForms)
        runner.Popularity = 0;
    // Row 0 holds headers. Sort rows are written only where grdKurai has as many rows.
    for (std::size_t row = 1; row < Grid1.rows.size(); ++row) {
        Grid1.rows[row].Cell(GridColumn::Mark).clear();
        Grid1.rows[row].Cell(GridColumn::Popularity).clear();
        if (row < grdKurai.rows.size()) {
            Key(grdKurai.rows[row], SortColumn::Popularity) = "0";
            // 99 is the same value RankRunners writes for a row with no horse number.
            Key(grdKurai.rows[row], SortColumn::Mark) = "99";
        }
    }
    // Marks are dropped with the popularity; RankRunners chooses them again.
    MarkedHorses = {};
}

void RaceSession::ShowPopularity() {
    for (std::size_t row = 1; row < Grid1.rows.size(); ++row) {
        // Looked up through RunnerOfRow because the grid may already be sorted.
        const TBachu* runner = RunnerOfRow(static_cast<int>(row));
        if (runner == nullptr) continue;
        // For example, popularity 3 shows as "3位".
        Grid1.rows[row].Cell(GridColumn::Popularity) = Centered(std::to_string(runner->Popularity) + "位");
        if (row < grdKurai.rows.size())
            Key(grdKurai.rows[row], SortColumn::Popularity) = std::to_string(runner->Popularity);
    }
}

void RaceSession::ComputePopularity(bool manual) {
    if (Day.CurrentRace < 0) return;
    const auto r = static_cast<std::size_t>(Day.CurrentRace);
    const RaceHeader& race = Day.Races[r];
    if (manual) {
        const auto stored = ReadManualPopularity(ManualPopularityPath(dataFolder_, race.RaceDate),
                                                 ManualPopularitySection(race.RaceCourse, race.RaceNumber));
        // With no stored list it returns before clearing, so the ranks already shown stay.
        if (!stored) return;
        ClearPopularity();
        // A stored list of another length belongs to no runner: everyone stays without popularity.
        if (stored->size() != RunnerForms.size()) return;
        for (std::size_t k = 0; k < RunnerForms.size(); ++k)
            RunnerForms[k].Popularity = (*stored)[k];
        ShowPopularity();
        return;
    }
    ClearPopularity();
    // Odds that do not match the race leave every popularity at 0.
    if (!Day.OddsMatch(Day.CurrentRace)) return;
    // Ranks come back in horse order, one for each of RunnerCount horses.
    const std::vector<int> ranks = PopularityFromOdds(Day.OdsLine[r], Day.Den1Line[r], RunnerCount());
    for (std::size_t k = 0; k < RunnerForms.size(); ++k)
        RunnerForms[k].Popularity = ranks[k];
    ShowPopularity();
}

void RaceSession::RankRunners() {
    // Cleared first, so every early return leaves the race without marks.
    MarkedHorses = {};
    if (Day.CurrentRace < 0) return;
    const RaceHeader& race = Day.Races[static_cast<std::size_t>(Day.CurrentRace)];
    const RankResult result = lunavel::RankRunners(RunnerForms, race.RaceCondition, StatsLoaded);
    // A ranking that may run always finds ◎; without it the race has no marks and no bets.
    if (result.MarkedHorses[0] == 0) {
        SelectBets(false);
        return;
    }
    MarkedHorses = result.MarkedHorses;
    ReportMessage(result.message);
    for (std::size_t row = 1; row < Grid1.rows.size(); ++row) {
        const int horse = RowHorseNumber(Grid1, static_cast<int>(row));
        // Rows without a horse number get 99; the others get their position among the marks.
        const int order = horse == 0 ? 99 : MarkOrder(MarkedHorses, horse);
        Grid1.rows[row].Cell(GridColumn::Mark) = MarkText(order);
        if (row < grdKurai.rows.size()) Key(grdKurai.rows[row], SortColumn::Mark) = std::to_string(order);
    }
    SelectBets(true);
}

void RaceSession::SelectBets(bool marksPresent) {
    lunavel::SelectBets(marksPresent, MarkedHorses, RunnerForms, RaceNumberValue(), Panel, BetMode);
    ShowBetText();
}

void RaceSession::ShowBetText() {
    // Tickets are rebuilt on every call, but the detail text only while its window is shown.
    Tickets = BuildTickets(MarkedHorses, BetMode, RaceNumberValue());
    if (!BetWindowShown || Day.CurrentRace < 0) return;
    BetStatusText = Day.Races[static_cast<std::size_t>(Day.CurrentRace)].RaceLabel;
    BetMemo = BetText(Tickets, RaceNumberValue());
    observer_->BetTextChanged();
}

void RaceSession::ToggleUserOddsMode() {
    // The mode flips even when no race is shown; popularity is recomputed only for a visible race.
    SetUserOddsMode(!UserOddsMode);
    if (Day.CurrentRace < 0 || !Grid1.visible) return;
    ComputePopularity(UserOddsMode);
    RankRunners();
    // New ranks and marks under a grid sorted by them: the rows follow, not keep the old order.
    RestoreSortOrder();
}

bool RaceSession::ChoosePopularity(int row, const std::string& item) {
    // Row 0 is the header row, so it is refused, as are rows past the end.
    if (row < 1 || static_cast<std::size_t>(row) >= Grid1.rows.size()) return false;
    Grid1.rows[static_cast<std::size_t>(row)].Cell(GridColumn::Popularity) = ManualPopularityCell(item);

    std::vector<std::string> cells;
    for (std::size_t i = 1; i < Grid1.rows.size(); ++i)
        cells.push_back(Grid1.rows[i].Cell(GridColumn::Popularity));
    // Until every row has a rank, only the chosen cell changes and false is returned.
    if (!AllPopularityEntered(cells)) return false;

    for (std::size_t i = 1; i < Grid1.rows.size(); ++i) {
        TBachu* runner = RunnerOfRow(static_cast<int>(i));
        if (runner == nullptr) continue;
        runner->Popularity = PopularityFromCell(Grid1.rows[i].Cell(GridColumn::Popularity));
        if (i < grdKurai.rows.size())
            Key(grdKurai.rows[i], SortColumn::Popularity) = std::to_string(runner->Popularity);
    }
    // Ranks are gathered in horse order, matching how ComputePopularity assigns a stored list by
    // index.
    std::vector<int> ranks;
    ranks.reserve(RunnerForms.size());
    for (const TBachu& runner : RunnerForms)
        ranks.push_back(runner.Popularity);
    const RaceHeader& race = Day.Races[static_cast<std::size_t>(Day.CurrentRace)];
    // Saved under the same path and section ComputePopularity reads for this race.
    SaveManualPopularity(ManualPopularityPath(dataFolder_, race.RaceDate),
                         ManualPopularitySection(race.RaceCourse, race.RaceNumber), ranks);
    // New popularity can change the marks, and re-sorting keeps a grid ordered by them in step.
    RankRunners();
    RestoreSortOrder();
    return true;
}

void RaceSession::HeaderClick(GridColumn column) {
    // Grid1CanSort sorts the grid and returns the key that then becomes current.
    SortKey = Grid1CanSort(Grid1, grdKurai, SortKey, column);
}

}  // namespace lunavel
