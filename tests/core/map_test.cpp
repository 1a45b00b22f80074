#include "core/views/map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lunavel {
namespace {

TBachu Runner(double win, double ret, const char* style = "逃げ", const char* change = "短縮") {
    TBachu runner;
    runner.WinPoint = win;
    runner.ReturnPoint = ret;
    runner.RunningStyle = style;
    runner.DistanceChange = change;
    runner.HorseName = "ウマ";
    return runner;
}

TEST(MapPalette, FrameColoursWithSharedFramesShaded) {
    const std::vector<Rgb> twelve = MapPalette(12);
    ASSERT_EQ(twelve.size(), 12u);
    EXPECT_EQ(twelve[4], 0xFFFF00u);  // horses 5 and 6 share frame 5
    EXPECT_EQ(twelve[5], 0xCCCC00u);
    EXPECT_EQ(twelve[0], 0xFFFFFFu);
    EXPECT_EQ(twelve[11], 0xFFCCFFu);

    const std::vector<Rgb> full = MapPalette(18);
    const std::vector<Rgb> expected{0xFFFFFF, 0xDDDDDD, 0x000000, 0x666666, 0xFF3300, 0xBB0000,
                                    0x0000FF, 0x00FFFF, 0xFFFF00, 0xCCCC00, 0x008000, 0x99FF66,
                                    0xFF6600, 0xFFAA00, 0xFFCC99, 0xFF33FF, 0xFFCCFF, 0xDD00DD};
    EXPECT_EQ(full, expected);

    struct Case {
        int n;
        std::size_t size;
    };
    for (const Case c : {Case{0, 8}, Case{3, 8}, Case{5, 8}, Case{9, 9}, Case{17, 17}, Case{24, 18}})
        EXPECT_EQ(MapPalette(c.n).size(), c.size) << c.n;
    for (const Rgb colour : MapPalette(3))
        EXPECT_EQ(colour, 0x000000u);
    // 17 is 16 and one more.
    std::vector<Rgb> sixteen = MapPalette(16);
    sixteen.push_back(0xDD00DD);
    EXPECT_EQ(MapPalette(17), sixteen);
}

TEST(PlaceMapPoint, EqualPointsFanOutByHorseNumber) {
    struct Case {
        bool pattern;
        std::vector<std::string> xs, ys;
    };
    const Case cases[] = {
        {false, {"6", "6.1", "6.2"}, {"6", "5.9", "5.8"}},
        {true, {"6", "6.2", "6.4"}, {"6", "5.8", "5.6"}},
    };
    for (const Case& c : cases) {
        const std::vector<TBachu> runners{Runner(6.0, 6.0), Runner(6.0, 6.0), Runner(6.0, 6.0)};
        const std::vector<MapEntry> map = BuildMap(runners, c.pattern);
        ASSERT_EQ(map.size(), 3u);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(PointNumberText(map[k].x), c.xs[k]) << c.pattern << k;
            EXPECT_EQ(PointNumberText(map[k].y), c.ys[k]) << c.pattern << k;
        }
    }
    // A point moved onto another's place moves on.
    double x = 6.0, y = 6.0;
    PlaceMapPoint(x, y, {"6,6", "6.1,5.9"}, false);
    EXPECT_EQ(PointKey(x, y), "6.2,5.8");
}

TEST(BuildMap, LegendForEveryRunnerPointsOnlyWithPoints) {
    std::vector<TBachu> runners{Runner(5.5, 7.0), Runner(0, 0, "", ""), Runner(0, 3.2, "差し", "別ﾄﾗｯｸ")};
    runners[1].HorseName = "テンノウマ";
    const std::vector<MapEntry> off = BuildMap(runners, false);
    ASSERT_EQ(off.size(), 3u);
    EXPECT_TRUE(off[0].placed);
    EXPECT_FALSE(off[1].placed);  // both points 0: no point, a legend line all the same
    EXPECT_EQ(off[1].legend, " 2 テンノウマ");
    EXPECT_TRUE(off[2].placed);  // one point is enough
    EXPECT_EQ(off[2].label, "");
    EXPECT_EQ(off[0].colour, 0x000000u);  // three runners: all black

    const std::vector<MapEntry> on = BuildMap(runners, true);
    EXPECT_EQ(on[0].label, "①逃げ・短");
    EXPECT_EQ(on[2].label, "③差し・別");
    EXPECT_EQ(on[1].label, "");

    // The legend and the palette end at 18: later runners are left out.
    const std::vector<TBachu> field(20, Runner(1, 1));
    const std::vector<MapEntry> full = BuildMap(field, false);
    ASSERT_EQ(full.size(), 18u);
    EXPECT_EQ(full.back().legend, "18 ウマ");
    EXPECT_EQ(full.back().colour, 0xDD00DDu);
}

}  // namespace
}  // namespace lunavel
