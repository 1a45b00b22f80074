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

}  // namespace
}  // namespace lunavel
