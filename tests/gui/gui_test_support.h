#pragma once

#include <QString>
#include <QTemporaryDir>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "gui/QtSettingsStore.h"

class MainWindow;

namespace lunavel::test {

// Horse numbers of the window's grid rows, top to bottom.
std::vector<int> HorseOrder(MainWindow& window);

// Lets the event loop run until the window's work has ended and nothing waits for it (an import,
// an opening or a walk on the worker, and the commands queued behind it); false when it does not.
bool WaitUntilIdle(MainWindow& window);

// Holds the window's worker at its first report of `percent` or more and runs `atHold` on the
// window's thread meanwhile; the worker goes on once that has returned (or the work was cancelled,
// or this object is gone). So a test sees the window at a known point of the work.
class WorkerHold {
public:
    WorkerHold(MainWindow& window, int percent, std::function<void()> atHold);
    ~WorkerHold();
    WorkerHold(const WorkerHold&) = delete;
    WorkerHold& operator=(const WorkerHold&) = delete;
    // `atHold` has run.
    bool Held() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The bundled sample race-day archive (24 races of 2009/06/07) and its odds companion's folder.
QString SampleArchive();

// A fresh data folder and settings file for one test, removed with everything in them at the end.
class GuiSandbox {
public:
    GuiSandbox();
    ~GuiSandbox();
    GuiSandbox(const GuiSandbox&) = delete;
    GuiSandbox& operator=(const GuiSandbox&) = delete;

    std::filesystem::path DataFolder() const;
    QString DataFolderText() const;
    QString SettingsPath() const;
    QString DeveloperIniPath() const;
    QString Path(const QString& name) const;
    // The settings the window reads and writes (the file SettingsPath()).
    QtSettingsStore& Settings();

    // Puts the sample day's record files into the data folder, as an earlier import would have.
    void ImportSampleDay();
    // A new window over this sandbox (not shown yet); the previous one, if any, is gone.
    MainWindow& NewWindow();
    // The window shown and its first show run (start-up load included).
    MainWindow& StartWindow();
    // Closes the window as the user does (settings written) and drops it.
    void CloseWindow();
    MainWindow* Window() const { return window_.get(); }

private:
    QTemporaryDir dir_;
    std::unique_ptr<QtSettingsStore> settings_;
    std::unique_ptr<MainWindow> window_;
};

// The ten days of the small season the backtest and statistics windows are tested on (two courses of
// three races a day, random start value 7), written by the season tool into `folder`: its hb
// archives in date order, or none when the tool failed.
std::vector<std::filesystem::path> SmallSeasonArchives(const std::filesystem::path& folder,
                                                       const char* python, const char* seasonTool);

}  // namespace lunavel::test
