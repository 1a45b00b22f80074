#pragma once

#include <QMainWindow>

#include <filesystem>
#include <string>

#include "core/results/backtest.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace lunavel {
class SettingsStore;
}

namespace lunavel::gui {
class BackgroundWork;
class BacktestChart;
}  // namespace lunavel::gui

// The 成績検証 window: how the program's marks did over the stored days. On opening (and on 更新)
// the results database is brought up to date on a worker with a Cancel; then the backtest of the
// chosen filters fills the table of groups, the ticket hits, and the two pictures. The table can be
// copied or saved as a CSV file. Modeless; at most one exists.
class BacktestWindow : public QMainWindow {
    Q_OBJECT

public:
    // Reads its place, size and filters from the settings (section frmBacktest).
    BacktestWindow(const std::filesystem::path& dataFolder, lunavel::SettingsStore& settings,
                   QWidget* parent = nullptr);
    ~BacktestWindow() override;

    // The query the filters, the period and the chosen row make.
    lunavel::BacktestQuery Query() const;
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
    QLabel* UnknownLine() const { return unknownLine_; }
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

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildFilters(QWidget* panel);
    void RestoreFilters();
    void SaveSettings();
    void SetBusy(bool busy);
    void Render();
    // The traced group followed the chosen row.
    void followChosenRow();

    std::filesystem::path dataFolder_;
    lunavel::SettingsStore& settings_;
    lunavel::gui::BackgroundWork* work_ = nullptr;
    lunavel::BacktestResult result_;
    std::string seriesKey_;
    std::string message_;
    int dayCount_ = 0;
    bool databaseReady_ = false;  // the database exists and was not refused
    bool opened_ = false;         // the first show has started the first update
    bool rendering_ = false;      // the table is being filled: its selection is not the user's
    std::string firstDate_;       // the library's first and last days, yyyymmdd
    std::string lastDate_;

    QDateEdit* fromEdit_ = nullptr;
    QDateEdit* toEdit_ = nullptr;
    QComboBox* courseBox_ = nullptr;
    QComboBox* surfaceBox_ = nullptr;
    QComboBox* distanceBox_ = nullptr;
    QComboBox* classBox_ = nullptr;
    QComboBox* typeBox_ = nullptr;
    QComboBox* markBox_ = nullptr;
    QComboBox* popularityBox_ = nullptr;
    QComboBox* groupingBox_ = nullptr;
    QPushButton* updateButton_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* messageLine_ = nullptr;
    QLabel* ticketLine_ = nullptr;
    QLabel* unknownLine_ = nullptr;
    lunavel::gui::BacktestChart* rateChart_ = nullptr;
    lunavel::gui::BacktestChart* returnChart_ = nullptr;
    QProgressBar* gauge_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};
