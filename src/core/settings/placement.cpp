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

}  // namespace

ScreenRect CentredOn(const ScreenRect& area, int width, int height) {
    return {ClampToInt(static_cast<long long>(area.left) + area.width / 2 - width / 2),
            ClampToInt(static_cast<long long>(area.top) + area.height / 2 - height / 2), width, height};
}

ScreenRect FitOnScreens(const ScreenRect& window, const std::vector<ScreenRect>& areas) {
    if (areas.empty()) return window;
    const ScreenRect* area = &areas.front();
    long long best = 0;
    for (const ScreenRect& candidate : areas) {
        const long long overlap = Overlap(window, candidate);
        if (overlap > best) {
            best = overlap;
            area = &candidate;
        }
    }
    ScreenRect fitted = window;
    fitted.width = std::min(window.width, area->width);
    fitted.height = std::min(window.height, area->height);
    // Within the area, so back in int's range.
    fitted.left = ClampToInt(std::clamp<long long>(window.left, area->left, area->Right() - fitted.width));
    fitted.top = ClampToInt(std::clamp<long long>(window.top, area->top, area->Bottom() - fitted.height));
    return fitted;
}

}  // namespace lunavel
