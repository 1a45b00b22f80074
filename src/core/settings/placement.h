#pragma once

#include <vector>

// Where a window opens: the centred default and the clamping that keeps a stored or default place
// reachable on the screens there are now.
namespace lunavel {

// A rectangle in screen coordinates (the desktop's, so a screen may start at any offset).
struct ScreenRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    // One past the last column and row, in 64 bits: a stored place may be any int.
    long long Right() const { return static_cast<long long>(left) + width; }
    long long Bottom() const { return static_cast<long long>(top) + height; }
    bool operator==(const ScreenRect&) const = default;
};

// The top-left corner of a window of the given outer size centred on the area (its offset counted).
// The size may exceed the area: the corner then lies before the area's start (held within int).
ScreenRect CentredOn(const ScreenRect& area, int width, int height);

// The window's outer rectangle moved, and shrunk where it is larger, so that all of it lies on one of
// the available areas: the area it overlaps most, or the first area (the primary screen's) when it
// overlaps none. So the title bar and the toolbar are always within reach. No areas: unchanged.
ScreenRect FitOnScreens(const ScreenRect& window, const std::vector<ScreenRect>& areas);

}  // namespace lunavel
