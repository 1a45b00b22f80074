#include "core/settings/placement.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace lunavel {
namespace {

TEST(CentredOn, CountsTheAreasOffset) {
    EXPECT_EQ(CentredOn({0, 0, 1024, 768}, 690, 700), (ScreenRect{167, 34, 690, 700}));
    EXPECT_EQ(CentredOn({1920, 40, 1280, 984}, 560, 520), (ScreenRect{2280, 272, 560, 520}));
    // Larger than the area: the corner lies before it (FitOnScreens brings it back).
    EXPECT_EQ(CentredOn({0, 0, 700, 525}, 937, 700), (ScreenRect{-118, -88, 937, 700}));
}

TEST(FitOnScreens, KeepsTheWholeWindowOnAScreen) {
    const ScreenRect primary{0, 0, 1400, 1050};
    const ScreenRect right{1400, 200, 1024, 768};   // a second screen, lower down
    const ScreenRect scaled{0, 0, 700, 501};        // 1400×1050 at scale 2, less a 24-pixel panel
    const ScreenRect offset{-1280, 30, 1280, 994};  // left of the primary, below a top panel
    struct Case {
        const char* name;
        ScreenRect window;
        std::vector<ScreenRect> areas;
        ScreenRect expected;
    };
    const Case cases[] = {
        {"on screen: unchanged", {100, 100, 690, 700}, {primary}, {100, 100, 690, 700}},
        {"above every screen", {100, -400, 690, 700}, {primary, right}, {100, 0, 690, 700}},
        {"right of every screen", {5000, 100, 690, 700}, {primary, right}, {710, 100, 690, 700}},
        {"off every screen: first area", {-9000, -9000, 690, 700}, {primary, right}, {0, 0, 690, 700}},
        {"mostly on the second screen", {1500, 900, 600, 400}, {primary, right}, {1500, 568, 600, 400}},
        {"taller and wider than the screen", {-118, -88, 937, 741}, {scaled}, {0, 0, 700, 501}},
        {"taller only", {50, 10, 600, 1200}, {primary}, {50, 0, 600, 1050}},
        {"screen with an offset", {-1300, 0, 690, 700}, {offset, primary}, {-1280, 30, 690, 700}},
        {"hanging off the bottom", {100, 900, 690, 700}, {primary}, {100, 350, 690, 700}},
        {"no screens: unchanged", {-50, -50, 10, 10}, {}, {-50, -50, 10, 10}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitOnScreens(c.window, c.areas), c.expected) << c.name;
}

// Stored places and sizes are whatever the settings file holds: the extremes of int must neither
// overflow (the sanitizer build catches that) nor leave the window off the screen.
TEST(FitOnScreens, TakesExtremePlacesAndSizes) {
    const ScreenRect primary{0, 0, 1400, 1050};
    const ScreenRect right{1400, 200, 1024, 768};
    struct Case {
        const char* name;
        ScreenRect window;
        ScreenRect expected;
    };
    const Case cases[] = {
        {"INT_MAX corner", {INT_MAX, INT_MAX, 690, 700}, {710, 350, 690, 700}},
        {"INT_MIN corner", {INT_MIN, INT_MIN, 690, 700}, {0, 0, 690, 700}},
        {"INT_MAX size", {0, 0, INT_MAX, INT_MAX}, {0, 0, 1400, 1050}},
        {"INT_MAX corner and size", {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, {0, 0, 1400, 1050}},
        {"INT_MIN corner, INT_MAX size", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {0, 0, 1400, 1050}},
        {"INT_MAX left: off every screen, the first one", {INT_MAX, 300, 600, 400}, {800, 300, 600, 400}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitOnScreens(c.window, {primary, right}), c.expected) << c.name;
    // A corner beyond int's range is held at its end.
    EXPECT_EQ(CentredOn({INT_MIN, 0, 0, 0}, INT_MAX, 0), (ScreenRect{INT_MIN, 0, INT_MAX, 0}));
}

// The screens a user tried, as their available areas in the program's (logical) pixels, and the
// frames window managers put around a window.
const ScreenRect kLaptop{0, 0, 1366, 740};        // 1366×768 less a 28-pixel panel
const ScreenRect kDesktop{0, 0, 1600, 1000};      // 1600×1000 without a panel
const ScreenRect kScaled{0, 0, 1280, 784};        // 2560×1600 at scale 2, less a 16-pixel panel
const FrameMargins kTitleBar{1, 23, 1, 4};        // a title bar and thin borders
const FrameMargins kScaledTitleBar{1, 12, 1, 2};  // the same frame at scale 2
const FrameMargins kThickFrame{8, 31, 8, 8};

// The frame around a client area.
ScreenRect FrameOf(const ScreenRect& client, const FrameMargins& m) {
    return {client.left - m.left, client.top - m.top, client.width + m.left + m.right,
            client.height + m.top + m.bottom};
}

bool Inside(const ScreenRect& inner, const ScreenRect& area) {
    return inner.left >= area.left && inner.top >= area.top && inner.Right() <= area.Right() &&
           inner.Bottom() <= area.Bottom();
}

TEST(FitFrameOnScreens, KeepsTheTitleBarOnTheScreen) {
    struct Case {
        const char* name;
        ScreenRect client;
        ScreenRect area;
        FrameMargins frame;
        ScreenRect expected;  // the client area
    };
    const Case cases[] = {
        // The client at the area's top: the title bar would sit above the screen.
        {"laptop, client at the top", {100, 0, 690, 700}, kLaptop, kTitleBar, {100, 23, 690, 700}},
        {"laptop, thick frame", {100, 0, 690, 700}, kLaptop, kThickFrame, {100, 31, 690, 700}},
        {"desktop, on screen: unchanged", {300, 100, 690, 700}, kDesktop, kTitleBar, {300, 100, 690, 700}},
        {"desktop, off the right", {1200, 100, 690, 700}, kDesktop, kTitleBar, {909, 100, 690, 700}},
        {"scaled, above the screen", {50, -40, 690, 700}, kScaled, kScaledTitleBar, {50, 12, 690, 700}},
        {"scaled, taller than the screen", {0, 0, 1170, 1000}, kScaled, kScaledTitleBar, {1, 12, 1170, 770}},
        {"no frame", {100, -5, 690, 700}, kLaptop, {}, {100, 0, 690, 700}},
        // A stored place may be any int: the margins must not carry it past int's range.
        {"INT_MAX client corner", {INT_MAX, INT_MAX, 690, 700}, kDesktop, kThickFrame, {902, 292, 690, 700}},
        {"INT_MIN client corner", {INT_MIN, INT_MIN, 690, 700}, kDesktop, kThickFrame, {8, 31, 690, 700}},
        {"INT_MAX client size", {0, 0, INT_MAX, INT_MAX}, kDesktop, kThickFrame, {8, 31, 1584, 961}},
    };
    for (const Case& c : cases) {
        const ScreenRect fitted = FitFrameOnScreens(c.client, c.frame, {c.area});
        EXPECT_EQ(fitted, c.expected) << c.name;
        EXPECT_TRUE(Inside(FrameOf(fitted, c.frame), c.area)) << c.name;
    }
}

// The window opened at a stored corner of its frame: the corner is never grown by the margins, so
// the extremes of int neither overflow (the sanitizer build catches that) nor leave it off screen.
TEST(FitCornerOnScreens, PlacesTheFrameByItsStoredCorner) {
    struct Case {
        const char* name;
        ScreenRect placed;  // the frame's corner, the client's size
        FrameMargins frame;
        ScreenRect expected;  // the same after fitting
    };
    const Case cases[] = {
        {"on screen: unchanged", {100, 100, 690, 700}, kThickFrame, {100, 100, 690, 700}},
        {"title bar above the screen", {100, -20, 690, 700}, kTitleBar, {100, 0, 690, 700}},
        {"INT_MAX corner", {INT_MAX, INT_MAX, 690, 700}, kThickFrame, {894, 261, 690, 700}},
        {"INT_MIN corner", {INT_MIN, INT_MIN, 690, 700}, kThickFrame, {0, 0, 690, 700}},
        {"INT_MAX left, INT_MIN top", {INT_MAX, INT_MIN, 690, 700}, kThickFrame, {894, 0, 690, 700}},
        {"INT_MAX corner and size", {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, kThickFrame, {0, 0, 1584, 961}},
        {"INT_MIN corner, no frame", {INT_MIN, INT_MIN, 690, 700}, {}, {0, 0, 690, 700}},
    };
    for (const Case& c : cases) {
        const ScreenRect fitted = FitCornerOnScreens(c.placed, c.frame, {kDesktop});
        EXPECT_EQ(fitted, c.expected) << c.name;
        const ScreenRect outer{fitted.left, fitted.top, fitted.width + c.frame.left + c.frame.right,
                               fitted.height + c.frame.top + c.frame.bottom};
        EXPECT_TRUE(Inside(outer, kDesktop)) << c.name;
    }
    // No screens: unchanged, whatever the corner.
    EXPECT_EQ(FitCornerOnScreens({INT_MAX, INT_MIN, 7, 8}, kThickFrame, {}),
              (ScreenRect{INT_MAX, INT_MIN, 7, 8}));
}

TEST(FitToNewSize, KeepsTheTopAndTheFrameOnTheScreen) {
    struct Case {
        const char* name;
        ScreenRect client;
        int width;
        int height;
        ScreenRect area;
        FrameMargins frame;
        ScreenRect expected;
    };
    const int least = 200;
    const Case cases[] = {
        {"grows downwards, room enough",
         {100, 60, 690, 400},
         937,
         600,
         kDesktop,
         kTitleBar,
         {100, 60, 937, 600}},
        // A full field on the laptop: the top stays, the height stops at the screen's foot.
        {"laptop, full field", {100, 60, 690, 400}, 937, 900, kLaptop, kTitleBar, {100, 60, 937, 676}},
        {"scaled, full field", {10, 30, 690, 400}, 937, 900, kScaled, kScaledTitleBar, {10, 30, 937, 752}},
        // Too little room below the top: the frame moves up only as far as the least height needs.
        {"near the foot", {100, 600, 690, 100}, 690, 900, kLaptop, kTitleBar, {100, 536, 690, 200}},
        {"wider than the room to the right",
         {900, 60, 690, 400},
         937,
         400,
         kLaptop,
         kTitleBar,
         {428, 60, 937, 400}},
        // A frame that lay above the screen comes down onto it.
        {"top above the screen", {100, 0, 690, 400}, 690, 400, kLaptop, kTitleBar, {100, 23, 690, 400}},
        {"shrinks: unchanged top",
         {100, 300, 690, 400},
         690,
         200,
         kLaptop,
         kThickFrame,
         {100, 300, 690, 200}},
    };
    for (const Case& c : cases) {
        const ScreenRect fitted = FitToNewSize(c.client, c.width, c.height, least, c.frame, {c.area});
        EXPECT_EQ(fitted, c.expected) << c.name;
        EXPECT_TRUE(Inside(FrameOf(fitted, c.frame), c.area)) << c.name;
    }
    // No screens: the new size where the window is.
    EXPECT_EQ(FitToNewSize({5, 6, 7, 8}, 70, 80, least, kTitleBar, {}), (ScreenRect{5, 6, 70, 80}));
}

TEST(CornerToStore, NeverAboveOrOffTheScreen) {
    // A frame that lay above the screen (its Top negative) is stored on it.
    EXPECT_EQ(CornerToStore({100, -23, 692, 727}, {kLaptop}), (ScreenRect{100, 0, 692, 727}));
    EXPECT_EQ(CornerToStore({-3000, 50, 692, 727}, {kDesktop}), (ScreenRect{0, 50, 692, 727}));
    EXPECT_EQ(CornerToStore({300, 100, 692, 727}, {kDesktop}), (ScreenRect{300, 100, 692, 727}));
}

}  // namespace
}  // namespace lunavel
