#include "gui/RaceGridDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "core/betting/manual_popularity.h"
#include "core/card/race_card.h"
#include "gui/CellText.h"
#include "gui/RaceGridModel.h"

namespace lunavel::gui {

namespace {

constexpr int kPadding = 2;
// Marks a 人気 editor whose list was chosen from: only such a choice is written back.
constexpr char kChosenProperty[] = "lunavelChosen";
// Marks a 人気 editor already closed: its focus going away writes nothing and closes nothing again.
constexpr char kClosedProperty[] = "lunavelClosed";
// The digits typed so far in a 人気 editor.
constexpr char kTypedProperty[] = "lunavelTyped";
const QString kPopularityEditorName = QStringLiteral("cmbPopularity");
constexpr qsizetype kMaxCachedLayouts = 4096;
const QColor kRestLine(0x00, 0x80, 0xFF);

struct BadgeLook {
    const char* text;
    QColor colour;
    bool filled;
};

BadgeLook BadgeOf(int typeNumber) {
    switch (typeNumber) {
        case 0:
            return {"D", QColor(0x99, 0x66, 0xCC), false};
        case 1:
            return {"M", QColor(0xFF, 0x99, 0x00), false};
        case 2:
            return {"S", QColor(0x00, 0xAA, 0x00), false};
        case 3:
            return {"SS", QColor(0x00, 0x99, 0x00), true};
        default:
            return {nullptr, {}, false};
    }
}

}  // namespace

void PaintTypeBadge(QPainter& painter, const QRectF& rect, int typeNumber) {
    const BadgeLook look = BadgeOf(typeNumber);
    if (look.text == nullptr) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = rect.adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath path;
    path.addRoundedRect(frame, 3.5, 3.5);
    if (look.filled) {
        painter.fillPath(path, look.colour);
    } else {
        painter.fillPath(path, Qt::white);
        painter.setPen(QPen(look.colour, 1.5));
        painter.drawPath(path);
    }
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    painter.setFont(font);
    painter.setPen(look.filled ? QColor(Qt::white) : look.colour);
    painter.drawText(rect, Qt::AlignCenter, QString::fromLatin1(look.text));
    painter.restore();
}

RaceGridDelegate::RaceGridDelegate(QObject* parent) : QStyledItemDelegate(parent) {
    // "ＭＳ ゴシック" of the card: a fixed-pitch Japanese face, so the past-race columns line up.
    font_ = QFont(QStringLiteral("IPAGothic"));
    font_.setPixelSize(12);
    font_.setFixedPitch(true);
    font_.setStyleHint(QFont::TypeWriter);
    font_.setKerning(false);
    // Neither kerning nor ligatures apply to its Japanese and Latin text: the glyphs and advances
    // come straight from the font, without a shaping pass per laid-out line.
    font_.setStyleStrategy(QFont::PreferNoShaping);
}

RaceGridDelegate::~RaceGridDelegate() = default;

CellLayout& RaceGridDelegate::Layout(const QString& text, int cellWidth) const {
    auto it = layouts_.find(text);
    if (it == layouts_.end()) {
        if (layouts_.size() >= kMaxCachedLayouts) layouts_.clear();
        it = layouts_.insert(text, std::make_shared<CellLayout>(text, font_));
    }
    CellLayout& layout = **it;
    if (layout.SetWidth(std::max(0, cellWidth - 2 * kPadding))) ++layoutsMade_;
    return layout;
}

void RaceGridDelegate::Prepare(const QString& text, int cellWidth) const {
    if (!text.isEmpty() && cellWidth > 0) Layout(text, cellWidth);
}

QPointF RaceGridDelegate::TextOrigin(const QRect& cell, const CellLayout& layout) const {
    return {static_cast<qreal>(cell.left() + kPadding), cell.top() + (cell.height() - layout.Height()) / 2.0};
}

void RaceGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const QRect cell = option.rect;
    if (cell.width() <= 0) return;
    painter->save();
    painter->setClipRect(cell);

    const QVariant background = index.data(Qt::BackgroundRole);
    painter->fillRect(cell, background.isValid() ? background.value<QColor>() : QColor(Qt::white));

