#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace lunavel {

// A request to stop long work, raised by one thread (a window's Cancel) and read by the worker
// between steps and during its transfers and pauses. Once raised it stays raised.
class Cancellation {
public:
    // Raises the request and wakes a waiting Wait at once.
    void Cancel();
    bool Cancelled() const;
    // Waits `duration`, ending early when the request is raised; true when it was not raised.
    bool Wait(std::chrono::milliseconds duration) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable raised_;
    bool cancelled_ = false;
};

// True when `cancel` is given and raised: work without a Cancellation runs to its end.
inline bool IsCancelled(const Cancellation* cancel) {
    return cancel != nullptr && cancel->Cancelled();
}

}  // namespace lunavel
