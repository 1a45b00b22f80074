#include "gui/RaceGridModel.h"

#include <QColor>

#include "core/card/race_session.h"
#include "gui/Artwork.h"

namespace lunavel::gui {

RaceGridModel::RaceGridModel(const RaceSession& session, QObject* parent)
    : QAbstractTableModel(parent), session_(session) {
    CacheTexts();
}

void RaceGridModel::CacheTexts() {
    const auto& rows = session_.Grid1.rows;
    texts_.assign(rows.size() > 1 ? rows.size() - 1 : 0, {});
    for (std::size_t r = 1; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < static_cast<std::size_t>(kGridColumns); ++c)
            texts_[r - 1][c] = QString::fromStdString(rows[r].cells[c]);
    }
}

int RaceGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(texts_.size());
}

int RaceGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kGridColumns;
}

QVariant RaceGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kGridColumns) return {};
    const int cardRow = index.row() + 1;
    const auto column = static_cast<GridColumn>(index.column());
    switch (role) {
        case Qt::DisplayRole:
            return texts_[static_cast<std::size_t>(index.row())][Index(column)];
        case Qt::BackgroundRole:
        case Qt::ForegroundRole: {
            const CellColors colours =
                Grid1GetCellColor(session_.Grid1, session_.RunnerForms, session_.Day.CurrentRace,
                                  session_.UserOddsMode, cardRow, column);
            const auto& colour = role == Qt::BackgroundRole ? colours.background : colours.font;
            if (!colour) return {};
            return ToQColor(*colour);
        }
        case TypeImageRole:
            if (column != GridColumn::Type) return -1;
            return session_.Grid1.rows[static_cast<std::size_t>(cardRow)].typeImage;
        case RestLineRole:
            return Grid1GetCellBorder(session_.Grid1, session_.RunnerForms, session_.Day.CurrentRace, cardRow,
                                      column);
        case HorseNumberRole:
            return session_.Grid1.rows[static_cast<std::size_t>(cardRow)].horseNumber;
        case Qt::ToolTipRole: {
            const std::string hint = Grid1GridHint(cardRow, column);
            if (hint.empty()) return {};
            return QString::fromStdString(hint);
        }
        default:
            return {};
    }
}

QVariant RaceGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kGridColumns) return {};
    if (role == Qt::DisplayRole) return QString::fromUtf8(GridHeaders()[static_cast<std::size_t>(section)]);
    if (role == Qt::ToolTipRole) {
        const std::string hint = Grid1GridHint(0, static_cast<GridColumn>(section));
        if (hint.empty()) return {};
        return QString::fromStdString(hint);
    }
    return {};
}

Qt::ItemFlags RaceGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    // Only the 人気 column takes input, and only while the ranks are entered by hand.
    if (static_cast<GridColumn>(index.column()) == GridColumn::Popularity && session_.UserOddsMode)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool RaceGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable) || !popularityHandler_) return false;
    // The choice may change the marks of every row: the handler refreshes the whole card.
    popularityHandler_(index.row() + 1, value.toString().toStdString());
    return true;
}

void RaceGridModel::BeginReset() {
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
    if (texts_.size() + 1 != session_.Grid1.rows.size()) {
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
