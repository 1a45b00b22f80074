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
    // `mainWindow` is brought back, in its normal state, when this one closes.
    explicit ProgressWindow(QWidget* mainWindow);

    QLabel* Message() const { return message_; }
    QProgressBar* Gauge() const { return gauge_; }
    QPushButton* AbortButton() const { return abortButton_; }

signals:
    // The abort button was pressed: the walk stops before its next race.
    void abortRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<QWidget> mainWindow_;
    QLabel* message_ = nullptr;
    QProgressBar* gauge_ = nullptr;
    QPushButton* abortButton_ = nullptr;
};
