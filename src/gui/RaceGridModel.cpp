/*
 * Shows a RaceSession as a table model. CacheTexts copies every row's display text and the horse
 * order once per session revision, while colours, badges, rest lines and ranks are read from the
 * session at each data call. A change in the number of rows goes through a model reset; a change
 * with the same number goes out as dataChanged over the whole grid. BeginReset and EndReset
 * bracket a reset started outside, and Refresh does nothing while one is open. Edits of the 人気
 * column go to popularityHandler_, not into the model.
 */
#include "gui/RaceGridModel.h"

#include <QColor>

#include "core/session/race_session.h"
#include "gui/Artwork.h"

namespace lunavel::gui {

RaceGridModel::RaceGridModel(const RaceSession& session, QObject* parent)
    : QAbstractTableModel(parent), session_(session) {
    CacheTexts();
}

void RaceGridModel::CacheTexts() {
    // Recording the revision lets Refresh skip the rebuild while the session is unchanged.
    revision_ = session_.Revision();
    cached_ = true;
    const auto rows = session_.Order().size();
    texts_.assign(rows, {});
    // horses_ holds the horse number of each display row, so row r maps to its horse without
    // asking the session again.
    horses_.assign(session_.Order().begin(), session_.Order().end());
    for (std::size_t r = 0; r < rows; ++r) {
        const CardCells cells = session_.RowCells(static_cast<int>(r));
        for (std::size_t c = 0; c < static_cast<std::size_t>(kGridColumns); ++c)
            texts_[r][c] = QString::fromStdString(cells[c]);
    }
}

int RaceGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(texts_.size());
}

int RaceGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kGridColumns;
}

QVariant RaceGridModel::data(const QModelIndex& index, int role) const {
    // The row check uses the cached texts, so an index older than a change in the row count
    // returns nothing instead of reading past the end.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kGridColumns) return {};
    const int horse = horses_[static_cast<std::size_t>(index.row())];
    const auto column = static_cast<GridColumn>(index.column());
    switch (role) {
        case Qt::DisplayRole:
            return texts_[static_cast<std::size_t>(index.row())][Index(column)];
        case Qt::BackgroundRole:
        case Qt::ForegroundRole: {
            // With no race shown, the view falls back to its default colours.
            if (!session_.RaceShown()) return {};
            const CellColors colours =
                CardCellColors(session_.Shown(), horse, column, session_.UserOddsMode());
            const auto& colour = role == Qt::BackgroundRole ? colours.background : colours.font;
            if (!colour) return {};
            return ToQColor(*colour);
        }
        case TypeImageRole:
            // -1 means no badge: the delegate draws one only for a number of 0 or more.
            if (column != GridColumn::Type || !session_.RaceShown()) return -1;
            return TypeImage(session_.Shown(), horse);
        case RestLineRole:
            return session_.RaceShown() && CardCellBorder(session_.Shown(), horse, column);
        case HorseNumberRole:
            return horse;
        case PopularityRole:
            // A horse with no rank gives 0, the empty first item of the editor's list.
            return session_.PopularityShown(horse).value_or(0);
        default:
            return {};
    }
}

QVariant RaceGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kGridColumns) return {};
    if (role == Qt::DisplayRole) return QString::fromUtf8(GridHeaders()[static_cast<std::size_t>(section)]);
    if (role == Qt::ToolTipRole) {
        const std::string hint = CardHeaderHint(static_cast<GridColumn>(section));
        if (hint.empty()) return {};
        return QString::fromStdString(hint);
    }
    return {};
}

Qt::ItemFlags RaceGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    // Only the 人気 column takes input, and only while the ranks are entered by hand.
    if (static_cast<GridColumn>(index.column()) == GridColumn::Popularity && session_.UserOddsMode())
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool RaceGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != PopularityRole || !(flags(index) & Qt::ItemIsEditable) || !popularityHandler_) return false;
    bool isNumber = false;
    const int rank = value.toInt(&isNumber);
    // A value that is not a number is refused before the handler sees it.
    if (!isNumber) return false;
    // The choice may change the marks of every row: the handler refreshes the whole grid.
    popularityHandler_(index.row(), rank);
    return true;
}

void RaceGridModel::BeginReset() {
    // A second BeginReset before EndReset is ignored, so beginResetModel and endResetModel stay
    // paired.
    if (resetting_) return;
    resetting_ = true;
    beginResetModel();
}

void RaceGridModel::EndReset() {
    if (!resetting_) return;
    CacheTexts();
    resetting_ = false;
    endResetModel();
}

void RaceGridModel::Refresh() {
    if (resetting_) return;
    // Making the cells is the costly part of a race change: after the reset that showed the race,
    // the refresh that follows finds nothing new.
    if (cached_ && revision_ == session_.Revision()) return;
    // dataChanged cannot report rows added or removed, so a change in count resets the views.
    if (horses_.size() != session_.Order().size()) {
        beginResetModel();
        CacheTexts();
        endResetModel();
        return;
    }
    CacheTexts();
    if (!texts_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, kGridColumns - 1));
    emit headerDataChanged(Qt::Horizontal, 0, kGridColumns - 1);
}

}  // namespace lunavel::gui
