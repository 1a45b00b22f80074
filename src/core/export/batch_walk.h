#pragma once

#include <functional>

#include "core/card/race_session.h"

// The walk over the races of the day that the index file, the batch buy file and the newsletter
// share: every race is shown in turn so that its analysis and bets are computed, and a per-race
// step collects what the export needs.
namespace lunavel {

// The window work of a walk; the GUI does it, the CLI and the tests may ignore it.
class BatchObserver {
public:
    virtual ~BatchObserver() = default;
    // Before the first race: remember which windows show (the details window and its horse, the
    // map, the bet window), hide them and the main window, show the progress window.
    virtual void BatchStarted() {}
    // Before each race: let pending messages run, so the abort button is heard (it sets BatchAbort).
    virtual void ProcessPendingMessages() {}
    // The progress gauge, 0 to 100.
    virtual void BatchProgress(int /*percent*/) {}
    // After the remembered race is shown again (also after an error): close the progress window and
    // bring the remembered windows back.
    virtual void BatchFinished() {}
};

// Share of races done as a whole percentage, halves rounded up: (1, 8) → 13, (5, 24) → 21.
// 0 when count is not positive.
int BatchPercent(int done, int count);

// Shows races 0 … races − 1 in turn and runs step(r) after each; the gauge follows the share of the
// whole day's races. BatchAbort is cleared first and checked before each race; the walk stops there when it
// is set. Afterwards the race shown before is shown again (none when none was). Returns true when every race
// was walked, false when it was aborted. An error of ShowRace or of the step ends the walk: the race
// shown before and the windows still come back, then the error is thrown on.
bool BatchWalk(RaceSession& session, int races, const std::function<void(int r)>& step,
               BatchObserver& observer);

}  // namespace lunavel
