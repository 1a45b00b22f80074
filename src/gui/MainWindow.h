#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <array>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/export/day_walk.h"
#include "core/session/race_session.h"
#include "core/session/window_commands.h"
#include "core/settings/settings.h"
#include "gui/DayLibraryDialog.h"
#include "gui/OptionsDialog.h"

class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QShortcut;
class QTimer;
class BacktestWindow;
class BetWindow;
class DevelopmentMapWindow;
class HorseDetailsWindow;
class ProgressWindow;

namespace lunavel::gui {
class BackgroundWork;
class BetHeaderPanel;
class ImageButton;
class RaceGridModel;
class RaceGridView;
}  // namespace lunavel::gui

// The main window: the toolbar, the titles, the bet header panel, the race grid and the status bar
// over one RaceSession, which holds every rule; this window lays out, draws and routes, and keeps
// its own state (which satellite windows show, an export walk running). Imports, openings of stored
// days and the walks over the day run on a worker (BackgroundWork) with progress and a cancel;
// meanwhile the commands that would change or read the day being replaced are disabled.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // `developerIni` is the executable's path with ".ini" (read once for DeveloperMode);
    // `dataFolder` holds the race day's record files.
    MainWindow(lunavel::SettingsStore& settings, const QString& developerIni,
               const std::filesystem::path& dataFolder, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The archive named on the command line, imported when the window is first shown.
    void SetCommandLineArchive(const QString& path) { commandLineArchive_ = path; }

    lunavel::RaceSession& Session() { return session_; }
    lunavel::gui::RaceGridView* Grid() const { return grid_; }
    QMenu* RaceList() const { return raceListMenu_; }
    QProgressBar* Gauge() const { return importGauge_; }
    // Beside the gauge while an archive is read: cancels the import.
    QPushButton* ImportCancelButton() const { return importCancel_; }
    // The worker of imports, openings and walks.
    lunavel::gui::BackgroundWork& Work() const { return *work_; }
    QLabel* UserOddsStatus() const { return userOddsStatus_; }
    // Says which statistics the shown race's points come from.
    QLabel* StatsStatus() const { return statsStatus_; }
    lunavel::gui::BetHeaderPanel* BetPanel() const { return betPanel_; }
    lunavel::gui::ImageButton* Button(int i) const { return toolButtons_[static_cast<std::size_t>(i)]; }
    // The bet and details windows are built at their first use: most starts never open them, and
    // building them costs a noticeable part of the start.
    BetWindow* BetDetailsWindow();
    // The development map; null while it is not open.
    DevelopmentMapWindow* MapWindow() const;
    HorseDetailsWindow* DetailsWindow();
    // The backtest window; null while it is not open.
    BacktestWindow* BacktestResultsWindow() const;
    // The progress window of a running export walk; null otherwise.
    ProgressWindow* WalkProgressWindow() const;
    bool DeveloperMode() const { return developerMode_; }
    // The grid shows three past races (3走) rather than two.
    bool Show3Sou() const { return show3Sou_; }
    bool AutoResize() const { return autoResize_; }
    // The hint shown in place of the grid while no race is shown, and its two buttons.
    QWidget* StartHint() const { return startHint_; }
    QPushButton* StartOpenButton() const { return startOpenButton_; }
    QPushButton* StartSampleButton() const { return startSampleButton_; }
    // The note shown in place of the grid while the current race cannot be shown.
    QLabel* RaceProblem() const { return raceProblem_; }
    // An import, an opening, a shown race or an export walk is running: commands that load a day
    // wait for its end.
    bool Busy() const;
    // Commands (hand-overs, drops, opens) wait for the running work to end.
    bool CommandsWaiting() const { return !queued_.empty(); }
    // The bet and details windows are open.
    bool BetWindowShown() const { return betWindowShown_; }
    bool DetailsShown() const { return detailsShown_; }
    // The progress window's abort button was pressed during the last export walk.
    bool WalkAborted() const { return walkAbort_; }
    // The bundled sample day's archive; empty when it is not installed.
    static QString SampleDayPath();
    const OptionValues& Proxy() const { return proxy_; }

    // The grid follows the window's width and the shown race's rows (when the option is on).
    void FitWindowToGrid();

public slots:
    // The toolbar's commands, button by button, and the commands of its popups.
    void startDownload();  // the notice, then sign-in and the download dialog
    void openArchive();    // an archive chosen in the open dialog, imported
    void showRaceList();   // at the mouse cursor
    void showPreviousRace();
    void showNextRace();
    void showDevelopmentMap();
    void toggleManualPopularity();
    void clearEnteredRanks();  // the shown race's ranks not yet saved, after a question
    void showOutputMenu();
    void showToolsMenu();
    void showHelpMenu();
    void printRace();           // the shown race on paper
    void exportBuyFile();       // buy file of the shown race
    void exportIndexFile();     // external index file of the day
    void exportBatchBuyFile();  // batch buy file of the day (developer mode)
    void exportNewsletter();    // newsletter pages of the day
    void showOptions();
    void showBetWindow();
    void showDayLibrary();  // the library of stored days
    void showBacktest();    // how the marks did over the stored days
    void showStatsSets();   // the statistics sets built from the results, and the set in use
    void showHelp();
    void showAbout();
    void openSupportPage();
    void openPortalPage();

    // Shows race r; a core error is shown in an error box.
    void ShowRace(int r);
    // Imports an archive on the worker and then shows its first race; messages and errors go to
    // message boxes. Waits for running work to end first.
    // `downloaded`: the archive was just downloaded (the status bar says so).
    void ImportArchive(const QString& path, bool downloaded = false);
    // Runs `command` now, or after the running import, opening, race or walk has ended.
    void RunWhenIdle(std::function<void()> command);
    // Whether the race after the shown one is prepared once the shown one is painted (it is unless
    // turned off: a window that takes one picture and ends needs no next race).
    void SetPrepareNextRace(bool on);
    // Another start of the program: come to the front (restored) and import its archive, if any.
    void ActivateFromOtherInstance(const QString& archive);
    // Two or three past races in the grid; the window fits the new width.
    void SetShow3Sou(bool show);
    // The statistics source `text` (StatsSourceText) kept in the settings and used from now on: the
    // shown race is shown again with it. A source that cannot be used falls back to 標準, which is
    // kept instead, and a message says why.
    void ApplyStatsSource(const std::string& text);

signals:
    // A horse name was clicked in the grid: the details window opens on this horse number.
    void horseDetailsRequested(int horse);
    // The system beep sounded (a command that had nothing to do).
    void beeped();
    // An import of `path` began and ended (whatever its outcome).
    void importStarted(const QString& path);
    void importFinished(const QString& path);
    // The race after the shown one was laid out ahead.
    void nextRacePrepared();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The developer switch, the window's size and place and the display options, from the settings.
    void RestoreSettings(const QString& developerIni);
    // At the first show: the command line's archive, else the day imported last.
    void LoadStartingDay();
    void BuildToolbar(QWidget* parent, QHBoxLayout* row);
    void BuildMenus();
    // Runs a handler; a core error ends it with an error box and the window stays usable.
    void Run(const std::function<void()>& handler);
    // Draws what the session holds: titles, panel, grid, sort indicator, mode, race list, the bet
    // window's text; then tells the messages the session gave meanwhile.
    void RefreshView();
    // After a race was shown anew: the grid starts over, the window fits it, the details window
    // follows its horse 1 and the map its runners; the next race is prepared once this one is painted.
    void PresentRace();
    // Lays out the cells of the race after the shown one, the step taken most often, so that it
    // shows at once.
    void PrepareNextRace();
    // The messages of the session's analyses, in message boxes, once the window shows the race.
    void TellMessages();
    // The windows of an export that walks every race of the day: the satellites and this window
    // hidden, the progress window shown; and everything back afterwards.
    void BeginWalk();
    void EndWalk();
    // Race r analysed for an export, with the window's popularity mode.
    lunavel::RaceAnalyser Analyser() const;
    void RebuildRaceList();
    // The window title names the shown race and its day.
    void UpdateTitle();
    // Opens the race list at `at` (screen coordinates); a beep when the list is empty.
    void OpenRaceList(const QPoint& at);
    // Pops `menu` up under toolbar button `button`.
    void PopUnder(QMenu* menu, int button);
    void RunQueued();
    // Makes a stored day current on the worker; `opened` hears whether it did.
    void OpenStoredDay(const std::string& key, DayLibraryDialog::Opened opened);
    // The status bar's gauge and cancel button of an import or an opening.
    void ShowDayGauge(bool shown, bool counted);
    // Enables or disables the commands that must not start while work runs on the worker.
    void EnableWorkCommands(bool enabled);
    // Each command enabled as its needs and the window's state allow (the worker, a day, a race).
    void UpdateCommands();
    // A confirmation in the status bar for a few seconds.
    void ShowConfirmation(const std::string& text);
    // The remembered race, sort order and satellite windows, once the starting day is shown.
    void RestoreLastView();
    // The proxy settings from and to the settings, the password kept as the sign-in password is.
    void LoadProxy();
    void SaveProxy();
    // The worker's job is running (a day being replaced or walked).
    bool WorkRunning() const;
    // As the race list opens: each entry learns its race index.
    void TagRaceListEntries();
    // The popularity button's latch and the status text follow the manual popularity mode
    // (UserOddsMode: the user types the popularity ranks).
    void ApplyUserOddsMode();
    void Beep();
    // The save dialog of an export and the question before replacing a file; empty when cancelled.
    // `folderName`: the dialog's remembered folder (section "Folders").
    QString AskExportFile(const char* folderName, const QString& fileName, const QString& filter,
                          const QString& suffix);
    QAction* AddCommand(const char* name, const char* caption, QKeyCombination key,
                        void (MainWindow::*handler)());
    // The three exports of the whole day: nothing without a day (a beep), else the path asked for
    // (empty: cancelled), then the file or folder written by `write` on the worker, under the
    // progress window.
    // `what` names the file in the confirmation.
    void ExportDay(const char* what, const std::function<QString()>& askPath,
                   std::function<void(const std::filesystem::path&, const lunavel::WalkControl&)> write);

    lunavel::SettingsStore& settings_;
    lunavel::RaceSession session_;
    QString commandLineArchive_;
    bool shownOnce_ = false;
    int busy_ = 0;
    std::deque<std::function<void()>> queued_;
    std::vector<std::string> messages_;  // told once the view shows what they are about
    bool betWindowShown_ = false;
    bool detailsShown_ = false;
    bool walkRunning_ = false;
    bool walkAbort_ = false;  // the progress window's abort button; cleared as a walk starts
    lunavel::gui::BackgroundWork* work_ = nullptr;
    // PrepareNextRace once the shown race is painted and the events waiting then are handled: the
    // first picture of a race never waits for it.
    QTimer* prepareNext_ = nullptr;
    bool prepareNextRace_ = true;
    bool prepareAfterPaint_ = false;
    // What UpdateCommands switches, with what each needs.
    std::vector<std::pair<QAction*, lunavel::CommandNeeds>> commandActions_;
    std::vector<std::pair<QShortcut*, lunavel::CommandNeeds>> commandShortcuts_;
    bool workHolds_ = false;  // EnableWorkCommands(false): work runs on the worker

    bool developerMode_ = false;
    int normalHeight_ = 700;  // the last height neither maximised nor minimised ("Height2")
    bool show3Sou_ = false;
    bool autoResize_ = false;
    OptionValues proxy_;

    lunavel::gui::RaceGridModel* model_ = nullptr;
    lunavel::gui::RaceGridView* grid_ = nullptr;
    lunavel::gui::BetHeaderPanel* betPanel_ = nullptr;
    std::array<lunavel::gui::ImageButton*, 10> toolButtons_{};
    QLabel* titleLabel_ = nullptr;
    QLabel* subtitleLabel_ = nullptr;
    QLabel* frontRunnersLabel_ = nullptr;
    QProgressBar* importGauge_ = nullptr;
    QPushButton* importCancel_ = nullptr;
    QLabel* userOddsStatus_ = nullptr;
    QLabel* statsStatus_ = nullptr;
    QWidget* startHint_ = nullptr;
    QLabel* raceProblem_ = nullptr;
    QPushButton* startOpenButton_ = nullptr;
    QPushButton* startSampleButton_ = nullptr;
    QMenu* raceListMenu_ = nullptr;
    QMenu* outputMenu_ = nullptr;
    QMenu* toolsMenu_ = nullptr;
    QMenu* helpMenu_ = nullptr;
    // popBar1 and the developer-only popup items, shown in developer mode.
    std::vector<QAction*> developerItems_;
    BetWindow* betWindow_ = nullptr;
    QPointer<DevelopmentMapWindow> mapWindow_;
    QPointer<BacktestWindow> backtestWindow_;
    HorseDetailsWindow* detailsWindow_ = nullptr;
    QPointer<ProgressWindow> progressWindow_;
    // The satellite windows an export walk hid, shown again when it ends.
    std::vector<QPointer<QWidget>> batchHidden_;
};
