#pragma once

#include <QFont>
#include <QHash>
#include <QPointer>
#include <QStyledItemDelegate>

#include <memory>

namespace lunavel::gui {

class CellLayout;
}  // namespace lunavel::gui

class QComboBox;
class QKeyEvent;

namespace lunavel::gui {

// Size of a type badge of the list `ilsSS`.
inline constexpr int kBadgeWidth = 35;
inline constexpr int kBadgeHeight = 15;

// Draws badge `typeNumber` (0 D, 1 M, 2 S, 3 SS) into `rect`; other numbers draw nothing.
void PaintTypeBadge(QPainter& painter, const QRectF& rect, int typeNumber);

// Paints the race grid's cells: the cell text through its HTML subset, the core's colours, the type
// badge over the タイプ column and the rest line; reports link clicks and offers the 人気 drop-down
// editor, whose choice is written through the model's setData. In that editor one or two digits and
// Enter choose a rank; Esc leaves it with nothing changed, and the arrows leave it for the next row.
class RaceGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit RaceGridDelegate(QObject* parent = nullptr);
    ~RaceGridDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // The href of the link under `pos` (view coordinates) in the cell, empty when none.
    QString AnchorAt(const QStyleOptionViewItem& option, const QModelIndex& index, const QPoint& pos) const;

    // The 人気 editor open now; nullptr when none is.
    QWidget* OpenEditor() const { return openEditor_; }

    const QFont& CellFont() const { return font_; }
    // Forgets the cell texts laid out so far: the next paint lays every cell out anew, as for a race
    // seen for the first time.
    void ForgetLayouts() { layouts_.clear(); }
    // Lays `text` out for a cell `cellWidth` pixels wide ahead of its paint.
    void Prepare(const QString& text, int cellWidth) const;
    // How many times a cell's text was laid out (anew or for another width) so far.
    long long LayoutsMade() const { return layoutsMade_; }
    // The blue rest lines belong to the screen; a printing delegate leaves them out.
    void SetRestLinesShown(bool shown) { restLinesShown_ = shown; }

signals:
    void anchorClicked(const QModelIndex& index, const QString& href);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool eventFilter(QObject* object, QEvent* event) override;

private slots:
    void commitAndCloseEditor();

private:
    // The cell text's layout, made once per distinct text (a bounded cache: a day brings new texts).
    // The text laid out for a cell `cellWidth` pixels wide, from the cache when it was before.
    CellLayout& Layout(const QString& text, int cellWidth) const;
    QPointF TextOrigin(const QRect& cell, const CellLayout& layout) const;
    // A key pressed in the 人気 editor `combo` (or its open list); true when it was handled here.
    bool PopularityKey(QComboBox* combo, QKeyEvent* key);
    // Writes rank `rank` of `combo` back and closes it.
    void ChooseRank(QComboBox* combo, int rank);

    QFont font_;
    bool restLinesShown_ = true;
    mutable QHash<QString, std::shared_ptr<CellLayout>> layouts_;
    mutable long long layoutsMade_ = 0;
    mutable QPointer<QWidget> openEditor_;
};

}  // namespace lunavel::gui
