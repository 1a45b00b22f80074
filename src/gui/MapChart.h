#pragma once

#include <vector>

#include <QRectF>
#include <QWidget>

#include "core/views/map.h"

class QPainter;

namespace lunavel::gui {

// Draws the development map into `target`, a square showing 0 … 11 on both axes: the four type
// regions with their letters, the axes crossing at (5, 5) with ticks, numbers and captions, and the
// runners' points: square markers with the horse number, drawn in x order and held on the chart (an
// arrow where the value lies beyond it), with their labels beside them in the pattern view. The same
// drawing serves the screen and the printer; sizes follow the square (50 units of 550 per axis unit).
void PaintMapChart(QPainter& painter, const QRectF& target, const std::vector<MapEntry>& entries,
                   bool patternView);

// `Chart1`: the map on screen, 550 × 550 pixels.
class MapChart : public QWidget {
    Q_OBJECT
public:
    explicit MapChart(QWidget* parent = nullptr);
    void SetMap(std::vector<MapEntry> entries, bool patternView);
    const std::vector<MapEntry>& Entries() const { return entries_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<MapEntry> entries_;
    bool patternView_ = false;
};

}  // namespace lunavel::gui
