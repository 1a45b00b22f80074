#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <filesystem>
#include <string>
#include <vector>

#include "core/statsets/stats_sets.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class StatsSourceBox;

namespace lunavel {
class SettingsStore;
}

namespace lunavel::gui {
class BackgroundWork;
}

// The 統計セット window: builds a statistics set from the results of the stored days (the results
// database brought up to date, then the set's files written) on a worker with progress and a Cancel
// that leaves the database and the sets as they were; lists the built sets with their summaries,
// removes one (asked first, never the set in use); and chooses the statistics the points come from
// (sourceChosen: the main window applies it). Modal.
class StatsSetDialog : public QDialog {
    Q_OBJECT

public:
    // The set in use is read from the settings (section Statistics); the window never writes it.
    StatsSetDialog(const std::filesystem::path& dataFolder, lunavel::SettingsStore& settings,
                   QWidget* parent = nullptr);
    ~StatsSetDialog() override;

    // A set was built (or replaced) while the window was open.
    bool Built() const { return built_; }
    // Stored days found when the window opened (damaged ones left out).
    int DayCount() const { return dayCount_; }
    // The sets as the list shows them.
    const std::vector<lunavel::StatsSetSummary>& Sets() const { return sets_; }

    QLineEdit* NameEdit() const { return nameEdit_; }
    QDateEdit* FromEdit() const { return fromEdit_; }
    QDateEdit* ToEdit() const { return toEdit_; }
    QPushButton* BuildButton() const { return buildButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }
    QProgressBar* Gauge() const { return gauge_; }
    QLabel* StateLine() const { return stateLine_; }
    QPlainTextEdit* SummaryText() const { return summaryText_; }
    QTableWidget* SetsTable() const { return setsTable_; }
    QPushButton* RemoveButton() const { return removeButton_; }
    StatsSourceBox* SourceBox() const { return sourceBox_; }
    QPushButton* CloseButton() const { return closeButton_; }
    lunavel::gui::BackgroundWork& Work() const { return *work_; }

public slots:
    // 作成: the name checked (a set of that name replaced only after a question), then the build on
    // the worker.
    void buildSet();
    // The summary of the set chosen in the list.
    void showChosenSet();
    // 削除: the set chosen in the list removed after a question (いいえ by default), on the worker;
    // the set in use is refused.
    void removeSet();

signals:
    // The user chose the statistics the points come from (StatsSourceText).
    void sourceChosen(const QString& text);
    // The library's range is known and the period offered (after the first show).
    void daysListed();
    // A build has ended: done, stopped, refused or failed.
    void buildFinished();
    // A removal has ended: done, refused or failed.
    void removeFinished();

protected:
    void showEvent(QShowEvent* event) override;
    // Closing stops a running build first: nothing is left half written.
    void reject() override;

private:
    void ListDaysOnWorker();
    // `stoppable`: the work has a Cancel (the build), shown with the progress.
    void SetBusy(bool busy, bool stoppable = true);
    // The set chosen in the list; nullptr for none.
    const lunavel::StatsSetSummary* ChosenSet() const;
    // The built sets listed again; the row of `current` chosen when it is among them.
    void FillSets(const std::string& current);

    std::filesystem::path dataFolder_;
    lunavel::SettingsStore& settings_;
    lunavel::gui::BackgroundWork* work_ = nullptr;
    std::vector<lunavel::StatsSetSummary> sets_;
    bool built_ = false;
    bool opened_ = false;
    int dayCount_ = 0;

    QLineEdit* nameEdit_ = nullptr;
    QDateEdit* fromEdit_ = nullptr;
    QDateEdit* toEdit_ = nullptr;
    QPushButton* buildButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QProgressBar* gauge_ = nullptr;
    QLabel* stateLine_ = nullptr;
    QPlainTextEdit* summaryText_ = nullptr;
    QTableWidget* setsTable_ = nullptr;
    QPushButton* removeButton_ = nullptr;
    StatsSourceBox* sourceBox_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QPointer<QWidget> focusBeforeBusy_;  // given back when the build has ended
};
