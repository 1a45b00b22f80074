#pragma once

#include <QComboBox>
#include <QString>

#include <filesystem>
#include <string>

// The choice of the statistics the points come from, as the options dialog and the statistics sets
// window offer it: 標準, the bundled set only, or one of the built sets of the data folder. Each item
// holds its source as the settings keep it (StatsSourceText); a thin set says so in its text and
// carries its warning as the tooltip.
class StatsSourceBox : public QComboBox {
    Q_OBJECT

public:
    StatsSourceBox(const std::filesystem::path& dataFolder, QWidget* parent = nullptr);

    // The items listed again from the data folder, `chosen` (a settings text) current; a text that
    // names no listed source shows 標準.
    void Fill(const std::string& chosen);
    // The settings text of the current item.
    std::string ChosenText() const;
    // The warning of the current item when it is a thin set (ThinStatsSetWarning); empty otherwise.
    std::string ThinWarning() const;

private:
    std::filesystem::path dataFolder_;
};
