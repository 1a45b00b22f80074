#pragma once

#include <QString>
#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <vector>

#include "gui/QtSettingsStore.h"

class MainWindow;

namespace lunavel::test {

// Horse numbers of the window's grid rows, top to bottom.
std::vector<int> HorseOrder(MainWindow& window);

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

}  // namespace lunavel::test
