/*
 * Gives every tooltip a short show delay through a proxy style and a fixed display time through an
 * application event filter. The filter takes each ToolTip event and asks HintAt for the text, its
 * owning widget and the area. It then shows the hint with QToolTip for kHintHideMilliseconds. An
 * item view's viewport takes its text from the model rather than from the widget.
 */
#include "gui/Hints.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

namespace lunavel::gui {

int HintStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                         QStyleHintReturn* returnData) const {
    // Only the two tooltip delays change; every other hint comes from the base style.
    if (hint == QStyle::SH_ToolTip_WakeUpDelay || hint == QStyle::SH_ToolTip_FallAsleepDelay)
        return kHintShowMilliseconds;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

Hint HintAt(QObject* target, const QPoint& pos) {
    auto* widget = qobject_cast<QWidget*>(target);
    if (widget == nullptr) return {};
    // An item view shows its hints over its viewport, from its model.
    auto* view = qobject_cast<QAbstractItemView*>(widget->parentWidget());
    // The target must be the view's viewport itself; other children of the view fall through to
    // their own tooltip.
    if (view != nullptr && view->viewport() == widget && view->model() != nullptr) {
        if (auto* header = qobject_cast<QHeaderView*>(view)) {
            const int section = header->logicalIndexAt(pos);
            // Beyond the last section the text is empty, so the hint is hidden but the event is
            // still claimed.
            if (section < 0) return {QString(), header, QRect()};
            const QRect area = header->orientation() == Qt::Horizontal
                                   ? QRect(header->sectionViewportPosition(section), 0,
                                           header->sectionSize(section), header->height())
                                   : QRect(0, header->sectionViewportPosition(section), header->width(),
                                           header->sectionSize(section));
            return {header->model()->headerData(section, header->orientation(), Qt::ToolTipRole).toString(),
                    header, area};
        }
        const QModelIndex index = view->indexAt(pos);
        return {index.data(Qt::ToolTipRole).toString(), view, view->visualRect(index)};
    }
    if (widget->toolTip().isEmpty()) return {};
    return {widget->toolTip(), widget, QRect()};
}

bool HintDuration::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QObject::eventFilter(watched, event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const Hint hint = HintAt(watched, help->pos());
    // Returning false lets Qt pass the event on, so a parent's tooltip can still show.
    if (hint.widget == nullptr) return false;
    if (hint.text.isEmpty()) {
        QToolTip::hideText();
    } else {
        QToolTip::showText(help->globalPos(), hint.text, hint.widget, hint.area, kHintHideMilliseconds);
    }
    return true;
}

}  // namespace lunavel::gui
