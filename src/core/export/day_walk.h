#pragma once

#include <functional>
#include <string>

#include "core/card/race_analysis.h"

// The walk over the races of the day that the index file, the batch buy file and the newsletter
// share: each race is analysed in turn and a per-race step collects what the export needs. Nothing
// is shown meanwhile.
namespace lunavel {

// Race r of the day analysed as the exports want it (the session's popularity mode).
using RaceAnalyser = std::function<RaceAnalysis(int r)>;

// What a walk reports and how it is stopped; every member may be left empty.
struct WalkControl {
    std::function<void(int percent)> progress;        // the share of the day's races done, 0 … 100
    std::function<bool()> cancelled;                  // asked before each race: true stops the walk
    std::function<void(const std::string&)> message;  // what a race's analysis has to tell the user
};

// Share of races done as a whole percentage, halves rounded up: (1, 8) → 13, (5, 24) → 21.
// 0 when count is not positive.
int BatchPercent(int done, int count);

// Analyses races 0 … races − 1 in turn and runs step on each; progress follows the share of
// `dayRaceCount`. Returns true when every race was walked, false when the walk was cancelled. An
// error of the analysis or of the step ends the walk and is thrown on.
bool WalkRaces(int races, int dayRaceCount, const RaceAnalyser& analyse,
               const std::function<void(const RaceAnalysis&)>& step, const WalkControl& control);

}  // namespace lunavel
