#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QDialog>

#include "core/library/day_library.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;

// 開催日一覧: the stored race days, newest first, with open and remove. Keyboard-driven: typing goes
// to the search field (date or race name), the arrow keys move in the list, Enter opens, Delete
// removes, Esc closes.
class DayLibraryDialog : public QDialog {
    Q_OBJECT

public:
    // `open` makes a stored day current (the main window's work); true when it did, and the window
    // then closes.
    using OpenDay = std::function<bool(const std::string& key)>;
    DayLibraryDialog(std::filesystem::path dataFolder, OpenDay open, QWidget* owner);

    // Reads the library again and shows the days the search text matches.
    void Reload();
    QTreeWidget* List() const { return dayList_; }
    QLineEdit* Search() const { return searchEdit_; }
    // The key of the selected day; empty when none.
    std::string SelectedKey() const;

public slots:
    void openSelectedDay();
    void removeSelectedDay();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Filter();

    std::filesystem::path dataFolder_;
    OpenDay open_;
    std::vector<lunavel::StoredDay> days_;
    QLineEdit* searchEdit_ = nullptr;
    QTreeWidget* dayList_ = nullptr;
    QPushButton* openButton_ = nullptr;
    QPushButton* removeButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
};
