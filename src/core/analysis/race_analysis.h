#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/analysis/course_stats.h"
#include "core/analysis/form.h"
#include "core/analysis/ranking.h"
#include "core/data/race_day.h"

namespace lunavel {

// Everything the analysis computes for one race: forms, statistics, points, popularity and marks.
struct RaceAnalysis {
    std::vector<TBachu> RunnerForms;
    int NigeCount = 0;
    CourseTable CourseWinTable{};
    CourseTable CourseReturnTable{};
    bool StatsLoaded = false;
    MarkedHorseList MarkedHorses{};
    std::vector<std::string> messages;  // for the user: a malformed statistics file, "×"
};

// Analyses race r of the day in the fixed order: forms, 逃げ count, course statistics, points,
// popularity from the odds, marks. Throws ConversionError (bad date, weight or runner count).
RaceAnalysis AnalyzeRace(const RaceDay& day, int r, const std::vector<std::filesystem::path>& statsFolders,
                         std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// "逃げ頭数⇒" + count + "頭".
std::string NigeLabel(int nigeCount);

}  // namespace lunavel
