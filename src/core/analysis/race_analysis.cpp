/*
 * Runs the analysis of one race in a set order, since each step feeds the next: forms, their 逃げ
 * count, statistics chosen with that count, points, popularity from the odds, then marks. Messages
 * from the statistics load and the ranking reach the user in that order.
 */
#include "core/analysis/race_analysis.h"

namespace lunavel {

RaceAnalysis AnalyzeRace(const RaceDay& day, int r, const std::vector<std::filesystem::path>& statsFolders,
                         std::chrono::system_clock::time_point now) {
    RaceAnalysis analysis;
    const RaceHeader& race = day.Races[static_cast<std::size_t>(r)];
    analysis.RunnerForms = BuildRunnerForms(day, r, now);
    analysis.NigeCount = NigeCount(analysis.RunnerForms);

    const CourseStatsResult stats = LoadCourseStats(
        statsFolders, race.RaceCourse, race.RaceSurface, race.RaceDistance, race.RaceCourseSide,
        analysis.NigeCount, analysis.CourseWinTable, analysis.CourseReturnTable);
    analysis.StatsLoaded = stats.StatsLoaded;
    if (!stats.message.empty()) analysis.messages.push_back(stats.message);
    // Without loaded statistics every point stays 0.0, and RankRunners then leaves all marks
    // empty.
    if (analysis.StatsLoaded)
        ComputePoints(analysis.RunnerForms, analysis.CourseWinTable, analysis.CourseReturnTable);

    const auto idx = static_cast<std::size_t>(r);
    const std::vector<int> ranks = PopularityFromOdds(day.OdsLine[idx], day.Den1Line[idx],
                                                      static_cast<int>(analysis.RunnerForms.size()));
    // ranks has one entry per form, and all are 0 when the odds line's race key differs from the
    // entry line's.
    for (std::size_t k = 0; k < analysis.RunnerForms.size(); ++k)
        analysis.RunnerForms[k].Popularity = ranks[k];

    RankResult ranking = RankRunners(analysis.RunnerForms, race.RaceCondition, analysis.StatsLoaded);
    analysis.MarkedHorses = ranking.MarkedHorses;
    if (!ranking.message.empty()) analysis.messages.push_back(ranking.message);
    return analysis;
}

std::string NigeLabel(int nigeCount) {
    return "逃げ頭数⇒" + std::to_string(nigeCount) + "頭";
}

}  // namespace lunavel
