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
    lunavel::gui::MapChart& Chart() const { return *Chart1; }
    QLabel* LegendColour(int k) const { return lblIro[static_cast<std::size_t>(k)]; }
    QLabel* LegendName(int k) const { return lblBamei[static_cast<std::size_t>(k)]; }

public slots:
    void radPatternClick();
    void btnPrintClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const lunavel::RaceSession& session_;
    lunavel::SettingsStore& settings_;
    lunavel::gui::MapChart* Chart1 = nullptr;
    QWidget* legend_ = nullptr;
    std::array<QLabel*, 18> lblIro{};
    std::array<QLabel*, 18> lblBamei{};
    QCheckBox* radPattern = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnClose = nullptr;
};
