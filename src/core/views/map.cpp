/*
 * Builds the development map's data from the race's runners. BuildMap gives each of the first 18
 * runners a palette colour and a legend. It moves a point that lands on an earlier one, keeps
 * points as 15-digit text keys to compare them, and clamps where the marker is drawn. Callers then
 * use the entries with MapDrawingOrder to stack markers by x and with PlaceMapLabels to put labels
 * around the markers. Labels go in horse-number order, and each placed label is avoided by the
 * later ones. MapNumberColour picks black or white for the number written on a marker.
 */
#include "core/views/map.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "core/text/codes.h"
#include "core/text/cp932.h"
#include "core/text/strings.h"

namespace lunavel {

namespace {

// The shades of a full field, by horse number; smaller fields take rows of this table.
constexpr Rgb kWhite = 0xFFFFFF, kPaleGrey = 0xDDDDDD, kBlack = 0x000000, kGrey = 0x666666;
constexpr Rgb kRed = 0xFF0000, kLightRed = 0xFF3300, kDarkRed = 0xBB0000;
constexpr Rgb kBlue = 0x0000FF, kCyan = 0x00FFFF;
constexpr Rgb kYellow = 0xFFFF00, kOlive = 0xCCCC00;
constexpr Rgb kGreen = 0x008000, kLightGreen = 0x99FF66;
constexpr Rgb kOrange = 0xFF9900, kDarkOrange = 0xFF6600, kAmber = 0xFFBB00, kAmber18 = 0xFFAA00;
constexpr Rgb kPeach = 0xFFCC99;
constexpr Rgb kPink = 0xFF66FF, kDeepPink = 0xFF33FF, kLightPink = 0xFFCCFF, kMagenta = 0xDD00DD;

}  // namespace

std::vector<Rgb> MapPalette(int n) {
    // A field of three or fewer gets eight black entries.
    if (n <= 3) return std::vector<Rgb>(static_cast<std::size_t>(std::max(n, 8)), kBlack);
    // From 9 to 17 runners the list has exactly n colours; 4 to 8 runners share the same eight.
    switch (n) {
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
            return {kWhite, kBlack, kRed, kBlue, kYellow, kGreen, kOrange, kPink};
        case 9:
            return {kWhite, kBlack, kRed, kBlue, kYellow, kGreen, kOrange, kDeepPink, kLightPink};
        case 10:
            return {kWhite, kBlack, kRed, kBlue, kYellow, kGreen, kDarkOrange, kAmber, kDeepPink, kLightPink};
        case 11:
            return {kWhite,      kBlack,      kRed,   kBlue,     kYellow,   kGreen,
                    kLightGreen, kDarkOrange, kAmber, kDeepPink, kLightPink};
        case 12:
            return {kWhite, kBlack,      kRed,        kBlue,  kYellow,   kOlive,
                    kGreen, kLightGreen, kDarkOrange, kAmber, kDeepPink, kLightPink};
        case 13:
            return {kWhite, kBlack,      kRed,        kBlue,  kCyan,     kYellow,   kOlive,
                    kGreen, kLightGreen, kDarkOrange, kAmber, kDeepPink, kLightPink};
        case 14:
            return {kWhite, kBlack, kLightRed,   kDarkRed,    kBlue,  kCyan,     kYellow,
                    kOlive, kGreen, kLightGreen, kDarkOrange, kAmber, kDeepPink, kLightPink};
        case 15:
            return {kWhite, kBlack, kGrey,       kLightRed,   kDarkRed, kBlue,     kCyan,     kYellow,
                    kOlive, kGreen, kLightGreen, kDarkOrange, kAmber,   kDeepPink, kLightPink};
        case 16:
            return {kWhite,  kPaleGrey, kBlack, kGrey,       kLightRed,   kDarkRed, kBlue,     kCyan,
                    kYellow, kOlive,    kGreen, kLightGreen, kDarkOrange, kAmber,   kDeepPink, kLightPink};
        case 17:
            return {kWhite,      kPaleGrey, kBlack,    kGrey,      kLightRed, kDarkRed,
                    kBlue,       kCyan,     kYellow,   kOlive,     kGreen,    kLightGreen,
                    kDarkOrange, kAmber,    kDeepPink, kLightPink, kMagenta};
        default:
            // 18, and the first 18 horses of a larger field (the map shows no more).
            return {kWhite,      kPaleGrey, kBlack,  kGrey,     kLightRed,  kDarkRed,
                    kBlue,       kCyan,     kYellow, kOlive,    kGreen,     kLightGreen,
                    kDarkOrange, kAmber18,  kPeach,  kDeepPink, kLightPink, kMagenta};
    }
}

std::string PointNumberText(double value) {
    char text[32];
    // Points equal to 15 significant digits give the same key and so count as the same place.
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

std::string PointKey(double x, double y) {
    return PointNumberText(x) + "," + PointNumberText(y);
}

void PlaceMapPoint(double& x, double& y, const std::vector<std::string>& PlacedPoints, bool patternView) {
    const double d = patternView ? 0.2 : 0.1;
    // Each step moves the point one offset further. A third runner at (5, 5) without pattern view
    // finds (5, 5) and (5.1, 4.9) taken and stops at (5.2, 4.8).
    while (std::find(PlacedPoints.begin(), PlacedPoints.end(), PointKey(x, y)) != PlacedPoints.end()) {
        x += d;
        y -= d;
    }
}

std::string MapPointLabel(const TBachu& runner, int k, bool patternView) {
    if (!patternView) return {};
    return CircledNumber(k + 1) + runner.RunningStyle + "・" + Cp932Left(runner.DistanceChange, 2);
}

std::vector<MapEntry> BuildMap(const std::vector<TBachu>& runners, bool patternView) {
    const int n = static_cast<int>(runners.size());
    const std::vector<Rgb> palette = MapPalette(n);
    std::vector<std::string> PlacedPoints;
    std::vector<MapEntry> entries;
    // Runners past the 18th get no entry; the palette always has an entry for each k reached here.
    for (int k = 0; k < n && k < kMapLegendLines; ++k) {
        const TBachu& runner = runners[static_cast<std::size_t>(k)];
        MapEntry entry;
        entry.horse = k + 1;
        entry.colour = palette[static_cast<std::size_t>(k)];
        entry.legend = PadLeft(std::to_string(k + 1), 2) + " " + runner.HorseName;
        double x = runner.ReturnPoint;
        double y = runner.WinPoint;
        // A runner with both points 0 keeps its legend line but gets no marker or label.
        if (x != 0 || y != 0) {
            PlaceMapPoint(x, y, PlacedPoints, patternView);
            entry.placed = true;
            entry.x = x;
            entry.y = y;
            entry.label = MapPointLabel(runner, k, patternView);
            // The moved position is recorded so later runners step away from it, not from the
            // original spot.
            PlacedPoints.push_back(PointKey(x, y));
            // Points beyond the axes are held at the edge, an arrow saying which way they lie: the
            // fixed axes keep the type regions where users know them.
            entry.beyondX = x < 0 ? -1 : x > kMapAxisMax ? 1 : 0;
            entry.beyondY = y < 0 ? -1 : y > kMapAxisMax ? 1 : 0;
            // x of 12.3 gives beyondX 1 and shownX 10.58, the top of the 0.42 … 10.58 range.
            entry.shownX = std::clamp(x, kMapEdgeMargin, kMapAxisMax - kMapEdgeMargin);
            entry.shownY = std::clamp(y, kMapEdgeMargin, kMapAxisMax - kMapEdgeMargin);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<std::size_t> MapDrawingOrder(const std::vector<MapEntry>& entries) {
    std::vector<std::size_t> order;
    for (std::size_t k = 0; k < entries.size(); ++k)
        if (entries[k].placed) order.push_back(k);
    // Sorting by the placed x keeps horse-number order among equal x, since stable_sort preserves
    // the collected order.
    std::stable_sort(order.begin(), order.end(),
                     [&entries](std::size_t a, std::size_t b) { return entries[a].x < entries[b].x; });
    return order;
}

namespace {

double Covered(const MapBox& a, const MapBox& b) {
    // Width and height of the intersection; boxes that only touch or lie apart give 0.
    const double w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
    const double h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
    return w > 0 && h > 0 ? w * h : 0;
}

MapBox MarkerBox(const MapEntry& entry) {
    return {entry.shownX - kMapMarkerHalf, entry.shownY - kMapMarkerHalf, entry.shownX + kMapMarkerHalf,
            entry.shownY + kMapMarkerHalf};
}

}  // namespace

std::vector<MapBox> PlaceMapLabels(const std::vector<MapEntry>& entries,
                                   const std::vector<std::pair<double, double>>& sizes) {
    // Every marker, the entry's own included, is in the list, so a label never lands on its own
    // marker if room exists.
    std::vector<MapBox> taken;  // markers, then the labels placed so far
    for (const MapEntry& entry : entries)
        if (entry.placed) taken.push_back(MarkerBox(entry));
    std::vector<MapBox> labels(entries.size());
    // Directions from the marker's centre: right, left, up, down, then the corners.
    constexpr std::pair<int, int> kDirections[] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                                   {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    const double gap = 0.05;
    // Entries past the end of `sizes` keep the default all-zero box.
    for (std::size_t k = 0; k < entries.size() && k < sizes.size(); ++k) {
        const MapEntry& entry = entries[k];
        const auto [w, h] = sizes[k];
        if (!entry.placed || w <= 0 || h <= 0) continue;
        MapBox best;
        double bestCover = -1;
        for (int distance = 1; distance <= 3 && bestCover != 0; ++distance) {
            // Each ring moves out by the label height, at least 0.3. With h = 0.4, ring 2 reaches
            // 0.16 + 0.05 + 0.4 = 0.61 from the centre.
            const double reach = kMapMarkerHalf + gap + (distance - 1) * std::max(h, 0.3);
            for (const auto& [dx, dy] : kDirections) {
                // The box's near side stands `reach` from the marker's centre in each moved direction.
                const double cx = entry.shownX + dx * (reach + w / 2);
                const double cy = entry.shownY + dy * (reach + h / 2);
                MapBox box{cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
                // A candidate that leaves the chart is never chosen, even if it covers nothing.
                if (box.x0 < 0 || box.y0 < 0 || box.x1 > kMapAxisMax || box.y1 > kMapAxisMax) continue;
                double cover = 0;
                for (const MapBox& other : taken)
                    cover += Covered(box, other);
                // Strict < keeps the earliest of equally covered candidates, so right is preferred
                // over left, and so on.
                if (bestCover < 0 || cover < bestCover) {
                    best = box;
                    bestCover = cover;
                }
                // A free place ends the search; the outer loop sees bestCover 0 and stops too.
                if (cover == 0) break;
            }
        }
        // bestCover stays -1 only when every one of the 24 candidates left the chart.
        if (bestCover < 0) {
            // Wider than any room on the chart: centred on the marker, held within the chart.
            const double x0 = std::clamp(entry.shownX - w / 2, 0.0, std::max(0.0, kMapAxisMax - w));
            const double y0 = std::clamp(entry.shownY - h / 2, 0.0, std::max(0.0, kMapAxisMax - h));
            best = {x0, y0, x0 + w, y0 + h};
        }
        labels[k] = best;
        // Later labels count this box as covered ground.
        taken.push_back(best);
    }
    return labels;
}

Rgb MapNumberColour(Rgb marker) {
    const unsigned r = (marker >> 16) & 0xFF, g = (marker >> 8) & 0xFF, b = marker & 0xFF;
    // Perceived lightness (ITU-R BT.601 weights), in thousandths.
    return r * 299 + g * 587 + b * 114 >= 140000 ? 0x000000 : 0xFFFFFF;
}

}  // namespace lunavel
