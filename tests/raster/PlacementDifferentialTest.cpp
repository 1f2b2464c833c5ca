// The two stages against the specified search alone, on captures cut from the
// web-like generated map (flat fills, thin lines, labels, a graticule) inside
// the map and across each of its edges and corners: the stages together never
// place a capture at a wrong offset, keep every right placement of the search
// and place more captures than it does.

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RasterTestSupport.h"
#include "raster/CommonZone.h"
#include "raster/Placement.h"

namespace {

enum class Where
{
    Inside,
    LeftEdge,
    RightEdge,
    TopEdge,
    BottomEdge,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
    Count
};

const char* WhereName(Where where)
{
    static const char* const kNames[] = {"inside",    "left edge",   "right edge",
                                         "top edge",  "bottom edge", "top left",
                                         "top right", "bottom left", "bottom right"};
    return kNames[static_cast<int>(where)];
}

struct Tally
{
    int cases = 0;
    int firstRight = 0;
    int firstWrong = 0;
    int bothRight = 0;
    int bothWrong = 0;
    int bySecondStage = 0;
};

int Uniform(std::mt19937& random, int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(random);
}

// The capture's left (or top) edge in source coordinates for a capture of
// size `side` inside [origin, origin + extent), or across its low or high end
// with at least `overlap` pixels on each side of the edge, always inside the
// source [0, sourceExtent).
int Place1D(std::mt19937& random, int origin, int extent, int sourceExtent, int side, int which,
            int overlap)
{
    switch (which) {
    case 0:
        return Uniform(random, origin, origin + extent - side);
    case 1:
        return Uniform(random, std::max(0, origin - side + overlap), origin - overlap);
    default:
        return Uniform(random, origin + extent - side + overlap,
                       std::min(sourceExtent - side, origin + extent - overlap));
    }
}

TEST(PlacementDifferential, TwoStagesOnAWebLikeMap)
{
    const std::uint32_t seed = TestSeed();
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    const Picture source = RealMapPicture({1900, 1800, seed, 300});
    const int originX = 300, originY = 300, mapW = 1300, mapH = 1200;
    const Picture map = source.Cut(originX, originY, mapW, mapH);

    Tally total;
    Tally byWhere[static_cast<int>(Where::Count)];
    for (int w = 0; w < static_cast<int>(Where::Count); ++w) {
        const Where where = static_cast<Where>(w);
        // Which side of each axis: 0 inside, 1 across the low edge, 2 the high one.
        const int across[][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {0, 2},
                                 {1, 1}, {2, 1}, {1, 2}, {2, 2}};
        const int count = where == Where::Inside ? 24 : 6;
        for (int i = 0; i < count; ++i) {
            const int cw = Uniform(random, 300, 700);
            const int ch = Uniform(random, 250, 500);
            const int x = Place1D(random, originX, mapW, source.width, cw, across[w][0], 120);
            const int y = Place1D(random, originY, mapH, source.height, ch, across[w][1], 120);
            const Picture capture = source.Cut(x, y, cw, ch);
            const int trueX = x - originX, trueY = y - originY;
            SCOPED_TRACE(std::string(WhereName(where)) + " " + std::to_string(cw) + " x " +
                         std::to_string(ch) + " at " + std::to_string(trueX) + ", " +
                         std::to_string(trueY));

            int offset[2] = {};
            int first = 0;
            {
                const RasterPtr m = ToRaster(map);
                const RasterPtr c = ToRaster(capture);
                first = FindCommonZone(m.get(), c.get(), offset, nullptr, nullptr, 0);
            }
            const RasterPtr m = ToRaster(map);
            const RasterPtr c = ToRaster(capture);
            const PlacementOutcome both =
                PlaceCapture(m.get(), c.get(), false, 0, 0, 0, 0, nullptr, nullptr, 0);

            Tally& t = byWhere[w];
            ++t.cases;
            const bool firstRight = first == 1 && offset[0] == trueX && offset[1] == trueY;
            t.firstRight += firstRight ? 1 : 0;
            t.firstWrong += first == 1 && !firstRight ? 1 : 0;
            if (both.Placed()) {
                EXPECT_EQ(both.dx, trueX);
                EXPECT_EQ(both.dy, trueY);
                const bool right = both.dx == trueX && both.dy == trueY;
                t.bothRight += right ? 1 : 0;
                t.bothWrong += right ? 0 : 1;
                t.bySecondStage += both.stage == PlacementStage::SecondStage ? 1 : 0;
                if (first == 1) {
                    EXPECT_EQ(both.stage, PlacementStage::FullSearch);
                }
            }
            if (firstRight) {
                // Only the texture rule may refuse what the search found right.
                EXPECT_TRUE(both.Placed() || both.refusal == PlacementRefusal::NoTexture);
            }
        }
    }
    for (int w = 0; w < static_cast<int>(Where::Count); ++w) {
        const Tally& t = byWhere[w];
        std::printf("%-12s %2d captures: search alone %2d right %d wrong; two stages %2d right "
                    "(%d by the second) %d wrong\n",
                    WhereName(static_cast<Where>(w)), t.cases, t.firstRight, t.firstWrong,
                    t.bothRight, t.bySecondStage, t.bothWrong);
        total.cases += t.cases;
        total.firstRight += t.firstRight;
        total.firstWrong += t.firstWrong;
        total.bothRight += t.bothRight;
        total.bothWrong += t.bothWrong;
        total.bySecondStage += t.bySecondStage;
    }
    std::printf("all %d captures: search alone %.0f %% right (%d wrong), two stages %.0f %% right "
                "(%d wrong)\n",
                total.cases, 100.0 * total.firstRight / total.cases, total.firstWrong,
                100.0 * total.bothRight / total.cases, total.bothWrong);
    EXPECT_EQ(total.bothWrong, 0);
    EXPECT_GT(total.bothRight, total.firstRight);
}

} // namespace
