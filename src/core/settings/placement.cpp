/*
 * Keeps window rectangles on the screen areas there are now. Each fitting function picks one area
 * with AreaOf, moves and shrinks the outer frame on it with FitOnScreens, and converts between
 * client and frame with Grown and Shrunk. Sums are taken in 64 bits and clamped back to int, so a
 * stored place anywhere in int's range cannot overflow. FitToNewSize also keeps the frame's top
 * where it can and cuts the height to the room below.
 */
#include "core/settings/placement.h"

#include <algorithm>
#include <climits>

namespace lunavel {

namespace {

long long Overlap(const ScreenRect& a, const ScreenRect& b) {
    const long long w = std::min(a.Right(), b.Right()) - std::max(a.left, b.left);
    const long long h = std::min(a.Bottom(), b.Bottom()) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

int ClampToInt(long long value) {
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// The area a window belongs to: the one it overlaps most, the first when it overlaps none.
const ScreenRect& AreaOf(const ScreenRect& window, const std::vector<ScreenRect>& areas) {
    // Needs at least one area, which every caller checks first. Only a strictly larger overlap
    // replaces the choice, so a tie keeps the earlier area.
    const ScreenRect* area = &areas.front();
    long long best = 0;
    for (const ScreenRect& candidate : areas) {
        const long long overlap = Overlap(window, candidate);
        if (overlap > best) {
            best = overlap;
            area = &candidate;
        }
    }
    return *area;
}

ScreenRect Grown(const ScreenRect& client, const FrameMargins& frame) {
    return {ClampToInt(static_cast<long long>(client.left) - frame.left),
            ClampToInt(static_cast<long long>(client.top) - frame.top),
            ClampToInt(static_cast<long long>(client.width) + frame.left + frame.right),
            ClampToInt(static_cast<long long>(client.height) + frame.top + frame.bottom)};
}

// The width and height stop at 0 when the margins are larger than the outer size.
ScreenRect Shrunk(const ScreenRect& outer, const FrameMargins& frame) {
    return {ClampToInt(static_cast<long long>(outer.left) + frame.left),
            ClampToInt(static_cast<long long>(outer.top) + frame.top),
            ClampToInt(std::max(0LL, static_cast<long long>(outer.width) - frame.left - frame.right)),
            ClampToInt(std::max(0LL, static_cast<long long>(outer.height) - frame.top - frame.bottom))};
}

}  // namespace

// Each half is divided before the subtraction: an area at left 0 and width 1921 with a window
// width of 700 gives 960 - 350 = 610.
ScreenRect CentredOn(const ScreenRect& area, int width, int height) {
    return {ClampToInt(static_cast<long long>(area.left) + area.width / 2 - width / 2),
            ClampToInt(static_cast<long long>(area.top) + area.height / 2 - height / 2), width, height};
}

ScreenRect FitOnScreens(const ScreenRect& window, const std::vector<ScreenRect>& areas) {
    if (areas.empty()) return window;
    const ScreenRect* area = &AreaOf(window, areas);
    ScreenRect fitted = window;
    fitted.width = std::min(window.width, area->width);
    fitted.height = std::min(window.height, area->height);
    // Within the area, so back in int's range.
    fitted.left = ClampToInt(std::clamp<long long>(window.left, area->left, area->Right() - fitted.width));
    fitted.top = ClampToInt(std::clamp<long long>(window.top, area->top, area->Bottom() - fitted.height));
    return fitted;
}

ScreenRect FitFrameOnScreens(const ScreenRect& client, const FrameMargins& frame,
                             const std::vector<ScreenRect>& areas) {
    if (areas.empty()) return client;
    return Shrunk(FitOnScreens(Grown(client, frame), areas), frame);
}

ScreenRect FitCornerOnScreens(const ScreenRect& placed, const FrameMargins& frame,
                              const std::vector<ScreenRect>& areas) {
    if (areas.empty()) return placed;
    // The frame is fitted from its own corner: the client's corner (the corner plus the margins)
    // could lie past int's range.
    const ScreenRect outer{placed.left, placed.top,
                           ClampToInt(static_cast<long long>(placed.width) + frame.left + frame.right),
                           ClampToInt(static_cast<long long>(placed.height) + frame.top + frame.bottom)};
    const ScreenRect fitted = FitOnScreens(outer, areas);
    const ScreenRect client = Shrunk(fitted, frame);
    // The corner is the fitted frame's own corner, never moved by the margins; only the size comes
    // from Shrunk.
    return {fitted.left, fitted.top, client.width, client.height};
}

ScreenRect FitToNewSize(const ScreenRect& client, int width, int height, int minHeight,
                        const FrameMargins& frame, const std::vector<ScreenRect>& areas) {
    const ScreenRect resized{client.left, client.top, width, height};
    if (areas.empty()) return resized;
    const ScreenRect& area = AreaOf(Grown(client, frame), areas);
    ScreenRect outer = Grown(resized, frame);
    // The top stays unless it lies off the area; the height is cut to the room below it.
    const long long top = std::clamp<long long>(outer.top, area.top, area.Bottom() - 1);
    // least is the smallest of the minimum client height plus the vertical margins, the new outer
    // height and the area's height. Example: area top 0, height 1000, top 900 and least 300 leave
    // a room of 100, so the top moves up to 700.
    const long long least = std::min<long long>(
        std::min<long long>(static_cast<long long>(minHeight) + frame.top + frame.bottom, outer.height),
        area.height);
    const long long room = area.Bottom() - top;
    outer.top = ClampToInt(room >= least ? top : area.Bottom() - least);
    outer.height = ClampToInt(std::min<long long>(outer.height, area.Bottom() - outer.top));
    // Fitting on this one area settles the left and whatever the height cut left over.
    return Shrunk(FitOnScreens(outer, {area}), frame);
}

// The stored corner is the fitted frame's, so a frame above or beside the screens is stored at the
// nearest place on an area.
ScreenRect CornerToStore(const ScreenRect& frameRect, const std::vector<ScreenRect>& areas) {
    return FitOnScreens(frameRect, areas);
}

}  // namespace lunavel
