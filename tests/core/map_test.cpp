/*
 * Checks the scatter map that BuildMap makes from each runner's win and return points. It covers
 * the frame palette, how equal points are fanned out, which runners get a point, a label and a
 * legend line, how points beyond the axes are held at the edge, the order points are drawn in,
 * where labels go, and which number colour reads on a marker. Runner makes a TBachu with only the
 * fields the map reads. BuildMap's entries then feed MapDrawingOrder and PlaceMapLabels, so those
 * tests go through BuildMap too.
 */
#include "core/views/map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace lunavel {
namespace {

// The style and distance change are what the label is built from when the pattern is on. Every
// runner gets the same name, so the legend tests tell runners apart by horse number.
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

    // With a full field of 18, all 18 colours are fixed, in horse-number order.
    const std::vector<Rgb> full = MapPalette(18);
    const std::vector<Rgb> expected{0xFFFFFF, 0xDDDDDD, 0x000000, 0x666666, 0xFF3300, 0xBB0000,
                                    0x0000FF, 0x00FFFF, 0xFFFF00, 0xCCCC00, 0x008000, 0x99FF66,
                                    0xFF6600, 0xFFAA00, 0xFFCC99, 0xFF33FF, 0xFFCCFF, 0xDD00DD};
    EXPECT_EQ(full, expected);

    struct Case {
        int n;
        std::size_t size;
    };
    // Up to 8 runners the palette still has 8 entries; from 9 to 18 it has one per runner; above
    // 18 it stops at 18, so a 24-runner field gets only 18 colours.
    for (const Case c : {Case{0, 8}, Case{3, 8}, Case{5, 8}, Case{9, 9}, Case{17, 17}, Case{24, 18}})
        EXPECT_EQ(MapPalette(c.n).size(), c.size) << c.n;
    for (const Rgb colour : MapPalette(3))
        EXPECT_EQ(colour, 0x000000u);
    // 17 is 16 and one more.
    std::vector<Rgb> sixteen = MapPalette(16);
    // So 17 entries are not the first 17 of the 18-runner list: they are the 16-runner list with
    // the 18-runner list's last colour added.
    sixteen.push_back(0xDD00DD);
    EXPECT_EQ(MapPalette(17), sixteen);
}

TEST(PlaceMapPoint, EqualPointsFanOutByHorseNumber) {
    struct Case {
        bool pattern;
        std::vector<std::string> xs, ys;
    };
    // Three runners at the same point: the first stays at (6, 6), and each later horse moves one
    // more step in +x and −y, 0.1 without the pattern and 0.2 with it.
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
    // Taken places are PointKey texts of the form "x,y". With the first two steps taken, the point
    // lands on the third, the same place the third equal runner reached above.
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
    // The legend pads the horse number to two places, then adds a space and the name.
    EXPECT_EQ(off[1].legend, " 2 テンノウマ");
    EXPECT_TRUE(off[2].placed);  // one point is enough
    EXPECT_EQ(off[2].label, "");
    EXPECT_EQ(off[0].colour, 0x000000u);  // three runners: all black

    const std::vector<MapEntry> on = BuildMap(runners, true);
    // With the pattern on, a label is the circled horse number, the style, and the first character
    // of the distance change.
    EXPECT_EQ(on[0].label, "①逃げ・短");
    EXPECT_EQ(on[2].label, "③差し・別");
    EXPECT_EQ(on[1].label, "");

    // The legend and the palette end at 18: later runners are left out.
    const std::vector<TBachu> field(20, Runner(1, 1));
    // Twenty runners at (1, 1) give only 18 entries, and the 18th takes the palette's last colour.
    const std::vector<MapEntry> full = BuildMap(field, false);
    ASSERT_EQ(full.size(), 18u);
    EXPECT_EQ(full.back().legend, "18 ウマ");
    EXPECT_EQ(full.back().colour, 0xDD00DDu);
}

