#pragma once

#include <QString>
#include <QWidget>

#include <vector>

#include "core/views/details.h"

class QComboBox;
class QHideEvent;
class QLabel;
class QResizeEvent;
class QShowEvent;
class QTableWidget;

namespace lunavel::gui {
class ValueLabel;
}

namespace lunavel {
class RaceSession;
class SettingsStore;
}  // namespace lunavel

// The horse details window: one runner of the shown race in depth — profile, pedigree, prize money,
// records and its last five races. It lives as long as the program; closing it only hides it.
class HorseDetailsWindow : public QWidget {
    Q_OBJECT

public:
    HorseDetailsWindow(lunavel::RaceSession& session, lunavel::SettingsStore& settings,
                       QWidget* parent = nullptr);

    // Rebuilds the runner chooser from the shown race, picks horse number n and fills the window
    // for it (empties it when the race has no such runner); shows the window when `show`. Throws
    // ConversionError where FillHorseDetails does.
    void OpenHorseDetails(int n, bool show);
    // Fills labels and table for the runner at position i (0-based) of the shown race; throws
    // ConversionError after showing what the fill set before the error.
    void FillHorseDetails(int i);

    // Writes "Left" and "Top" of section frmDetail.
    void SaveGeometryTo(lunavel::SettingsStore& settings) const;

    QComboBox* Chooser() const { return horseChooser_; }
    QTableWidget* PastGrid() const { return pastGrid_; }
    // The value label called `name` ("lblSeinen", "lbl1000d" …); null for another name.
    QLabel* Label(const QString& name) const;

signals:
    // True when the window is shown, false when it is hidden (the main window keeps DetailsShown).
    void shownChanged(bool shown);

public slots:
    // The entry picked in the chooser: fills the window for it; an error goes to an error box.
    void showChosenHorse();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The past races' column widths, and the window's place from section frmDetail.
    void RestoreLayout(lunavel::SettingsStore& settings);
    // Draws what details_ holds into the labels and the table.
    void Render();
    // Widens each past-race column to its texts (FitColumns keeps the usual width as the least).
    void FitColumns();

    lunavel::RaceSession& session_;
    lunavel::HorseDetails details_;
    QComboBox* horseChooser_ = nullptr;
    QWidget* panel_ = nullptr;
    std::vector<lunavel::gui::ValueLabel*> labels_;  // in the order of details_.labels
    QTableWidget* pastGrid_ = nullptr;
    bool shown_ = false;
};
