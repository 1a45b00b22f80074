#include "core/session/race_session.h"

#include <algorithm>
#include <utility>

#include "core/betting/manual_popularity.h"

namespace lunavel {

namespace fs = std::filesystem;

RaceSession::RaceSession(fs::path dataFolder)
    : dataFolder_(std::move(dataFolder)), statsFolders_(StatisticsFolders(dataFolder_)) {}

bool RaceSession::LoadRaceDay() {
    bool loaded = false;
    {
        // The files of one commit, never half of one; a commit a kill left is finished first.
        const ReadHold hold(dataFolder_);
        loaded = Day.LoadRaceDay(dataFolder_);
    }
    // The races of another day: nothing of the old one stays shown.
    if (loaded) Forget();
    return loaded;
}

void RaceSession::Forget() {
    ++revision_;
    shown_.reset();
    problem_.clear();
    order_.clear();
    entered_.clear();
    Day.CurrentRace = -1;
}

void RaceSession::OpenStoredDay(const std::string& key) {
    RaceDay day = Day;
    OpenStoredDay(key, day);
    AdoptDay(std::move(day));
}

void RaceSession::OpenStoredDay(const std::string& key, RaceDay& day) const {
    OpenDay(dataFolder_, key, day);
}

void RaceSession::AdoptDay(RaceDay day) {
    Day = std::move(day);
    Forget();
}

ImportResult RaceSession::ImportArchive(const fs::path& archive, const ImportProgress& progress) {
    RaceDay day = Day;
    ImportResult result = ImportDay(archive, day, progress);
    AdoptImport(result, std::move(day));
    return result;
}

ImportResult RaceSession::ImportDay(const fs::path& archive, RaceDay& day,
                                    const ImportProgress& progress) const {
    return lunavel::ImportArchive(archive, dataFolder_, day, progress);
}

void RaceSession::AdoptImport(const ImportResult& result, RaceDay day) {
    // A failed or cancelled import hands back the day it was given.
    Day = std::move(day);
    if (result.loaded) {
        Forget();
        ShowRace(0);
    }
}

RaceAnalysis RaceSession::Analyse(int r) const {
    PopularityInput popularity;
    if (userOddsMode_) {
        popularity.source = PopularitySource::Manual;
        popularity.manualRanks = SavedManualRanks(dataFolder_, Day, r);
    }
    return AnalyseRace(Day, r, statsFolders_, popularity, Clock());
}

void RaceSession::Report(const RaceAnalysis& analysis) const {
    if (!messages_) return;
    if (!analysis.statisticsMessage.empty()) messages_(analysis.statisticsMessage);
    if (!analysis.rankingMessage.empty()) messages_(analysis.rankingMessage);
}

void RaceSession::ShowRace(int r) {
    try {
        RaceAnalysis analysis = Analyse(r);
        Day.SelectRace(r);
        Present(std::move(analysis));
    } catch (const std::exception& error) {
        // The race is current before anything of it is read: a race that cannot be shown does not
        // hold the day's commands at the race before it, and nothing of that race stays shown under
        // this one's name.
        if (r < 0 || r >= Day.RaceCount) throw;
        ++revision_;
        shown_.reset();
        order_.clear();
        problem_ = error.what();
        Day.CurrentRace = r;
        Day.FirstRunner = Day.FirstRunnerOf(r);
        Day.LastRunner = Day.FirstRunner + Day.RunnerCountOf(r) - 1;
        throw;
    }
    Report(*shown_);
}

std::optional<int> RaceSession::NextRace() const {
    const int next = Day.CurrentRace + 1;
    if (next >= Day.RaceCount) return std::nullopt;
    return next;
}

std::optional<int> RaceSession::PreviousRace() const {
    if (Day.CurrentRace <= 0) return std::nullopt;
    return Day.CurrentRace - 1;
}

void RaceSession::Present(RaceAnalysis analysis) {
    shown_ = std::move(analysis);
    problem_.clear();
    ++revision_;
    order_ = GridOrder(*shown_);
}

std::vector<int> RaceSession::GridOrder(const RaceAnalysis& race) const {
    // From horse-number order every time: a sort keeps the order of ties, so starting from the rows
    // shown before would order them by where the race was reached from.
    std::vector<int> order = HorseOrder(race);
    if (sortKey_ != lunavel::SortKey::HorseNumber) SortCard(order, race, sortKey_);
    return order;
}

int RaceSession::HorseOfRow(int row) const {
    if (row < 0 || row >= static_cast<int>(order_.size())) return 0;
    return order_[static_cast<std::size_t>(row)];
}

int RaceSession::RowOfHorse(int horse) const {
    const auto found = std::find(order_.begin(), order_.end(), horse);
    return found == order_.end() ? -1 : static_cast<int>(found - order_.begin());
}

void RaceSession::HeaderClick(GridColumn column) {
    const lunavel::SortKey next = NextSortKey(sortKey_, column);
    if (next == sortKey_ && !SortKeyOfColumn(column)) return;
    sortKey_ = next;
    ++revision_;
    if (shown_) SortCard(order_, *shown_, sortKey_);
}

void RaceSession::ToggleUserOddsMode() {
    userOddsMode_ = !userOddsMode_;
    ++revision_;
    if (!shown_) return;
    Present(Analyse(shown_->raceIndex));
    // The statistics were told of when the race was shown; only the ranking speaks again.
    if (messages_ && !shown_->rankingMessage.empty()) messages_(shown_->rankingMessage);
}

std::optional<int> RaceSession::PopularityIn(const RaceAnalysis& race, int horse) const {
    const auto entered = entered_.find(race.raceIndex);
    if (userOddsMode_ && entered != entered_.end()) {
        const std::vector<int>& ranks = entered->second;
        if (horse < 1 || horse > static_cast<int>(ranks.size())) return std::nullopt;
        const int rank = ranks[static_cast<std::size_t>(horse - 1)];
        return rank > 0 ? std::optional<int>(rank) : std::nullopt;
    }
    return AnalysedPopularity(race, horse);
}

std::optional<int> RaceSession::PopularityShown(int horse) const {
    if (!shown_) return std::nullopt;
    return PopularityIn(*shown_, horse);
}

CardCells RaceSession::RowCells(int row) const {
    const int horse = HorseOfRow(row);
    if (!shown_ || horse == 0) return {};
    return RunnerCells(*shown_, horse, PopularityShown(horse));
}

std::vector<CardCells> RaceSession::CellsOfRace(int r) const {
    const RaceAnalysis race = Analyse(r);
    const std::vector<int> order = GridOrder(race);
    std::vector<CardCells> rows;
    rows.reserve(order.size());
    for (const int horse : order)
        rows.push_back(RunnerCells(race, horse, PopularityIn(race, horse)));
    return rows;
}

bool RaceSession::ChoosePopularity(int row, int rank) {
    const int horse = HorseOfRow(row);
    // Ranks are entered only in the manual mode: the odds mode shows the odds' ranks.
    if (!shown_ || horse == 0 || !userOddsMode_) return false;
    const int n = shown_->RunnerCount();
    const int r = shown_->raceIndex;
    std::vector<int>& entered = entered_[r];
    if (entered.size() != static_cast<std::size_t>(n)) {
        // The entry starts from what the cells show.
        entered.assign(static_cast<std::size_t>(n), 0);
        for (int h = 1; h <= n; ++h)
            entered[static_cast<std::size_t>(h - 1)] = AnalysedPopularity(*shown_, h).value_or(0);
    }
    entered[static_cast<std::size_t>(horse - 1)] = std::clamp(rank, 0, n);
    ++revision_;
    if (std::find(entered.begin(), entered.end(), 0) != entered.end()) return false;

    const RaceHeader& race = shown_->header;
    SaveManualPopularity(ManualPopularityPath(dataFolder_, race.RaceDate),
                         ManualPopularitySection(race.RaceCourse, race.RaceNumber), entered);
    entered_.erase(r);
    // Shown again from the file just written, as a later visit to the race shows it.
    Present(Analyse(r));
    if (messages_ && !shown_->rankingMessage.empty()) messages_(shown_->rankingMessage);
    return true;
}

int RaceSession::RanksToEnter() const {
    if (!userOddsMode_ || !shown_) return 0;
    int missing = 0;
    for (int horse = 1; horse <= shown_->RunnerCount(); ++horse)
        if (!PopularityShown(horse)) ++missing;
    return missing;
}

bool RaceSession::ClearEnteredRanks() {
    if (!shown_ || entered_.erase(shown_->raceIndex) == 0) return false;
    ++revision_;
    return true;
}

}  // namespace lunavel
