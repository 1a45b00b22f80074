/*
 * Analyses one race of a day in a fixed order. AnalyseRace checks the race index and runner count,
 * decodes every runner's form and entry facts, and counts front-runners. It then loads the course
 * statistics with that count, computes points when they load, takes popularity from the odds or
 * from saved manual ranks, ranks the runners and selects bets. Each step writes into the one
 * RaceAnalysis and later steps read what earlier ones left there: the statistics lookup needs
 * nigeCount, the points need the tables, and the ranking needs points and popularity. Decoding
 * errors are rethrown through InContext with a text naming the file, race and field.
 */
#include "core/card/race_analysis.h"

#include <algorithm>
#include <string_view>

#include "core/betting/manual_popularity.h"
#include "core/data/fields.h"
#include "core/data/layout.h"
#include "core/error.h"
#include "core/text/strings.h"

namespace lunavel {

namespace fs = std::filesystem;

namespace {

// Runners of one race: the per-runner tables of a race have this many slots.
constexpr int kMaxRunners = RaceDay::MaxRaceRunners;

// The past race (1 … 3) whose date the form of a horse line refused: the first one that still fails
// when the line ends right after its date. 0 when none does.
int PastRaceWithBadDate(std::string_view horse, const RaceHeader& race,
                        std::chrono::system_clock::time_point now) {
    // Each try cuts the line right after past race i's date field, at date.pos - 1 + date.len
    // bytes with pos counted from 1, so no later race is present; the cut is clamped to the line's
    // length.
    for (int i = 1; i <= 3; ++i) {
        const Field date = layout::PastField(layout::Past::Date, i);
        try {
            (void)BuildBachu(
                horse.substr(0, std::min(horse.size(), static_cast<std::size_t>(date.pos - 1 + date.len))),
                race, now);
        } catch (const ConversionError&) {
            // Every shorter cut decoded, so race i is the first whose date fails.
            return i;
        }
    }
    // No cut fails, and the caller then names the past races only as a whole ("過去走").
    return 0;
}

// "前走", "2走前", "3走前".
std::string PastRaceName(int i) {
    // For example, i = 2 gives "2走前".
    return i == 1 ? std::string("前走") : std::to_string(i) + "走前";
}

int CheckedRunnerCount(const RaceDay& day, int r) {
    const RaceHeader& race = day.Races[static_cast<std::size_t>(r)];
    // A negative count or one beyond the per-runner tables is refused here, because AnalyseRace
    // sizes and indexes its vectors with this count.
    const int n = day.RunnerCountStrict(r);
    if (n < 0 || n > kMaxRunners) {
        throw InputError(race.RaceMenuCaption + " の出走頭数(" + std::to_string(n) + ")は扱えません。");
    }
    return n;
}

// Forms and entry facts of every runner, in horse-number order.
void DecodeRunners(const RaceDay& day, int r, int first, RaceAnalysis& analysis,
                   std::chrono::system_clock::time_point now) {
    const RaceHeader& race = analysis.header;
    // n is the size of RunnerForms, so AnalyseRace must assign the vectors before calling this.
    const int n = analysis.RunnerCount();
    // The race's own date first (a form without past races reads only that), so that a bad one is
    // reported against the header line rather than against every horse.
    if (n > 0) {
        try {
            (void)BuildBachu({}, race, now);
        } catch (const ConversionError& e) {
            // r + 1 turns the 0-based race index into the header file's 1-based line.
            throw InContext("mol_den1.md2 の " + std::to_string(r + 1) + " 行目（" + race.RaceCourse +
                                race.RaceNumber + "R）の日付",
                            e);
        }
    }
    // Runner k sits at index first + k of the day's parallel Den2Line and UmaLine arrays; its
    // results go to slot k, so its horse number is k + 1.
    for (int k = 0; k < n; ++k) {
        const auto idx = static_cast<std::size_t>(first + k);
        const std::string_view entry = day.Den2Line[idx];
        const std::string_view horse = day.UmaLine[idx];
        TBachu& form = analysis.RunnerForms[static_cast<std::size_t>(k)];
        try {
            form = BuildBachu(horse, race, now);
        } catch (const ConversionError& e) {
            // Only after the full line failed is it decoded again, past race by past race, to name
            // the failing date.
            const int past = PastRaceWithBadDate(horse, race, now);
            throw InContext(day.RunnerPlace("mol_uma.md2", r, k) + "の" +
                                (past > 0 ? PastRaceName(past) : std::string("過去走")) + "の日付",
                            e);
        }
        try {
            // Failures while completing the form from the entry line are reported as the weight
            // carried (斤量) of the entry file.
            CompleteFromEntry(form, entry);
        } catch (const ConversionError& e) {
            throw InContext(day.RunnerPlace("mol_den2.md2", r, k) + "の斤量", e);
        }

        RunnerAnalysis& runner = analysis.runners[static_cast<std::size_t>(k)];
        runner.horse = k + 1;
        runner.frameField = FieldText(entry, layout::Den2::FrameNo);
        runner.frame = StrToIntDef0(runner.frameField);
        runner.name = FieldName(entry, layout::Den2::HorseName);
        runner.jockeyName = FieldName(entry, layout::Den2::JockeyName);
        runner.sexCode = FieldText(entry, layout::Den2::SexCode);
        runner.ageField = FieldText(entry, layout::Den2::Age);
        runner.coatColorCode = FieldText(horse, layout::Uma::CoatColorCode);
        // The record holds tenths of a kilogram: "550" becomes 55.0. A text that is no number
        // gives 0.0.
        runner.weight = RoundedPoint(StrToFloatDef0(FieldText(entry, layout::Den2::WeightCarried)) / 10.0);
        // The horse line is kept for the past-race cells that the card builds later.
        runner.horseLine = horse;
    }
}

void TakePopularity(const RaceDay& day, const PopularityInput& input, RaceAnalysis& analysis) {
    analysis.popularitySource = input.source;
    std::vector<TBachu>& forms = analysis.RunnerForms;
    // Manual ranks: no saved list leaves every Popularity as decoding set it (NotStored). A list
    // of the wrong length gives Unavailable; otherwise each rank is copied by index.
    if (input.source == PopularitySource::Manual) {
        if (!input.manualRanks) {
            analysis.popularity = PopularityOutcome::NotStored;
            return;
        }
        // A stored list of another length belongs to no runner: everyone stays without popularity.
        if (input.manualRanks->size() != forms.size()) {
            analysis.popularity = PopularityOutcome::Unavailable;
            return;
        }
        for (std::size_t k = 0; k < forms.size(); ++k)
            forms[k].Popularity = (*input.manualRanks)[k];
        analysis.popularity = PopularityOutcome::Ranked;
        return;
    }
    const int r = analysis.raceIndex;
    // Odds of another race give Unavailable and set no rank.
    if (!day.OddsMatch(r)) {
        analysis.popularity = PopularityOutcome::Unavailable;
        return;
    }
    const auto idx = static_cast<std::size_t>(r);
    const std::vector<int> ranks =
        PopularityFromOdds(day.OdsLine[idx], day.Den1Line[idx], analysis.RunnerCount());
    for (std::size_t k = 0; k < forms.size(); ++k)
        forms[k].Popularity = ranks[k];
    analysis.popularity = PopularityOutcome::Ranked;
}

// Why the ranking found no ◎: the first of its conditions that holds.
NoMarksReason ReasonForNoMarks(const RaceAnalysis& analysis) {
    const std::vector<TBachu>& forms = analysis.RunnerForms;
    if (analysis.header.RaceCondition == "新馬") return NoMarksReason::DebutRace;
    if (!analysis.statsLoaded) return NoMarksReason::NoStatistics;
    const bool anyPoints =
        std::any_of(forms.begin(), forms.end(), [](const TBachu& form) { return form.TotalPoint != 0.0; });
    // With statistics and points present, the missing ◎ is put down to popularity, worded by where
    // it was to come from.
    if (!anyPoints) return NoMarksReason::NoPoints;
    return analysis.popularitySource == PopularitySource::Manual ? NoMarksReason::RanksToEnter
                                                                 : NoMarksReason::NoPopularity;
}

void RankAndBet(RaceAnalysis& analysis) {
    const RankResult result =
        RankRunners(analysis.RunnerForms, analysis.header.RaceCondition, analysis.statsLoaded);
    // A ranking that may run always finds ◎; without it the race has no marks and no bets.
    if (result.MarkedHorses[0] == 0) {
        analysis.noMarks = ReasonForNoMarks(analysis);
    } else {
        analysis.MarkedHorses = result.MarkedHorses;
        analysis.rankingMessage = result.message;
        for (RunnerAnalysis& runner : analysis.runners)
            runner.markOrder = MarkOrder(analysis.MarkedHorses, runner.horse);
    }
    // Bets are selected even without marks, with HasMarks false. The tickets then use
    // analysis.betMode as it stands after this call.
    SelectBets(analysis.HasMarks(), analysis.MarkedHorses, analysis.RunnerForms, analysis.raceNumber,
               analysis.panel, analysis.betMode);
    analysis.tickets = BuildTickets(analysis.MarkedHorses, analysis.betMode, analysis.raceNumber);
}

}  // namespace

RaceAnalysis AnalyseRace(const RaceDay& day, int r, const std::vector<fs::path>& statsFolders,
                         const PopularityInput& popularity, std::chrono::system_clock::time_point now) {
    // The index is checked before Races is read.
    if (r < 0 || r >= day.RaceCount) throw InputError("レース " + std::to_string(r) + " はありません。");
    RaceAnalysis analysis;
    analysis.raceIndex = r;
    analysis.header = day.Races[static_cast<std::size_t>(r)];
    // The count is checked before the vectors are sized with it.
    const int n = CheckedRunnerCount(day, r);
    const RaceDay::RaceRunners runners = day.RunnersOf(r);
    analysis.raceNumber = StrToIntDef0(analysis.header.RaceNumber);
    analysis.RunnerForms.assign(static_cast<std::size_t>(n), TBachu{});
    analysis.runners.assign(static_cast<std::size_t>(n), RunnerAnalysis{});

    DecodeRunners(day, r, runners.first, analysis, now);
    // The front-runner count must exist before LoadCourseStats, which receives it.
    analysis.nigeCount = NigeCount(analysis.RunnerForms);

    const RaceHeader& race = analysis.header;
    const CourseStatsResult stats =
        LoadCourseStats(statsFolders, race.RaceCourse, race.RaceSurface, race.RaceDistance,
                        race.RaceCourseSide, analysis.nigeCount, analysis.winTable, analysis.returnTable);
    analysis.statsLoaded = stats.StatsLoaded;
    analysis.statsFolder = stats.folder;
    analysis.statisticsMessage = stats.message;
    // Without statistics ComputePoints is skipped, and the points stay as decoding left them.
    if (analysis.statsLoaded) ComputePoints(analysis.RunnerForms, analysis.winTable, analysis.returnTable);

    // Popularity comes after the points and before the ranking, which reads both from the forms.
    TakePopularity(day, popularity, analysis);
    RankAndBet(analysis);
    return analysis;
}

std::optional<std::vector<int>> SavedManualRanks(const fs::path& dataFolder, const RaceDay& day, int r) {
    // A race outside the day gives nullopt here, where AnalyseRace throws. The file is chosen by
    // the race date and the section by course and race number.
    if (r < 0 || r >= day.RaceCount) return std::nullopt;
    const RaceHeader& race = day.Races[static_cast<std::size_t>(r)];
    return ReadManualPopularity(ManualPopularityPath(dataFolder, race.RaceDate),
                                ManualPopularitySection(race.RaceCourse, race.RaceNumber));
}

int RunnerTypeNumber(const TBachu& form) {
    return TypeNumber(form.PointType, form.RunningStyle);
}

}  // namespace lunavel
