#pragma once

#include <array>

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace lunavel {
class RaceSession;
class SettingsStore;
}  // namespace lunavel

namespace lunavel::gui {
class MapChart;
}

// `frmGraph`, the development map: the chart of the shown race's runners, the legend, the pattern
// view switch and printing. Modeless; at most one exists, and it follows the shown race.
class DevelopmentMapWindow : public QWidget {
    Q_OBJECT

public:
    // Reads its place (centred over `owner` by default) and the pattern view from the settings.
    DevelopmentMapWindow(const lunavel::RaceSession& session, lunavel::SettingsStore& settings,
                         QWidget* owner);

    // Redraws the chart and the legend from the session's runners.
    void RebuildMap();
    bool PatternView() const;
    lunavel::gui::MapChart& Chart() const { return *chart_; }
    QLabel* LegendColour(int k) const { return legendColours_[static_cast<std::size_t>(k)]; }
    QLabel* LegendName(int k) const { return legendNames_[static_cast<std::size_t>(k)]; }

public slots:
    // The pattern view was switched on or off: the map is drawn again.
    void switchPatternView();
    void printMap();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const lunavel::RaceSession& session_;
    lunavel::SettingsStore& settings_;
    lunavel::gui::MapChart* chart_ = nullptr;
    QWidget* legend_ = nullptr;
    std::array<QLabel*, 18> legendColours_{};
    std::array<QLabel*, 18> legendNames_{};
    QCheckBox* patternBox_ = nullptr;
    QPushButton* printButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
};
