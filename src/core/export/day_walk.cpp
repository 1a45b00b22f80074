/*
 * Runs an export over the day's races: each race is analysed, its non-empty messages are passed
 * on, the step is run and the progress is reported. Each WalkControl callback that was left empty
 * is skipped.
 */
#include "core/export/day_walk.h"

namespace lunavel {

int BatchPercent(int done, int count) {
    if (count <= 0) return 0;
    // Rounds half up by adding count before dividing: (1, 8) gives 208 / 16 = 13, that is 12.5
    // rounded up.
    return static_cast<int>((200LL * done + count) / (2LL * count));
}

bool WalkRaces(int races, int dayRaceCount, const RaceAnalyser& analyse,
               const std::function<void(const RaceAnalysis&)>& step, const WalkControl& control) {
    const auto progress = [&](int percent) {
        if (control.progress) control.progress(percent);
    };
    const auto tell = [&](const std::string& message) {
        if (control.message && !message.empty()) control.message(message);
    };
    progress(0);
    for (int r = 0; r < races; ++r) {
        // The cancel is only asked before a race, so a cancel after the last race still returns
        // true.
        if (control.cancelled && control.cancelled()) return false;
        const RaceAnalysis race = analyse(r);
        tell(race.statisticsMessage);
        tell(race.rankingMessage);
        step(race);
        progress(BatchPercent(r + 1, dayRaceCount));
    }
    progress(100);
    return true;
}

}  // namespace lunavel
