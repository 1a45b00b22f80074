#pragma once

#include <QMainWindow>
#include <QPointer>

#include <filesystem>
#include <optional>
#include <string>

#include "core/results/backtest.h"
#include "core/statsets/stats_sets.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;

namespace lunavel {
class SettingsStore;
}

namespace lunavel::gui {
class BackgroundWork;
class BacktestChart;
}  // namespace lunavel::gui

// The 成績検証 window: how the program's marks did over the stored days. On opening (and on 更新)
// the results database is brought up to date on a worker with a Cancel; then the backtest of the
// chosen filters fills the table of groups with their risk figures and the total, the line on the
// groups compared, the ticket hits, and the two pictures. The period's ends cannot pass each other
// and every other filter is a fixed choice (jockey and trainer a name), so no query is a bad one. With
// another statistics source than the stored analysis (the bundled set, a built set) the days are analysed
// again on the worker, with a Cancel; a built set offers the days after its own period and says when
// the period overlaps it. The table can be copied or saved as a CSV file. Modeless; at most one exists.
class BacktestWindow : public QMainWindow {
    Q_OBJECT

public:
    // Reads its place, size and filters from the settings (section frmBacktest).
    BacktestWindow(const std::filesystem::path& dataFolder, lunavel::SettingsStore& settings,
                   QWidget* parent = nullptr);
    ~BacktestWindow() override;

    // The query the filters, the period and the chosen row make.
    lunavel::BacktestQuery Query() const;
    // The statistics the marks are made with: Default is the analysis stored with each day.
    lunavel::StatsSource Source() const;
    const lunavel::BacktestResult& Result() const { return result_; }
    // Stored days found by the last update (damaged ones left out).
    int DayCount() const { return dayCount_; }
    // What the window says instead of figures ("" when it shows some).
    QString Message() const;

    QTableWidget* Table() const { return table_; }
    QComboBox* Filter(const char* objectName) const;
    QDateEdit* FromEdit() const { return fromEdit_; }
    QDateEdit* ToEdit() const { return toEdit_; }
    QLabel* TicketLine() const { return ticketLine_; }
    // The groups compared and the intervals' level; the warning when they are many.
    QLabel* ComparisonLine() const { return comparisonLine_; }
    QLabel* WarningLine() const { return warningLine_; }
    // Offered beside the message while the results database has not taken in the stored days.
    QPushButton* UpdateNowButton() const { return updateNowButton_; }
    QLabel* UnknownLine() const { return unknownLine_; }
    QComboBox* SourceBox() const { return sourceBox_; }
    // The warning shown while the period overlaps the chosen built set's own.
    QLabel* OverlapLine() const { return overlapLine_; }
    QPushButton* UpdateButton() const { return updateButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }
    QProgressBar* Gauge() const { return gauge_; }
    lunavel::gui::BackgroundWork& Work() const { return *work_; }
    lunavel::gui::BacktestChart* RateChart() const { return rateChart_; }
    lunavel::gui::BacktestChart* ReturnChart() const { return returnChart_; }

public slots:
    // Brings the results database up to date on the worker, then runs the backtest again.
    void updateResults();
    // Runs the backtest of the filters as they stand and shows it.
    void runBacktest();
    // The table as TAB text on the clipboard.
    void copyTable();
    // The table as a CSV file chosen in the save dialog.
    void saveTable();

signals:
    // An update has ended (done, cancelled, refused or failed) and the figures are shown.
    void updateFinished();
    // A backtest with another statistics source has ended on the worker (done, stopped or failed).
    void analysisFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildFilters(QWidget* panel);
    void RestoreFilters();
    void SaveSettings();
    void SetBusy(bool busy);
    void Render();
    // Neither end of the period can pass the other: each edit's bound is the other's date.
    void LinkPeriod();
    // The library's whole range for both edits, so that a date can be set from outside.
    void UnlinkPeriod();
    // A name filter (jockey, trainer) as typed or chosen; the backtest runs when it changed.
    void followNameFilter();
    // The names a grouping by jockey or trainer found, offered in its box.
    void OfferNames();
    // The traced group followed the chosen row.
    void followChosenRow();
    // Another statistics source: a built set's period starts the day after its own, then the
    // backtest runs again.
    void followChosenSource();
    // The sources offered: the stored analysis, the bundled set and every built set.
    void FillSources();
    // Reads the chosen set's summary; a set that cannot be read is dropped for 標準.
    void ReadChosenSet();
    // Moves the period to the days after the chosen set's own, when the library has them.
    void OfferDaysAfterSet();
    // The source of the last opening, chosen again at the first update.
    void RestoreSource();
    // The backtest of the query with the chosen source, on the worker.
    void RunWithSource();
    // The overlap of the period and the chosen set's own, said above the table.
    void ShowOverlap();

    std::filesystem::path dataFolder_;
    lunavel::SettingsStore& settings_;
    lunavel::gui::BackgroundWork* work_ = nullptr;
    lunavel::BacktestResult result_;
    std::string seriesKey_;
    std::string message_;
    int dayCount_ = 0;
    bool databaseReady_ = false;  // the database exists and was not refused
    // The database holds the stored days' results: false while the first update was stopped
    // before it took any in.
    bool resultsBuilt_ = false;
    bool opened_ = false;     // the first show has started the first update
    bool rendering_ = false;  // the table is being filled: its selection is not the user's
    std::string firstDate_;   // the library's first and last days, yyyymmdd
    std::string lastDate_;
    std::optional<lunavel::StatsSetSummary> chosenSet_;  // the built set chosen as the source

    QDateEdit* fromEdit_ = nullptr;
    QDateEdit* toEdit_ = nullptr;
    QComboBox* courseBox_ = nullptr;
    QComboBox* surfaceBox_ = nullptr;
    QComboBox* distanceBox_ = nullptr;
    QComboBox* classBox_ = nullptr;
    QComboBox* typeBox_ = nullptr;
    QComboBox* markBox_ = nullptr;
    QComboBox* popularityBox_ = nullptr;
    QComboBox* goingBox_ = nullptr;
    QComboBox* runnersBox_ = nullptr;
    QComboBox* frameBox_ = nullptr;
    QComboBox* styleBox_ = nullptr;
    QComboBox* changeBox_ = nullptr;
    QComboBox* jockeyBox_ = nullptr;  // editable: a name, or empty for all
    QComboBox* trainerBox_ = nullptr;
    QComboBox* groupingBox_ = nullptr;
    QComboBox* sourceBox_ = nullptr;
    QLabel* overlapLine_ = nullptr;
    // A run with another source starts once the filters have stood still a moment: typing a date
    // changes it digit by digit, and each run analyses the days again.
    QTimer* analysisDelay_ = nullptr;
    QPointer<QWidget> focusBeforeBusy_;  // given back when the work has ended
    QPushButton* updateButton_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* messageLine_ = nullptr;
    QPushButton* updateNowButton_ = nullptr;
    QLabel* comparisonLine_ = nullptr;
    QLabel* warningLine_ = nullptr;
    QLabel* ticketLine_ = nullptr;
    QLabel* unknownLine_ = nullptr;
    lunavel::gui::BacktestChart* rateChart_ = nullptr;
    lunavel::gui::BacktestChart* returnChart_ = nullptr;
    QProgressBar* gauge_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};
