#pragma once

#include <QMainWindow>
#include <QString>

#include "core/settings/settings.h"

class QAction;
class QHideEvent;
class QLabel;
class QPlainTextEdit;
class QShowEvent;
class QToolButton;

// The bet detail window: every proposed ticket of the shown race as plain text, to copy or save.
// It lives as long as the program and is shown and hidden on demand.
class BetWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit BetWindow(lunavel::SettingsStore& settings, QWidget* parent = nullptr);

    // Replaces the status panel (the race label) and the memo's text.
    void SetBetText(const QString& statusText, const QString& memoText);
    QString memoText() const;
    QString statusText() const;

    // Writes "Left" and "Top" of section frmKaime.
    void SaveGeometryTo(lunavel::SettingsStore& settings) const;

    // Saves the memo's lines to `path` as CP932 with CR LF; throws lunavel::IoError.
    void SaveMemoTo(const QString& path) const;

signals:
    // True when the window is shown, false when it is hidden (the main window keeps BetWindowShown).
    void shownChanged(bool shown);

public slots:
    // The commands of the menu and the toolbar.
    void saveAsText();
    void hideWindow();
    void copySelection();
    void selectAllText();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The window's place from section frmKaime.
    void RestorePlace(lunavel::SettingsStore& settings);

    lunavel::SettingsStore& settings_;

    QPlainTextEdit* memo_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QAction* saveAction_ = nullptr;
    QAction* closeAction_ = nullptr;
    QAction* copyAction_ = nullptr;
    QAction* selectAllAction_ = nullptr;
    QToolButton* saveButton_ = nullptr;
    QToolButton* copyButton_ = nullptr;
    bool shown_ = false;
};
