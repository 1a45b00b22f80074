#pragma once

#include <QPointer>
#include <QWidget>

class QCloseEvent;
class QLabel;
class QProgressBar;
class QPushButton;

// The window that stands in for the main window while an export walks every race of the day: a
// gauge of the races done and a button that stops the walk before the next race.
class ProgressWindow : public QWidget {
    Q_OBJECT

public:
    // `batchAbort` is the flag the abort button sets (the walk reads it between races); it must
    // outlive this window. `mainWindow` is brought back, in its normal state, when this one closes.
    ProgressWindow(bool& batchAbort, QWidget* mainWindow);

    QLabel* Label1 = nullptr;
    QProgressBar* Gauge1 = nullptr;
    QPushButton* btnAbort = nullptr;

public slots:
    void btnAbortClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool& batchAbort_;
    QPointer<QWidget> mainWindow_;
};
