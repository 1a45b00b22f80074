#pragma once

#include <QFutureWatcher>
#include <QObject>

#include <atomic>
#include <exception>
#include <functional>

namespace lunavel::gui {

// Runs one long job at a time (an import, an opening, a walk over the day) on a worker thread,
// so the windows keep drawing and answering. The job reports progress and polls for a cancel
// through this object, which are safe from the worker; the rest is for the window's thread.
class BackgroundWork : public QObject {
    Q_OBJECT

public:
    // What runs once the job has ended, on the window's thread: the exception the job threw, or
    // null.
    using Done = std::function<void(std::exception_ptr error)>;

    explicit BackgroundWork(QObject* parent = nullptr);
    // Cancels a running job and waits for its end.
    ~BackgroundWork() override;

    // Starts `job` on a worker thread unless one runs (false then). `done` runs after it.
    bool Start(std::function<void()> job, Done done);
    // From Start until `done` has begun.
    bool Running() const { return running_; }
    // Asks the running job to stop at its next look; it ends as its own rules say.
    void Cancel() { cancelled_.store(true); }
    // Asks the running job to stop and blocks until it ended; its `done` does not run. For the end
    // of the program, so no job outlives what it reads.
    void CancelAndWait();

    // For the job: the share done, 0 … 100, shown on the window's thread as progressChanged.
    void Progress(int percent);
    // For the job: whether Cancel was asked since the job started.
    bool Cancelled() const { return cancelled_.load(); }

    // Tests only: runs on the worker at each report of progress, before the window hears of it,
    // so a test can hold the job at a known point. Set while no job runs.
    void SetWorkerHook(std::function<void(int percent)> hook) { hook_ = std::move(hook); }

signals:
    void progressChanged(int percent);

private:
    void Finished();

    QFutureWatcher<void> watcher_;
    bool running_ = false;
    Done done_;
    std::exception_ptr error_;  // written by the worker, read once it has ended
    std::atomic<bool> cancelled_{false};
    std::atomic<int> percent_{-1};
    std::function<void(int)> hook_;
};

}  // namespace lunavel::gui
