#include "core/views/map.h"

#include <algorithm>
#include <cstdio>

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
    if (n <= 3) return std::vector<Rgb>(static_cast<std::size_t>(std::max(n, 8)), kBlack);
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
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

std::string PointKey(double x, double y) {
    return PointNumberText(x) + "," + PointNumberText(y);
}

void PlaceMapPoint(double& x, double& y, const std::vector<std::string>& PlacedPoints, bool patternView) {
    const double d = patternView ? 0.2 : 0.1;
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
    for (int k = 0; k < n && k < kMapLegendLines; ++k) {
        const TBachu& runner = runners[static_cast<std::size_t>(k)];
        MapEntry entry;
        entry.horse = k + 1;
        entry.colour = palette[static_cast<std::size_t>(k)];
        entry.legend = PadLeft(std::to_string(k + 1), 2) + " " + runner.HorseName;
        double x = runner.ReturnPoint;
        double y = runner.WinPoint;
        if (x != 0 || y != 0) {
            PlaceMapPoint(x, y, PlacedPoints, patternView);
            entry.placed = true;
            entry.x = x;
            entry.y = y;
            entry.label = MapPointLabel(runner, k, patternView);
            PlacedPoints.push_back(PointKey(x, y));
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace lunavel
