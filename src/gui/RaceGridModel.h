#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/card/race_card.h"

namespace lunavel {
class RaceSession;
}

namespace lunavel::gui {

// The race grid `Grid1` as a table model: one row per runner row of the session's card, in the
// card's current order. Colours, hints and the rest line come from the core's grid rules; the
// model never sorts by itself.
class RaceGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        TypeImageRole = Qt::UserRole + 1,  // int: badge of the タイプ column, -1 none
        RestLineRole,                      // bool: the 2-pixel left line of a past race
        HorseNumberRole,                   // int: the row's horse number (0 none)
    };

    explicit RaceGridModel(const RaceSession& session, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The 人気 editor's choice ("" or "n位") goes to the popularity handler; true when it took it.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Who takes a rank chosen in the 人気 column of card row `row`: the window, which shows errors
    // and refreshes the card (the marks of every row may change).
    using PopularityHandler = std::function<void(int row, const std::string& item)>;
    void SetPopularityHandler(PopularityHandler handler) { popularityHandler_ = std::move(handler); }

    // Around a change of the card's rows (a race shown): the view drops everything it knew.
    void BeginReset();
    void EndReset();
    // After the card changed in place (sort, marks, popularity): texts and colours are read again.
    void Refresh();

private:
    void CacheTexts();

    const RaceSession& session_;
    std::vector<std::array<QString, kGridColumns>> texts_;
    bool resetting_ = false;
    PopularityHandler popularityHandler_;
};

}  // namespace lunavel::gui
