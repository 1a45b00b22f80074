#pragma once

#include <string>
#include <string_view>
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
};

// The map of the runners: one entry per runner in horse-number order, at most kMapLegendLines (the
// legend and the palette end there; later runners are left out of the map).
std::vector<MapEntry> BuildMap(const std::vector<TBachu>& runners, bool patternView);

}  // namespace lunavel
