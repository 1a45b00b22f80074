#include "gui/BackgroundWork.h"

#include <QMetaObject>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace lunavel::gui {

BackgroundWork::BackgroundWork(QObject* parent) : QObject(parent) {
    connect(&watcher_, &QFutureWatcher<void>::finished, this, &BackgroundWork::Finished);
}

BackgroundWork::~BackgroundWork() {
    CancelAndWait();
}

bool BackgroundWork::Start(std::function<void()> job, Done done) {
    if (running_) return false;
    running_ = true;
    cancelled_.store(false);
    percent_.store(-1);
    error_ = nullptr;
    done_ = std::move(done);
    watcher_.setFuture(QtConcurrent::run([this, job = std::move(job)] {
        try {
            job();
        } catch (...) {
            // Told on the window's thread, where the job's caller hears of its end.
            error_ = std::current_exception();
        }
    }));
    return true;
}

void BackgroundWork::CancelAndWait() {
    if (!running_) return;
    Cancel();
    watcher_.waitForFinished();
    running_ = false;
    done_ = {};
    error_ = nullptr;
}

void BackgroundWork::Progress(int percent) {
    if (hook_) hook_(percent);
    // The archive reader reports every block: the window hears only of changes.
    if (percent_.exchange(percent) == percent) return;
    QMetaObject::invokeMethod(
        this,
        [this, percent] {
            if (running_) emit progressChanged(percent);
        },
        Qt::QueuedConnection);
}

void BackgroundWork::Finished() {
    // After CancelAndWait nothing is left to tell.
    if (!running_) return;
    running_ = false;
    Done done = std::move(done_);
    done_ = {};
    const std::exception_ptr error = std::exchange(error_, nullptr);
    if (done) done(error);
}

}  // namespace lunavel::gui
