/*
 * Supplies helpers for GUI tests: a sandbox that owns a temporary folder holding the data folder
 * "home", the settings file and the window, an idle wait, and a hold on the window's worker.
 * WorkerHold hooks the window's background work so that the worker thread blocks while a queued
 * call runs `atHold` on the window's thread. The sandbox creates its settings store and window
 * lazily, and rebuilds both for each new window.
 */
#include "gui_test_support.h"

#include <QDir>
#include <QMetaObject>
#include <QSemaphore>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "core/data/race_day.h"
#include "core/import/import_archive.h"
#include "gui/BackgroundWork.h"
#include "gui/MainWindow.h"
#include "gui/RaceGridModel.h"
#include "gui/RaceGridView.h"

namespace lunavel::test {

bool WaitUntilIdle(MainWindow& window) {
    // Polls the event loop for up to 30 s until the window is not busy and no command waits; gives
    // false on timeout.
    return QTest::qWaitFor([&] { return !window.Busy() && !window.CommandsWaiting(); }, 30000);
}

// Shared between the holder and the hook through a shared_ptr, so a hook that outlives its
// WorkerHold still reads a live `abandoned` flag.
struct WorkerHold::State {
    QSemaphore resume;
    std::atomic<bool> taken{false};
    std::atomic<bool> ran{false};
    std::atomic<bool> abandoned{false};
};

WorkerHold::WorkerHold(MainWindow& window, int percent, std::function<void()> atHold)
    : state_(std::make_shared<State>()) {
    lunavel::gui::BackgroundWork* work = &window.Work();
    window.Work().SetWorkerHook([state = state_, percent, work, &window, atHold = std::move(atHold)](int p) {
        // The exchange makes the hold one-shot: with percent 0 and reports 0, 10 and 50, only the
        // report of 0 stops the worker.
        if (p < percent || state->taken.exchange(true)) return;
        QMetaObject::invokeMethod(
            &window,
            [state, atHold] {
                // Skips `atHold` when the holder is already gone, since the callback may reference
                // the test's locals.
                if (state->abandoned) return;
                atHold();
                state->ran = true;
                state->resume.release();
            },
            Qt::QueuedConnection);
        // A cancel from `atHold` (a close waits for the worker) lets the worker go on by itself.
        while (!state->resume.tryAcquire(1, 10)) {
            // Waking every 10 ms lets a cancel or the holder's end free the worker even when the
            // queued call never runs.
            if (work->Cancelled() || state->abandoned) return;
        }
    });
}

WorkerHold::~WorkerHold() {
    // Only sets the flag: the hook stays installed, and its `taken` check already lets later
    // reports pass.
    state_->abandoned = true;
}

bool WorkerHold::Held() const {
    return state_->ran;
}

QString SampleArchive() {
    return QDir(QStringLiteral(LUNAVEL_SAMPLE_DIR)).filePath(QStringLiteral("hb090607.lzh"));
}

GuiSandbox::GuiSandbox() {
    QDir().mkpath(Path(QStringLiteral("home")));
}

GuiSandbox::~GuiSandbox() {
    // The window goes first, because it was built over a reference to the settings store.
    window_.reset();
    settings_.reset();
}

std::filesystem::path GuiSandbox::DataFolder() const {
    return std::filesystem::path(DataFolderText().toStdString());
}

QString GuiSandbox::DataFolderText() const {
    return Path(QStringLiteral("home"));
}

QString GuiSandbox::SettingsPath() const {
    return Path(QStringLiteral("Lunavel.ini"));
}

QString GuiSandbox::DeveloperIniPath() const {
    return Path(QStringLiteral("lunavel.ini"));
}

QString GuiSandbox::Path(const QString& name) const {
    return QDir(dir_.path()).filePath(name);
}

QtSettingsStore& GuiSandbox::Settings() {
    // Created on first use; NewWindow clears it so that the file is read again.
    if (!settings_) settings_ = std::make_unique<QtSettingsStore>(SettingsPath());
    return *settings_;
}

void GuiSandbox::ImportSampleDay() {
    RaceDay day;
    const ImportResult result =
        lunavel::ImportArchive(std::filesystem::path(SampleArchive().toStdString()), DataFolder(), day);
    QVERIFY2(result.loaded, result.message.c_str());
}

MainWindow& GuiSandbox::NewWindow() {
    window_.reset();
    // Each window reads the settings file afresh, as a new start of the program does.
    settings_.reset();
    window_ = std::make_unique<MainWindow>(Settings(), DeveloperIniPath(), DataFolder());
    return *window_;
}

MainWindow& GuiSandbox::StartWindow() {
    MainWindow& window = NewWindow();
    window.show();
    return window;
}

void GuiSandbox::CloseWindow() {
    // Closing before the reset runs the window's close handling, so its settings are written
    // before it is destroyed.
    if (window_) window_->close();
    window_.reset();
}

std::vector<int> HorseOrder(MainWindow& window) {
    QAbstractItemModel& model = *window.Grid()->model();
    std::vector<int> order;
    for (int row = 0; row < model.rowCount(); ++row)
        order.push_back(model.index(row, 0).data(lunavel::gui::RaceGridModel::HorseNumberRole).toInt());
    return order;
}

std::vector<std::filesystem::path> SmallSeasonArchives(const std::filesystem::path& folder,
                                                       const char* python, const char* seasonTool) {
    const std::string command = "'" + std::string(python) + "' '" + std::string(seasonTool) + "' 7 10 '" +
                                folder.string() + "' --courses 2 --races-per-course 3 >/dev/null 2>&1";
    std::vector<std::filesystem::path> archives;
    // Any nonzero shell status gives an empty list; the hb names are then sorted so their order
    // follows the file names.
    if (std::system(command.c_str()) != 0) return archives;
    for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename().string().starts_with("hb")) archives.push_back(e.path());
    std::sort(archives.begin(), archives.end());
    return archives;
}

}  // namespace lunavel::test
