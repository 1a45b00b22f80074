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

// The race grid as a table model: one row per runner of the session's shown race, in the grid's
// current order. Cell texts, colours and the rest line come from the core's card presenters; the
// model never sorts by itself. Beside the HTML it displays, it answers typed roles (the horse
// number, the rank of the 人気 cell), and the editor writes the rank through its role.
class RaceGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        TypeImageRole = Qt::UserRole + 1,  // int: badge of the タイプ column, -1 none
        RestLineRole,                      // bool: the 2-pixel left line of a past race
        HorseNumberRole,                   // int: the row's horse number (0 none)
        PopularityRole,                    // int: the rank the 人気 cell shows (0 empty); settable
    };

    explicit RaceGridModel(const RaceSession& session, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A rank for the 人気 cell (PopularityRole, 0 empties it) goes to the popularity handler; true
    // when it took it.
    bool setData(const QModelIndex& index, const QVariant& value, int role = PopularityRole) override;

    // Who takes a rank chosen in the 人気 column of grid row `row` (0-based): the window, which shows
    // errors and refreshes the grid (the marks of every row may change).
    using PopularityHandler = std::function<void(int row, int rank)>;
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
    std::vector<int> horses_;     // the horse of each cached row
    unsigned long revision_ = 0;  // the session's revision the cache was made from
    bool cached_ = false;
    bool resetting_ = false;
    PopularityHandler popularityHandler_;
};

}  // namespace lunavel::gui
