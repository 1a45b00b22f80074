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

// What the window manager adds around a window's client area (title bar, borders), in pixels.
struct FrameMargins {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The top-left corner of a window of the given outer size centred on the area (its offset counted).
// The size may exceed the area: the corner then lies before the area's start (held within int).
ScreenRect CentredOn(const ScreenRect& area, int width, int height);

// The window's outer rectangle moved, and shrunk where it is larger, so that all of it lies on one of
// the available areas: the area it overlaps most, or the first area (the primary screen's) when it
// overlaps none. So the title bar and the toolbar are always within reach. No areas: unchanged.
ScreenRect FitOnScreens(const ScreenRect& window, const std::vector<ScreenRect>& areas);

// The client area of a window moved, and shrunk where needed, so that its whole frame (the client
// grown by `frame`) lies on one of the areas, as FitOnScreens places an outer rectangle: the title
// bar and its buttons stay on the screen. No areas: unchanged.
ScreenRect FitFrameOnScreens(const ScreenRect& client, const FrameMargins& frame,
                             const std::vector<ScreenRect>& areas);

// A window placed by its frame's top-left corner (`placed`'s left and top, as a stored place gives
// it) with a client area of `placed`'s width and height: the frame's corner and the client's size
// after the frame is fitted as FitFrameOnScreens fits it. A corner anywhere in int's range (INT_MAX
// included) is taken as it stands: the margins are never added to it. No areas: unchanged.
ScreenRect FitCornerOnScreens(const ScreenRect& placed, const FrameMargins& frame,
                              const std::vector<ScreenRect>& areas);

// The client area after the window is fitted to a new client size (width × height): its frame's top
// stays where it is and the height is cut to the room below it, but never under `minHeight` (the
// frame then moves up just far enough); the left moves only as far as the width needs. The frame
// always ends wholly on the area it overlapped most. No areas: the new size at the same place.
ScreenRect FitToNewSize(const ScreenRect& client, int width, int height, int minHeight,
                        const FrameMargins& frame, const std::vector<ScreenRect>& areas);

// The frame's top-left corner to store for a window whose frame is `frameRect`: that of the frame
// fitted on the areas, so a stored place (a Top above the screen included) is never off the screen.
ScreenRect CornerToStore(const ScreenRect& frameRect, const std::vector<ScreenRect>& areas);

}  // namespace lunavel
