#include "gui/RaceGridView.h"

#include <algorithm>

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>

#include "gui/RaceGridDelegate.h"
#include "gui/RaceGridModel.h"

namespace lunavel::gui {

namespace {

const QColor kGridLine(0x00, 0x80, 0xFF);
const QColor kHeaderBackground(0xEE, 0xEE, 0xEE);
const QColor kHeaderText(0x00, 0x4E, 0x9B);
const QColor kSortedBackground(0xD8, 0xE6, 0xF6);
const QColor kSortArrow(0xFF, 0x66, 0x00);

// The grid lines of the card are blue whatever the platform style says.
class GridStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_Table_GridLineColor) return static_cast<int>(kGridLine.rgba());
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

QFont GridHeaderFont() {
    // "ＭＳ Ｐゴシック" of the header row: the proportional Japanese face.
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPixelSize(12);
    font.setBold(true);
    return font;
}

void PaintGridHeaderCell(QPainter& painter, const QRect& rect, const QString& text, const QFont& font,
                         std::optional<Qt::SortOrder> sort) {
    if (rect.width() <= 0) return;
    painter.save();
    // The sort column stands out by its shade too: in the narrow columns the arrow shares the text's room.
    painter.fillRect(rect, sort ? kSortedBackground : kHeaderBackground);
    painter.setPen(kGridLine);
    painter.drawLine(rect.topRight(), rect.bottomRight());
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());

    painter.setPen(kHeaderText);
    painter.setFont(font);
    painter.drawText(rect.adjusted(1, 0, -1, -1), Qt::AlignCenter, text);

    if (sort) {
        // A small triangle at the right edge: up for ascending, down for descending.
        const qreal x = rect.right() - 5.0;
        const qreal y = rect.center().y() + 0.5;
        QPainterPath arrow;
        if (*sort == Qt::AscendingOrder) {
            arrow.moveTo(x - 3.5, y + 2);
            arrow.lineTo(x + 3.5, y + 2);
            arrow.lineTo(x, y - 2.5);
        } else {
            arrow.moveTo(x - 3.5, y - 2);
            arrow.lineTo(x + 3.5, y - 2);
            arrow.lineTo(x, y + 2.5);
        }
        arrow.closeSubpath();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(arrow, kSortArrow);
    }
    painter.restore();
}

RaceGridHeader::RaceGridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setFont(GridHeaderFont());
    setSectionsClickable(true);
    setSortIndicatorShown(true);
    setHighlightSections(false);
    setMinimumSectionSize(0);
    setSectionResizeMode(QHeaderView::Fixed);
    setFixedHeight(kGridHeaderHeight);
}

void RaceGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    const bool sorted = isSortIndicatorShown() && sortIndicatorSection() == logicalIndex;
    const QString text =
        model() != nullptr ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    PaintGridHeaderCell(*painter, rect, text, font(),
                        sorted ? std::optional<Qt::SortOrder>(sortIndicatorOrder()) : std::nullopt);
}

RaceGridView::RaceGridView(RaceGridModel& model, QWidget* parent)
    : QTableView(parent), delegate_(new RaceGridDelegate(this)) {
    setObjectName(QStringLiteral("Grid1"));
    auto* style = new GridStyle;
    style->setParent(this);
    setStyle(style);

    auto* header = new RaceGridHeader(this);
    setHorizontalHeader(header);
    setModel(&model);
    setItemDelegate(delegate_);
    setSortingEnabled(false);
    // Turning the view's own sorting off hides the header's indicator; the window sorts and shows it.
    header->setSortIndicatorShown(true);
    // The grid keeps its one-pixel lines between the cells, but paints them itself (PaintGridLines).
    setShowGrid(true);
    setGridStyle(Qt::NoPen);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Tab moves on to the next control rather than cell by cell; the arrows move in the grid.
    setTabKeyNavigation(false);
    setFocusPolicy(Qt::StrongFocus);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setMouseTracking(true);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFont(delegate_->CellFont());

    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kGridRowHeight);
    ApplyColumnWidths();
    connect(&model, &QAbstractItemModel::modelReset, this, &RaceGridView::ApplyColumnWidths);

    connect(header, &QHeaderView::sectionClicked, this,
            [this](int section) { emit headerClicked(static_cast<GridColumn>(section)); });
    // Editing starts with the click itself (the 人気 list drops down at once).
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.flags().testFlag(Qt::ItemIsEditable)) edit(index);
    });
}

void RaceGridView::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    PaintGridLines(*event);
    emit painted();
    // The cells paint their own colours, so the current row is framed on top of them.
    const QModelIndex current = currentIndex();
    if (!hasFocus() || !current.isValid()) return;
    const QRect first = visualRect(model()->index(current.row(), 0));
    const QRect last = visualRect(model()->index(current.row(), model()->columnCount() - 1));
    QPainter painter(viewport());
    painter.setPen(QPen(QColor(0x00, 0x50, 0xD0), 2));
    painter.drawRect(first.united(last).adjusted(1, 1, -1, -1));
    painter.setPen(QPen(QColor(0x00, 0x50, 0xD0), 1, Qt::DotLine));
    painter.drawRect(visualRect(current).adjusted(2, 2, -3, -3));
}

