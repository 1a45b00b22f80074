/*
 * Fills a combo box with the statistics sources as items whose data is the settings text: 標準 with
 * an empty text, the bundled set, then each built set listed from the data folder. Fill rebuilds
 * the items and makes the stored choice current; ChosenText and ThinWarning read the current
 * item's data and tooltip.
 */
#include "gui/StatsSourceBox.h"

#include <QSignalBlocker>

#include <algorithm>
#include <exception>
#include <vector>

#include "core/statsets/stats_sets.h"

StatsSourceBox::StatsSourceBox(const std::filesystem::path& dataFolder, QWidget* parent)
    : QComboBox(parent), dataFolder_(dataFolder) {
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
}

void StatsSourceBox::Fill(const std::string& chosen) {
    // Signals stay blocked while the items are cleared and added again, so listeners see no change
    // of the current item.
    const QSignalBlocker quiet(this);
    clear();
    addItem(QStringLiteral("標準（データフォルダの Data、なければ同梱の統計）"), QString());
    addItem(QStringLiteral("同梱の統計のみ"),
            QString::fromStdString(lunavel::StatsSourceText({lunavel::StatsSource::Kind::Bundled, {}})));
    std::vector<lunavel::StatsSetSummary> sets;
    try {
        sets = lunavel::ListStatsSets(dataFolder_);
    } catch (const std::exception&) {
        // An unreadable Stats folder offers no sets; the standard choices stand.
    }
    for (const lunavel::StatsSetSummary& set : sets) {
        const QString name = QString::fromStdString(set.name);
        // An empty `from` marks a set whose summary could not be read, so no period text is asked
        // for.
        const QString period = set.from.empty() ? QStringLiteral("概要を読めません")
                                                : QString::fromStdString(lunavel::StatsSetPeriodText(set));
        const std::string warning = lunavel::ThinStatsSetWarning(set);
        addItem(
            QStringLiteral("統計セット %1（%2%3）")
                .arg(name, period, warning.empty() ? QString() : QStringLiteral("・薄いセット")),
            QString::fromStdString(lunavel::StatsSourceText({lunavel::StatsSource::Kind::Built, set.name})));
        if (!warning.empty()) setItemData(count() - 1, QString::fromStdString(warning), Qt::ToolTipRole);
    }
    // findData gives -1 for a text no item holds; max turns that into row 0, 標準.
    setCurrentIndex(std::max(0, findData(QString::fromStdString(chosen))));
}

std::string StatsSourceBox::ChosenText() const {
    return currentData().toString().toStdString();
}

std::string StatsSourceBox::ThinWarning() const {
    // Only a thin set's item has a tooltip: its warning.
    return currentData(Qt::ToolTipRole).toString().toStdString();
}
