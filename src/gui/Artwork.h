#pragma once

#include <QPainter>
#include <QPointF>

namespace lunavel::gui {

// The program's gold crescent (13 units in radius) around `centre`, as the home-page picture and
// the window icon show it.
void PaintGoldCrescent(QPainter& painter, QPointF centre);

}  // namespace lunavel::gui