void RaceGridView::PaintGridLines(const QPaintEvent& event) {
    const QHeaderView& rows = *verticalHeader();
    const QHeaderView& columns = *horizontalHeader();
    if (rows.count() == 0 || columns.count() == 0) return;
    // The last pixel of the last column and of the last row: no line goes further.
    const int lastX = columns.length() - columns.offset() - 1;
    const int lastY = rows.length() - rows.offset() - 1;
    QPainter painter(viewport());
    for (QRect area : event.region()) {
        area.setBottom(std::min(area.bottom(), lastY));
        area.setRight(std::min(area.right(), lastX));
        if (!area.isValid()) continue;
        // A position past the last row or column counts as the last.
        const auto lastAt = [](const QHeaderView& header, int position) {
            const int index = header.visualIndexAt(position);
            return index == -1 ? header.count() - 1 : index;
        };
        const int top = rows.visualIndexAt(area.top());
        const int bottom = lastAt(rows, area.bottom());
        const int left = std::max(columns.visualIndexAt(area.left()), 0);
        const int right = lastAt(columns, area.right());
        if (top == -1 || top > bottom) continue;
        // Each cell's last row and last column of pixels.
        for (int visual = top; visual <= bottom; ++visual) {
            const int row = rows.logicalIndex(visual);
            if (rows.isSectionHidden(row)) continue;
            const int y = rowViewportPosition(row) + rowHeight(row) - 1;
            painter.fillRect(QRect(area.left(), y, area.width(), 1), kGridLine);
        }
        for (int visual = left; visual <= right; ++visual) {
            const int column = columns.logicalIndex(visual);
            if (columns.isSectionHidden(column)) continue;
            const int x = columnViewportPosition(column) + columnWidth(column) - 1;
            painter.fillRect(QRect(x, area.top(), 1, area.height()), kGridLine);
        }
    }
}

void RaceGridView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    const bool opens = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                       event->key() == Qt::Key_F2 || event->key() == Qt::Key_Space;
    // The 人気 list drops down from the keyboard as it does on a click.
    const bool editable = current.isValid() && current.flags().testFlag(Qt::ItemIsEditable);
    if (opens && editable) {
        edit(current);
        event->accept();
        return;
    }
    // A digit typed on a 人気 cell opens its list and starts the rank with that digit.
    const bool digit = event->key() >= Qt::Key_0 && event->key() <= Qt::Key_9 &&
                       !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (digit && editable) {
        edit(current);
        if (QWidget* editor = delegate_->OpenEditor()) QCoreApplication::sendEvent(editor, event);
        event->accept();
        return;
    }
    // Delete on a 人気 cell: the ranks being entered for the race are given up.
    if (event->key() == Qt::Key_Delete && editable) {
        emit clearRanksRequested();
        event->accept();
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter opens the horse of the framed row, whichever of its cells is current.
    if (enter && current.isValid()) {
        const int horse = current.data(RaceGridModel::HorseNumberRole).toInt();
        if (horse > 0) emit horseActivated(horse);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void RaceGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // The frame spans the whole row: the view itself repaints only the two cells.
    viewport()->update();
}

void RaceGridView::focusInEvent(QFocusEvent* event) {
    // Reached by Tab: the first row's name is current, so the arrows and Enter have somewhere to
    // start (the view's own choice would be the first column).
    const bool hadCurrent = currentIndex().isValid();
    QTableView::focusInEvent(event);
    if (!hadCurrent && model()->rowCount() > 0)
        setCurrentIndex(model()->index(0, static_cast<int>(GridColumn::HorseName)));
    viewport()->update();
}

void RaceGridView::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void RaceGridView::SetSortIndicator(GridColumn column, bool ascending) {
    horizontalHeader()->setSortIndicator(static_cast<int>(column),
                                         ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void RaceGridView::SetShow3Sou(bool show) {
    show3Sou_ = show;
    ApplyColumnWidths();
}

void RaceGridView::PrepareCells(const std::vector<lunavel::CardCells>& rows) const {
    // A cell is its column's width less the grid line, as QTableView paints it; a column hidden at
    // zero width has none (Prepare skips it).
    const int line = showGrid() ? 1 : 0;
    for (const lunavel::CardCells& cells : rows) {
        for (int c = 0; c < kGridColumns; ++c) {
            delegate_->Prepare(QString::fromStdString(cells[static_cast<std::size_t>(c)]),
                               columnWidth(c) - line);
        }
    }
}

void RaceGridView::ApplyColumnWidths() {
    for (int c = 0; c < static_cast<int>(kGridColumnWidths.size()); ++c) {
        const bool hidden = static_cast<GridColumn>(c) == GridColumn::Past3 && !show3Sou_;
        const int width = hidden ? 0 : kGridColumnWidths[static_cast<std::size_t>(c)];
        horizontalHeader()->resizeSection(c, width);
    }
}

}  // namespace lunavel::gui
