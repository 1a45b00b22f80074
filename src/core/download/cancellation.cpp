/*
 * Cancel sets the flag under the mutex and wakes every waiter, while Cancelled and Wait read the
 * flag under that same mutex.
 */
#include "core/download/cancellation.h"

namespace lunavel {

void Cancellation::Cancel() {
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    raised_.notify_all();
}

bool Cancellation::Cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

bool Cancellation::Wait(std::chrono::milliseconds duration) const {
    std::unique_lock lock(mutex_);
    // The predicate is checked before any waiting, so a request raised before the call returns
    // false at once, and spurious wake-ups go back to waiting.
    return !raised_.wait_for(lock, duration, [this] { return cancelled_; });
}

}  // namespace lunavel