    // The badge covers the type's text line (the cell's last line), as a picture laid over its text.
    qreal badgeCentre = cell.top() + cell.height() / 2.0;
    const QString text = index.data(Qt::DisplayRole).toString();
    if (!text.isEmpty()) {
        const CellLayout& layout = Layout(text, cell.width());
        const QVariant foreground = index.data(Qt::ForegroundRole);
        const QPointF origin = TextOrigin(cell, layout);
        badgeCentre = origin.y() + layout.Height() - kCellLineHeight / 2.0;
        layout.Draw(*painter, origin, foreground.isValid() ? foreground.value<QColor>() : QColor(Qt::black));
    }

    if (static_cast<GridColumn>(index.column()) == GridColumn::Type) {
        const int badge = index.data(RaceGridModel::TypeImageRole).toInt();
        if (badge >= 0) {
            const QRectF rect(cell.left() + (cell.width() - kBadgeWidth) / 2.0,
                              badgeCentre - kBadgeHeight / 2.0, kBadgeWidth, kBadgeHeight);
            PaintTypeBadge(*painter, rect, badge);
        }
    }
    if (restLinesShown_ && index.data(RaceGridModel::RestLineRole).toBool()) {
        // With the grid line just left of the cell this makes the 2-pixel line.
        painter->setClipping(false);
        painter->fillRect(QRect(cell.left() - 1, cell.top(), 2, cell.height()), kRestLine);
    }
    painter->restore();
}

QString RaceGridDelegate::AnchorAt(const QStyleOptionViewItem& option, const QModelIndex& index,
                                   const QPoint& pos) const {
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty() || !text.contains(QLatin1String("<A"), Qt::CaseInsensitive)) return {};
    const CellLayout& layout = Layout(text, option.rect.width());
    return layout.AnchorAt(QPointF(pos) - TextOrigin(option.rect, layout));
}

bool RaceGridDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QString href = AnchorAt(option, index, mouse->position().toPoint());
        if (auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) {
            view->viewport()->setCursor(href.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
        }
        if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton &&
            !href.isEmpty()) {
            emit anchorClicked(index, href);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

QWidget* RaceGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                                        const QModelIndex& index) const {
    if (static_cast<GridColumn>(index.column()) != GridColumn::Popularity) return nullptr;
    auto* combo = new QComboBox(parent);
    combo->setObjectName(kPopularityEditorName);
    combo->setEditable(false);
    for (const std::string& item : PopularityItems(index.model()->rowCount()))
        combo->addItem(QString::fromStdString(item));
    connect(combo, &QComboBox::activated, this, &RaceGridDelegate::commitAndCloseEditor);
    // Digits, Esc and arrows typed while the list is open reach its view, not the editor.
    combo->view()->installEventFilter(const_cast<RaceGridDelegate*>(this));
    openEditor_ = combo;
    // The list drops down with the click that opened the editor.
    QTimer::singleShot(0, combo, [combo] { combo->showPopup(); });
    return combo;
}

void RaceGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (combo == nullptr) return;
    const int rank = index.data(RaceGridModel::PopularityRole).toInt();
    combo->setCurrentIndex(rank >= 0 && rank < combo->count() ? rank : 0);
}

void RaceGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                    const QModelIndex& index) const {
    // Closing the list without a choice (focus lost, Esc) changes nothing.
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (combo == nullptr || !combo->property(kChosenProperty).toBool()) return;
    // Item k of the list is rank k; item 0 is the empty cell.
    model->setData(index, combo->currentIndex(), RaceGridModel::PopularityRole);
}

void RaceGridDelegate::commitAndCloseEditor() {
    auto* combo = qobject_cast<QComboBox*>(sender());
    if (combo == nullptr) return;
    // The list closes after every choice.
    ChooseRank(combo, combo->currentIndex());
}