TEST(BuildMap, PointsBeyondTheAxesHeldAtTheEdgeWithTheirWay) {
    struct Case {
        double win, ret;
        double shownX, shownY;
        int beyondX, beyondY;
    };
    // A held point sits a margin inside each end of its axis, so that its marker is drawn whole;
    // low and high are those two places.
    const double low = kMapEdgeMargin, high = kMapAxisMax - kMapEdgeMargin;
    const Case cases[] = {
        {6.0, 5.0, 5.0, 6.0, 0, 0},
        {14.5, 5.0, 5.0, high, 0, 1},  // win points above 11
        {5.0, -2.0, low, 5.0, -1, 0},  // negative return points
        {-1.0, 30.0, high, low, 1, -1},
        {11.0, 0.1, low, high, 0, 0},  // on the axes' ends: inside, the marker still whole
    };
    for (const Case& c : cases) {
        // x is the return point and y the win point, so the first case, win 6 and return 5, shows
        // at (5, 6).
        const std::vector<MapEntry> map = BuildMap({Runner(c.win, c.ret)}, false);
        ASSERT_TRUE(map[0].placed);
        EXPECT_DOUBLE_EQ(map[0].x, c.ret);  // the true value is kept
        EXPECT_DOUBLE_EQ(map[0].shownX, c.shownX) << c.win << "," << c.ret;
        EXPECT_DOUBLE_EQ(map[0].shownY, c.shownY) << c.win << "," << c.ret;
        // The beyond values are -1 past the low end, 1 past the high end, and 0 inside the axis.
        EXPECT_EQ(map[0].beyondX, c.beyondX) << c.win << "," << c.ret;
        EXPECT_EQ(map[0].beyondY, c.beyondY) << c.win << "," << c.ret;
    }
}

TEST(MapDrawingOrder, SmallerXFirstLargerXOnTop) {
    // Sorted by return point: horse 3 at 2.5, horse 5 at 4, then horses 1 and 4 at 8. The indexes
    // in the result are 0-based.
    const std::vector<TBachu> runners{Runner(5, 8.0), Runner(0, 0), Runner(5, 2.5), Runner(6, 8.0),
                                      Runner(5, 4.0)};
    // Horse 2 has no point; horses 1 and 4 share x 8: horse-number order.
    EXPECT_EQ(MapDrawingOrder(BuildMap(runners, false)), (std::vector<std::size_t>{2, 4, 0, 3}));
}

TEST(PlaceMapLabels, LabelsCoverNoOtherLabelNorMarkerAndStayOnTheChart) {
    // A crowd: twelve points close together around (6, 6), plus points at the chart's corners.
    std::vector<TBachu> runners;
    for (int k = 0; k < 12; ++k)
        runners.push_back(Runner(6.0 + 0.15 * (k % 4), 6.0 + 0.2 * (k / 4)));
    runners.push_back(Runner(0.5, 0.5));
    runners.push_back(Runner(10.9, 10.9));
    runners.push_back(Runner(0, 0));  // no point: no label
    const std::vector<MapEntry> map = BuildMap(runners, true);
    const std::vector<std::pair<double, double>> sizes(map.size(), {1.3, 0.35});
    const std::vector<MapBox> labels = PlaceMapLabels(map, sizes);
    ASSERT_EQ(labels.size(), map.size());
    EXPECT_EQ(labels.back(), MapBox{});
    const auto overlaps = [](const MapBox& a, const MapBox& b) {
        // Both tests are strict, so boxes that only touch do not count as overlapping.
        return std::min(a.x1, b.x1) > std::max(a.x0, b.x0) && std::min(a.y1, b.y1) > std::max(a.y0, b.y0);
    };
    for (std::size_t a = 0; a + 1 < map.size(); ++a) {
        const MapBox& label = labels[a];
        EXPECT_NEAR(label.x1 - label.x0, 1.3, 1e-9) << a;
        EXPECT_GE(label.x0, 0.0) << a;
        EXPECT_GE(label.y0, 0.0) << a;
        EXPECT_LE(label.x1, kMapAxisMax) << a;
        EXPECT_LE(label.y1, kMapAxisMax) << a;
        for (std::size_t b = 0; b + 1 < map.size(); ++b) {
            if (b != a) {
                EXPECT_FALSE(overlaps(label, labels[b])) << a << " covers the label of " << b;
            }
            // A marker is a square of side 2 × kMapMarkerHalf around the shown place. Because b
            // runs over every runner, this checks that a label covers neither its own marker nor
            // any other.
            const MapBox marker{map[b].shownX - kMapMarkerHalf, map[b].shownY - kMapMarkerHalf,
                                map[b].shownX + kMapMarkerHalf, map[b].shownY + kMapMarkerHalf};
            EXPECT_FALSE(overlaps(label, marker)) << a << " covers the marker of " << b;
        }
    }
}

TEST(MapNumberColour, ReadableOnEveryFrameColour) {
    struct Case {
        Rgb marker, number;
    };
    for (const Case c : {Case{0xFFFFFF, 0x000000}, Case{0x000000, 0xFFFFFF}, Case{0xFF0000, 0xFFFFFF},
                         Case{0x0000FF, 0xFFFFFF}, Case{0xFFFF00, 0x000000}, Case{0x008000, 0xFFFFFF},
                         Case{0xFF9900, 0x000000}, Case{0xFFCCFF, 0x000000}, Case{0x666666, 0xFFFFFF}})
        EXPECT_EQ(MapNumberColour(c.marker), c.number) << std::hex << c.marker;
}

}  // namespace
}  // namespace lunavel
