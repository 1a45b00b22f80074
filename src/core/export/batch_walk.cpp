#include "core/export/batch_walk.h"

#include <exception>

namespace lunavel {

namespace {

void FinishWalk(RaceSession& session, int remembered, BatchObserver& observer) {
    session.BatchRunning = false;
    try {
        if (remembered >= 0 && remembered < session.Day.RaceCount) session.ShowRace(remembered);
    } catch (...) {
        observer.BatchFinished();
        throw;
    }
    observer.BatchFinished();
}

}  // namespace

int BatchPercent(int done, int count) {
    if (count <= 0) return 0;
    return static_cast<int>((200LL * done + count) / (2LL * count));
}

bool BatchWalk(RaceSession& session, int races, const std::function<void(int r)>& step,
               BatchObserver& observer) {
    const int remembered = session.Day.CurrentRace;
    // The one place the abort is cleared: an abort of an earlier walk must not stop this one.
    session.BatchAbort = false;
    observer.BatchStarted();
    observer.BatchProgress(0);
    session.BatchRunning = true;
    bool completed = true;
    try {
        for (int r = 0; r < races; ++r) {
            observer.ProcessPendingMessages();
            if (session.BatchAbort) {
                completed = false;
                break;
            }
            session.ShowRace(r);
            step(r);
            observer.BatchProgress(BatchPercent(r + 1, session.Day.RaceCount));
        }
        if (completed) observer.BatchProgress(100);
    } catch (...) {
        // The walk's own error is the one to report; one from showing the old race again is not.
        try {
            FinishWalk(session, remembered, observer);
        } catch (...) {
        }
        throw;
    }
    FinishWalk(session, remembered, observer);
    return completed;
}

}  // namespace lunavel
