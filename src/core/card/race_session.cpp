#include "core/card/race_session.h"

#include <utility>

#include "core/betting/manual_popularity.h"
#include "core/data/fields.h"
#include "core/data/layout.h"
#include "core/error.h"
#include "core/text/codes.h"
#include "core/text/strings.h"

namespace lunavel {

namespace fs = std::filesystem;

namespace {

constexpr int kMarkColumn = 0;
constexpr int kPopularityColumn = 6;
constexpr int kMarkKeyColumn = 1;
constexpr int kPopularityKeyColumn = 4;

std::string Centered(std::string_view text) {
    return "<BR><P ALIGN=\"center\">" + std::string(text) + "</P>";
}

// Resumes the grid's drawing however ShowRace ends, so an error never leaves it frozen.
class GridUpdate {
public:
    explicit GridUpdate(RaceObserver& observer) : observer_(observer) { observer_.BeginGridUpdate(); }
    ~GridUpdate() {
        if (!ended_) observer_.EndGridUpdate();
    }
    GridUpdate(const GridUpdate&) = delete;
    GridUpdate& operator=(const GridUpdate&) = delete;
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
    for (std::size_t c = 0; c < N; ++c)
        row[c] = headers[c];
}

}  // namespace

RaceSession::RaceSession(fs::path dataFolder)
    : dataFolder_(std::move(dataFolder)), statsFolders_(StatisticsFolders(dataFolder_)) {}

bool RaceSession::LoadRaceDay() {
    return Day.LoadRaceDay(dataFolder_);
}

ImportResult RaceSession::ImportArchive(const fs::path& archive, const ImportProgress& progress) {
    ImportResult result = lunavel::ImportArchive(archive, dataFolder_, Day, progress);
    if (result.loaded) ShowRace(0);
    return result;
}

void RaceSession::ReportMessage(const std::string& message) {
    if (!message.empty()) observer_->ShowMessage(message);
}

int RaceSession::RaceNumberValue() const {
    if (Day.CurrentRace < 0) return 0;
    return StrToIntDef0(Day.Races[static_cast<std::size_t>(Day.CurrentRace)].RaceNumber);
}

TBachu* RaceSession::RunnerOfRow(int row) {
    const int horse = RowHorseNumber(Grid1, row);
    if (horse < 1 || horse > RunnerCount()) return nullptr;
    return &RunnerForms[static_cast<std::size_t>(horse - 1)];
}

void RaceSession::ShowRace(int r) {
    if (r < 0 || r >= Day.RaceCount) throw InputError("レース " + std::to_string(r) + " はありません。");
    const RaceHeader& race = Day.Races[static_cast<std::size_t>(r)];

    const int n = Day.RunnerCountStrict(r);
    if (n < 0 || n > MaxProfiles) {
        throw InputError(race.RaceMenuCaption + " の出走頭数(" + std::to_string(n) + ")は扱えません。");
    }
    RunnerForms.assign(static_cast<std::size_t>(n), TBachu{});

    Day.CurrentRace = r;
    lblTitle1 = race.RaceTitle1;
    lblTitle2 = race.RaceTitle2;

    GridUpdate update(*observer_);
    Grid1.rows.assign(static_cast<std::size_t>(n) + 1, GridRow{});
    SetHeaders(Grid1.rows[0].cells, GridHeaders());

    Day.SelectRace(r);
    const auto now = Clock();
    for (int k = 0; k < n; ++k) {
        const auto idx = static_cast<std::size_t>(Day.FirstRunner + k);
        const std::string_view entry = Day.Den2Line[idx];
        const std::string_view horse = Day.UmaLine[idx];
        TBachu& runner = RunnerForms[static_cast<std::size_t>(k)];
        runner = BuildBachu(horse, race, now);
        try {
            CompleteFromEntry(runner, entry);
        } catch (const ConversionError& e) {
            throw InContext(Day.RunnerPlace("mol_den2.md2", k) + "の斤量", e);
        }

        auto& cells = Grid1.rows[static_cast<std::size_t>(k) + 1].cells;
        const std::string number = std::to_string(k + 1);
        cells[1] = Centered(FieldText(entry, layout::Den2::FrameNo));
        cells[2] = Centered(number);
        const std::string sexAge = SexText(FieldText(entry, layout::Den2::SexCode)) +
                                   NumberText(FieldText(entry, layout::Den2::Age));
        cells[3] = sexAge + "歳<BR><font color=\"#0000FF\"><A HREF=\"" + number + "\">" +
                   FieldName(entry, layout::Den2::HorseName) + "</A></font><BR>" + runner.Weight + " " +
                   FieldName(entry, layout::Den2::JockeyName);
        RunnerProfile[static_cast<std::size_t>(k)] =
            PadRight(sexAge, 6) + PadRight(CoatColorText(FieldText(horse, layout::Uma::CoatColorCode)), 6);
        cells[4] = "<BR>" + StyleCellText(runner.RunningStyle, runner.DistanceChange);
    }

    NigeCount = lunavel::NigeCount(RunnerForms);
    lblNige = "逃げ頭数⇒" + std::to_string(NigeCount) + "頭";
    for (int k = 0; k < n; ++k) {
        auto& cells = Grid1.rows[static_cast<std::size_t>(k) + 1].cells;
        const TBachu& runner = RunnerForms[static_cast<std::size_t>(k)];
        for (std::size_t i = 0; i < 3; ++i)
            cells[10 + i] = runner.PastText[i];
    }

    const CourseStatsResult stats =
        LoadCourseStats(statsFolders_, race.RaceCourse, race.RaceSurface, race.RaceDistance,
                        race.RaceCourseSide, NigeCount, CourseWinTable, CourseReturnTable);
    StatsLoaded = stats.StatsLoaded;
    ReportMessage(stats.message);

    if (StatsLoaded) {
        for (int k = 0; k < n; ++k) {
            TBachu& runner = RunnerForms[static_cast<std::size_t>(k)];
            GridRow& row = Grid1.rows[static_cast<std::size_t>(k) + 1];
            runner.WinPoint = LookupPoint(runner.RunningStyle, runner.DistanceChange, CourseWinTable);
            runner.ReturnPoint = LookupPoint(runner.RunningStyle, runner.DistanceChange, CourseReturnTable);
            runner.TotalPoint = runner.WinPoint + runner.ReturnPoint;
            if (runner.WinPoint != 0) {
                row.cells[7] = "<BR><P ALIGN=\"right\"><font color=\"#663399\">" +
                               FormatPoint(runner.WinPoint) + "&nbsp;</font></P>";
            }
            if (runner.ReturnPoint != 0) {
                row.cells[8] = "<BR><P ALIGN=\"right\"><font color=\"#006600\">" +
                               FormatPoint(runner.ReturnPoint) + "&nbsp;</font></P>";
            }
            if (runner.TotalPoint != 0) {
                row.cells[9] = "<BR><P ALIGN=\"right\">" + TotalPointText(runner.TotalPoint) + "&nbsp;</P>";
            }
            runner.PointType = PointTypeOf(runner.WinPoint, runner.ReturnPoint);
            row.cells[5] = "<BR>" + TypeCellText(runner.PointType);
            if (!runner.PointType.empty()) row.typeImage = TypeNumber(runner.PointType, runner.RunningStyle);
        }
    }

    grdKurai.rows.assign(static_cast<std::size_t>(n) + 1, {});
    SetHeaders(grdKurai.rows[0], SortTableHeaders());

    ComputePopularity(UserOddsMode);
    RankRunners();

    for (int k = 0; k < n; ++k) {
        const TBachu& runner = RunnerForms[static_cast<std::size_t>(k)];
        auto& keys = grdKurai.rows[static_cast<std::size_t>(k) + 1];
        keys[0] = std::to_string(k + 1);
        keys[2] = runner.Weight;
        keys[3] = std::to_string(TypeNumber(runner.PointType, runner.RunningStyle));
        keys[5] = FormatPoint(runner.TotalPoint);
        keys[6] = FormatPoint(runner.WinPoint);
        keys[7] = FormatPoint(runner.ReturnPoint);
    }

    if (BatchRunning) {
        if (BatchRaceShown) BatchRaceShown(r);
        observer_->RaceShownInBatch(r);
    }

    if (SortKey == 2) {
        Grid1.sortColumn = 2;
        Grid1.ascending = true;
    } else if (const auto info = SortKeyColumns(SortKey)) {
        Grid1.sortColumn = info->gridColumn;
        ResortGrid(Grid1, grdKurai, SortKey, SortKey == 0 || SortKey == 5);
    }

    Grid1.currentRow = 0;
    Grid1.currentColumn = 0;
    update.End();
    Grid1.visible = true;

    observer_->FitWindowToGrid();
    ShowBetText();
    if (DetailsShown) observer_->RefreshHorseDetails();
    observer_->RebuildMap();
}

void RaceSession::ClearPopularity() {
    for (TBachu& runner : RunnerForms)
        runner.Popularity = 0;
    for (std::size_t row = 1; row < Grid1.rows.size(); ++row) {
        Grid1.rows[row].cells[kMarkColumn].clear();
        Grid1.rows[row].cells[kPopularityColumn].clear();
        if (row < grdKurai.rows.size()) {
            grdKurai.rows[row][kPopularityKeyColumn] = "0";
            grdKurai.rows[row][kMarkKeyColumn] = "99";
        }
    }
    MarkedHorses = {};
}

void RaceSession::ShowPopularity() {
    for (std::size_t row = 1; row < Grid1.rows.size(); ++row) {
        const TBachu* runner = RunnerOfRow(static_cast<int>(row));
        if (runner == nullptr) continue;
        Grid1.rows[row].cells[kPopularityColumn] = Centered(std::to_string(runner->Popularity) + "位");
        if (row < grdKurai.rows.size())
            grdKurai.rows[row][kPopularityKeyColumn] = std::to_string(runner->Popularity);
    }
}

void RaceSession::ComputePopularity(bool manual) {
    if (Day.CurrentRace < 0) return;
    const auto r = static_cast<std::size_t>(Day.CurrentRace);
    const RaceHeader& race = Day.Races[r];
    if (manual) {
        const auto stored = ReadManualPopularity(ManualPopularityPath(dataFolder_, race.RaceDate),
                                                 ManualPopularitySection(race.RaceCourse, race.RaceNumber));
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
    if (!Day.OddsMatch(Day.CurrentRace)) return;
    const std::vector<int> ranks = PopularityFromOdds(Day.OdsLine[r], Day.Den1Line[r], RunnerCount());
    for (std::size_t k = 0; k < RunnerForms.size(); ++k)
        RunnerForms[k].Popularity = ranks[k];
    ShowPopularity();
}

void RaceSession::RankRunners() {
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
        const int order = horse == 0 ? 99 : MarkOrder(MarkedHorses, horse);
        Grid1.rows[row].cells[kMarkColumn] = MarkText(order);
        if (row < grdKurai.rows.size()) grdKurai.rows[row][kMarkKeyColumn] = std::to_string(order);
    }
    SelectBets(true);
}

void RaceSession::SelectBets(bool marksPresent) {
    lunavel::SelectBets(marksPresent, MarkedHorses, RunnerForms, RaceNumberValue(), Panel, BetMode);
    ShowBetText();
}

void RaceSession::ShowBetText() {
    Tickets = BuildTickets(MarkedHorses, BetMode, RaceNumberValue());
    if (!BetWindowShown || Day.CurrentRace < 0) return;
    BetStatusText = Day.Races[static_cast<std::size_t>(Day.CurrentRace)].RaceLabel;
    BetMemo = BetText(Tickets, RaceNumberValue());
    observer_->BetTextChanged();
}

void RaceSession::ToggleUserOddsMode() {
    SetUserOddsMode(!UserOddsMode);
    if (Day.CurrentRace < 0 || !Grid1.visible) return;
    ComputePopularity(UserOddsMode);
    RankRunners();
}

bool RaceSession::ChoosePopularity(int row, const std::string& item) {
    if (row < 1 || static_cast<std::size_t>(row) >= Grid1.rows.size()) return false;
    Grid1.rows[static_cast<std::size_t>(row)].cells[kPopularityColumn] = ManualPopularityCell(item);

    std::vector<std::string> cells;
    for (std::size_t i = 1; i < Grid1.rows.size(); ++i)
        cells.push_back(Grid1.rows[i].cells[kPopularityColumn]);
    if (!AllPopularityEntered(cells)) return false;

    for (std::size_t i = 1; i < Grid1.rows.size(); ++i) {
        TBachu* runner = RunnerOfRow(static_cast<int>(i));
        if (runner == nullptr) continue;
        runner->Popularity = PopularityFromCell(Grid1.rows[i].cells[kPopularityColumn]);
        if (i < grdKurai.rows.size())
            grdKurai.rows[i][kPopularityKeyColumn] = std::to_string(runner->Popularity);
    }
    std::vector<int> ranks;
    ranks.reserve(RunnerForms.size());
    for (const TBachu& runner : RunnerForms)
        ranks.push_back(runner.Popularity);
    const RaceHeader& race = Day.Races[static_cast<std::size_t>(Day.CurrentRace)];
    SaveManualPopularity(ManualPopularityPath(dataFolder_, race.RaceDate),
                         ManualPopularitySection(race.RaceCourse, race.RaceNumber), ranks);
    RankRunners();
    return true;
}

void RaceSession::HeaderClick(int column) {
    SortKey = Grid1CanSort(Grid1, grdKurai, SortKey, column);
}

}  // namespace lunavel
