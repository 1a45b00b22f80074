#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QDialog>

#include "core/library/day_library.h"

class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;

// 開催日一覧: the stored race days, newest first, the one shown marked 表示中, with open and remove.
// Keyboard-driven: typing goes to the search field (date, course or any race name), the arrow keys
// move in the list, Enter opens, Delete removes (from the field too, when nothing follows the
// cursor), Esc closes.
class DayLibraryDialog : public QDialog {
    Q_OBJECT

public:
    // `open` starts making a stored day current (the main window's work, done off its thread) and
    // calls `opened` once that has ended: true when the day is current, and this window then closes.
    // `cancel` asks a running opening to stop.
    using Opened = std::function<void(bool opened)>;
    using OpenDay = std::function<void(const std::string& key, Opened opened)>;
    DayLibraryDialog(std::filesystem::path dataFolder, OpenDay open, std::function<void()> cancel,
                     QWidget* owner);

    // Reads the library again and shows the days the search text matches.
    void Reload();
    QTreeWidget* List() const { return dayList_; }
    QLineEdit* Search() const { return searchEdit_; }
    // The key of the selected day; empty when none.
    std::string SelectedKey() const;
    // A day is being opened: the list waits and the close button cancels.
    bool Opening() const { return opening_; }
    QPushButton* CloseButton() const { return closeButton_; }

public slots:
    void openSelectedDay();
    void removeSelectedDay();
    // Closes the window; while a day is being opened, cancels that instead.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Filter();
    void SetOpening(bool opening);
    void OpenEnded(bool opened);

    std::filesystem::path dataFolder_;
    OpenDay open_;
    std::function<void()> cancel_;
    bool opening_ = false;
    std::vector<lunavel::StoredDay> days_;
    std::string currentKey_;  // the day the data folder holds now
    QLineEdit* searchEdit_ = nullptr;
    QTreeWidget* dayList_ = nullptr;
    QPushButton* openButton_ = nullptr;
    QPushButton* removeButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QProgressBar* busyBar_ = nullptr;
};