bool RaceGridDelegate::eventFilter(QObject* object, QEvent* event) {
    // The editor itself, or the view of its list (a child of the editor's popup).
    QComboBox* combo = nullptr;
    for (QObject* o = object; o != nullptr && combo == nullptr; o = o->parent()) {
        auto* found = qobject_cast<QComboBox*>(o);
        if (found != nullptr && found->objectName() == kPopularityEditorName) combo = found;
    }
    if (combo == nullptr) return QStyledItemDelegate::eventFilter(object, event);
    if (event->type() == QEvent::KeyPress && PopularityKey(combo, static_cast<QKeyEvent*>(event)))
        return true;
    // The list's own events (moving in it, choosing with Enter) stay the list's: it is no editor.
    if (object != combo) return false;
    // A wheel over the closed editor would change the rank: it scrolls the grid instead.
    if (event->type() == QEvent::Wheel) {
        if (auto* view = qobject_cast<QAbstractItemView*>(combo->parentWidget()->parentWidget()))
            QCoreApplication::sendEvent(view->viewport(), event);
        return true;
    }
    // An editor already closed has nothing more to write back when its focus goes.
    if (event->type() == QEvent::FocusOut && combo->property(kClosedProperty).toBool()) return false;
    return QStyledItemDelegate::eventFilter(object, event);
}

bool RaceGridDelegate::PopularityKey(QComboBox* combo, QKeyEvent* key) {
    const int runners = combo->count() - 1;
    const bool listOpen = combo->view()->isVisible();
    QString typed = combo->property(kTypedProperty).toString();
    const auto show = [combo, listOpen](int rank) {
        combo->setCurrentIndex(rank);
        if (listOpen) combo->view()->setCurrentIndex(combo->model()->index(rank, 0));
    };
    switch (key->key()) {
        case Qt::Key_0:
        case Qt::Key_1:
        case Qt::Key_2:
        case Qt::Key_3:
        case Qt::Key_4:
        case Qt::Key_5:
        case Qt::Key_6:
        case Qt::Key_7:
        case Qt::Key_8:
        case Qt::Key_9: {
            const QString digit = QString::number(key->key() - Qt::Key_0);
            // A third digit, or two that make no rank of the race, start a new number.
            typed += digit;
            if (typed.size() > 2 || typed.toInt() > runners) typed = digit;
            combo->setProperty(kTypedProperty, typed);
            const int rank = typed.toInt();
            if (rank >= 1 && rank <= runners) show(rank);
            return true;
        }
        case Qt::Key_Backspace:
            typed.chop(1);
            combo->setProperty(kTypedProperty, typed);
            if (typed.toInt() >= 1) show(typed.toInt());
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            if (typed.isEmpty()) {
                if (listOpen) return false;  // the list chooses its highlighted item
                combo->showPopup();
                return true;
            }
            const int rank = typed.toInt();
            if (rank < 1 || rank > runners) {
                QApplication::beep();
                return true;
            }
            ChooseRank(combo, rank);
            return true;
        }
        case Qt::Key_Escape:
            // Leaves the edit as it was, whether or not the list is open.
            if (listOpen) combo->hidePopup();
            combo->setProperty(kClosedProperty, true);
            emit closeEditor(combo, QAbstractItemDelegate::RevertModelCache);
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End: {
            if (listOpen) return false;  // moving in the open list chooses nothing yet
            // The closed editor never changes a rank with the arrows: they move in the grid.
            auto* view = qobject_cast<QAbstractItemView*>(combo->parentWidget()->parentWidget());
            combo->setProperty(kClosedProperty, true);
            emit closeEditor(combo, QAbstractItemDelegate::RevertModelCache);
            if (view != nullptr)
                QCoreApplication::postEvent(view,
                                            new QKeyEvent(QEvent::KeyPress, key->key(), key->modifiers()));
            return true;
        }
        default:
            return false;
    }
}

void RaceGridDelegate::ChooseRank(QComboBox* combo, int rank) {
    // Hiding the list may report the choice once more: the editor is written back once.
    if (combo->property(kChosenProperty).toBool()) return;
    if (combo->view()->isVisible()) combo->hidePopup();
    combo->setCurrentIndex(rank);
    combo->setProperty(kChosenProperty, true);
    emit commitData(combo);
    combo->setProperty(kClosedProperty, true);
    emit closeEditor(combo, QAbstractItemDelegate::NoHint);
}

void RaceGridDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex& /*index*/) const {
    editor->setGeometry(option.rect);
}

}  // namespace lunavel::gui
