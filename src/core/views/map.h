#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/analysis/form.h"
#include "core/card/race_card.h"

// The development map: every runner of the shown race as one point, return points across and win
// points up, in the colour of its frame, with a legend line per runner.
namespace lunavel {

// The legend has 18 lines, one per runner of a full field.
inline constexpr int kMapLegendLines = 18;
// The chart's fixed axes run from 0 to this value.
inline constexpr double kMapAxisMax = 11.0;
// Half a point's marker, in axis units.
inline constexpr double kMapMarkerHalf = 0.16;
// A marker's centre stays this far inside the chart's edges: the marker, its border and the arrow of a
// point beyond the axes all lie on the chart.
inline constexpr double kMapEdgeMargin = 0.42;

// Colours by horse number for a race of n runners: the frame colours, with darker and lighter shades
// for runners sharing a frame; max(n, 8) entries, and 18 for a field larger than 18.
std::vector<Rgb> MapPalette(int n);

// A coordinate in general format with at most 15 significant digits: 6.1 → "6.1", 6.0 → "6".
std::string PointNumberText(double value);
// A point as the placed-point list writes it: PointNumberText(x) + "," + PointNumberText(y).
std::string PointKey(double x, double y);

// Moves (x, y) down and to the right by 0.2 (pattern view) or 0.1 until its key is not among the
// placed points. The first of equal points keeps its true place.
void PlaceMapPoint(double& x, double& y, const std::vector<std::string>& PlacedPoints, bool patternView);

// The label of runner k (0-based): empty with the pattern view off; on: ③逃げ・短 (circled horse
// number, running style, "・", the first character of the distance change).
std::string MapPointLabel(const TBachu& runner, int k, bool patternView);

// One runner of the map.
struct MapEntry {
    int horse = 0;
    Rgb colour = 0;
    bool placed = false;  // false: both points 0, a legend line but no point
    double x = 0;         // placed return points
    double y = 0;         // placed win points
    std::string label;    // MapPointLabel
    std::string legend;   // horse number padded to 2 + " " + name
    // Where the marker is drawn: (x, y) held within kMapEdgeMargin … kMapAxisMax - kMapEdgeMargin, so
    // every marker lies whole on the chart; beyondX / beyondY are -1 or 1 where the true value lies
    // below 0 or above kMapAxisMax (the marker then carries an arrow that way), 0 otherwise.
    double shownX = 0;
    double shownY = 0;
    int beyondX = 0;
    int beyondY = 0;
};

// The map of the runners: one entry per runner in horse-number order, at most kMapLegendLines (the
// legend and the palette end there; later runners are left out of the map).
std::vector<MapEntry> BuildMap(const std::vector<TBachu>& runners, bool patternView);

// The order to draw the placed entries in: by x, the smaller first, so a marker with the larger x lies
// on top where markers meet (equal x: horse-number order). Indices into `entries`.
std::vector<std::size_t> MapDrawingOrder(const std::vector<MapEntry>& entries);

// A rectangle in axis units (y upwards): x0 < x1, y0 < y1.
struct MapBox {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    bool operator==(const MapBox&) const = default;
};

// Places a label of each size (axis units, width × height) beside its entry's marker: of the places
// right, left, above, below and the four corners of the marker, then the same twice and three times
// as far out, the first that lies on the chart and covers no other label nor marker; without one, the
// place that covers least. Labels are placed in horse-number order; an unplaced entry or an empty
// size gets an empty box. `sizes` has one size per entry.
std::vector<MapBox> PlaceMapLabels(const std::vector<MapEntry>& entries,
                                   const std::vector<std::pair<double, double>>& sizes);

// The colour of the horse number written on a marker of this colour: black on light, white on dark.
Rgb MapNumberColour(Rgb marker);

}  // namespace lunavel
