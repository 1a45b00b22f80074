#pragma once

#include <QHeaderView>
#include <QTableView>

#include <array>
#include <optional>
#include <vector>

#include "core/card/race_card.h"

namespace lunavel::gui {

class RaceGridDelegate;
class RaceGridModel;

// Column widths of the race grid in column order (3走前 is 0 wide while hidden).
inline constexpr std::array<int, kGridColumns> kGridColumnWidths{25, 20, 20, 118, 85,  45, 46,
                                                                 40, 40, 48, 217, 217, 217};
inline constexpr int kGridRowHeight = 41;
inline constexpr int kGridHeaderHeight = 18;

// One header cell of the race grid, on screen and in print: #EEEEEE (the sorted column shaded), bold
// #004E9B caption, #0080FF lines, and the sort arrow when `sort` is given.
void PaintGridHeaderCell(QPainter& painter, const QRect& rect, const QString& text, const QFont& font,
                         std::optional<Qt::SortOrder> sort);

// The font of the header row: "ＭＳ Ｐゴシック" 12 pixels, bold.
QFont GridHeaderFont();

// The header row of the race grid: #EEEEEE, bold #004E9B captions, #0080FF lines and the sort
// indicator drawn by hand, so it looks the same under every style.
class RaceGridHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit RaceGridHeader(QWidget* parent = nullptr);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

// `Grid1`: the race grid. Header clicks are reported (headerClicked) and never sort by themselves;
// a click on a cell of an editable column opens its editor at once.
class RaceGridView : public QTableView {
    Q_OBJECT
public:
    RaceGridView(RaceGridModel& model, QWidget* parent = nullptr);

    RaceGridDelegate& Delegate() const { return *delegate_; }
    // Shows the sort indicator on `column`, ascending or descending.
    void SetSortIndicator(GridColumn column, bool ascending);
    // The third past race's column (3走前) shown, or hidden at zero width.
    void SetShow3Sou(bool show);
    // Lays out ahead the texts of a race's rows (see RaceSession::CellsOfRace) for this grid's
    // columns, so that showing the race finds them laid out.
    void PrepareCells(const std::vector<lunavel::CardCells>& rows) const;

signals:
    void headerClicked(lunavel::GridColumn column);
    // Enter on the framed row: the keyboard's click on the horse name's link.
    void horseActivated(int horse);
    // Delete on a 人気 cell: give up the ranks being entered for the shown race.
    void clearRanksRequested();
    // The cells were painted.
    void painted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // A model reset gives every section the default size; the card's widths go back on.
    void ApplyColumnWidths();
    // The lines between the cells where QTableView draws them. Its own drawing sends each line
    // through the general line drawing, a tenth of a race's repaint; one-pixel rectangles filled in
    // the same places are the same pixels at a fraction of the cost.
    void PaintGridLines(const QPaintEvent& event);

    RaceGridDelegate* delegate_;
    bool show3Sou_ = false;
};

}  // namespace lunavel::gui
