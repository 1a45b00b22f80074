#pragma once

#include <QColor>
#include <QPainter>
#include <QPointF>
#include <QSize>

#include "core/card/race_card.h"

namespace lunavel::gui {

// A colour of the core's rules (0xRRGGBB) as Qt's.
QColor ToQColor(Rgb rgb);

// The program's gold crescent (13 units in radius) around `centre`, as the home-page picture and
// the window icon show it.
void PaintGoldCrescent(QPainter& painter, QPointF centre);

// The home-page link beside the toolbar: the crescent and the program's name, in `size`.
void PaintHomeLink(QPainter& painter, QSize size);

}  // namespace lunavel::gui
