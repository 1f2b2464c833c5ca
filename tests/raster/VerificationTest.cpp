// Verification of a placement over the whole overlap, and the placement that
// uses it: a wrong place is never fused, and the places the searches find
// are kept.

#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RasterTestSupport.h"
#include "raster/CommonZone.h"
#include "raster/Placement.h"
#include "raster/Verification.h"

namespace {

constexpr Bgr kSea{223, 211, 170};

PlacementCheck Verify(const Picture& map, const Picture& capture, int dx, int dy)
{
    const RasterPtr m = ToRaster(map);
    const RasterPtr c = ToBottomUpRaster(capture); // either row order is read as it is
    return VerifyPlacement(m.get(), c.get(), dx, dy);
}

TEST(Verification, ComparesTheWholeOverlap)
{
    std::mt19937 random(3);
    const Picture world = TexturedPicture(900, 700, random);
    Picture sea(900, 700, kSea);
    Picture line = sea; // one horizontal line across a flat fill
    for (int x = 0; x < 900; ++x) {
        line.At(x, 350) = Bgr{40, 40, 40};
    }
    Picture canvas = world.Cut(0, 0, 600, 500); // the map's right part not captured yet
    Paste(canvas, Picture(300, 500, kWhite), 300, 0);
    Picture oneWrongPixel = world.Cut(250, 180, 400, 300);
    oneWrongPixel.At(399, 299).r ^= 1;

    struct Case
    {
        const char* name;
        Picture map;
        Picture capture;
        int dx;
        int dy;
        PlacementCheckResult expected;
    };
    const std::vector<Case> cases = {
        {"exact", world, world.Cut(250, 180, 400, 300), 250, 180, PlacementCheckResult::Verified},
        {"one pixel across", world, world.Cut(250, 180, 400, 300), 251, 180,
         PlacementCheckResult::Differs},
        {"two pixels down", world, world.Cut(250, 180, 400, 300), 250, 182,
         PlacementCheckResult::Differs},
        {"last overlap pixel differs", world, oneWrongPixel, 250, 180,
         PlacementCheckResult::Differs},
        {"reaching past the map", world.Cut(0, 0, 500, 400), world.Cut(300, 250, 400, 300), 300,
         250, PlacementCheckResult::Verified},
        {"canvas white is not compared", canvas, world.Cut(200, 100, 400, 300), 200, 100,
         PlacementCheckResult::Verified},
        {"flat fill", sea, sea.Cut(0, 0, 400, 300), 5, 2, PlacementCheckResult::Flat},
        {"sliding along a lone line", line, line.Cut(100, 200, 400, 300), 102, 200,
         PlacementCheckResult::Flat},
        {"beside the map", world.Cut(0, 0, 300, 300), world.Cut(0, 0, 200, 200), 300, 0,
         PlacementCheckResult::NoOverlap},
        {"over canvas only", Picture(600, 500, kWhite), world.Cut(0, 0, 200, 200), 10, 10,
         PlacementCheckResult::NoOverlap},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlacementCheck check = Verify(c.map, c.capture, c.dx, c.dy);
        EXPECT_EQ(check.result, c.expected);
        if (c.expected == PlacementCheckResult::Verified) {
            EXPECT_GE(check.acrossEdges, kMinimumVerifiedEdges);
            EXPECT_GE(check.downEdges, kMinimumVerifiedEdges);
        }
    }
    EXPECT_EQ(Verify(world, world.Cut(250, 180, 400, 300), 250, 180).compared, 400 * 300);
    EXPECT_EQ(Verify(canvas, world.Cut(200, 100, 400, 300), 200, 100).compared, 100 * 300);
}

TEST(Verification, TextureThresholdCountsEdgesInBothDirections)
{
    // Vertical stripes over a flat fill: edges across only, however many.
    Picture stripes(600, 400, kSea);
    for (int x = 10; x < 600; x += 7) {
        for (int y = 0; y < 400; ++y) {
            stripes.At(x, y) = Bgr{90, 60, 30};
        }
    }
    EXPECT_EQ(Verify(stripes, stripes.Cut(0, 0, 300, 300), 0, 0).result,
              PlacementCheckResult::Flat);
    // Adding exactly the threshold's worth of edges downwards: one short
    // horizontal line of kMinimumVerifiedEdges / 2 pixels has twice as many
    // pixels unlike the pixel below (its own row and the row above it).
    Picture marked = stripes;
    for (int x = 0; x < kMinimumVerifiedEdges / 2; ++x) {
        marked.At(101 + 2 * x, 200) = Bgr{0, 0, 200};
    }
    const PlacementCheck check = Verify(marked, marked.Cut(0, 0, 300, 300), 0, 0);
    EXPECT_EQ(check.downEdges, kMinimumVerifiedEdges);
    EXPECT_EQ(check.result, PlacementCheckResult::Verified);
    Picture fewer = stripes;
    for (int x = 0; x < kMinimumVerifiedEdges / 2 - 1; ++x) {
        fewer.At(101 + 2 * x, 200) = Bgr{0, 0, 200};
    }
    EXPECT_EQ(Verify(fewer, fewer.Cut(0, 0, 300, 300), 0, 0).result, PlacementCheckResult::Flat);
}

struct Placing
{
    Picture map;
    Picture capture;
    bool lastKnown = false;
    int lastX = 0;
    int lastY = 0;
    int moveX = 0;
    int moveY = 0;
};

PlacementOutcome Place(const Placing& p)
{
    const RasterPtr map = ToRaster(p.map);
    const RasterPtr capture = ToRaster(p.capture);
    return PlaceCapture(map.get(), capture.get(), p.lastKnown, p.lastX, p.lastY, p.moveX, p.moveY,
                        nullptr, nullptr, 0);
}

// A sweep's next capture that moved `drift` pixels less than expected, over a
// strip of flat sea: the near search's exact strip test passes at the
// prediction. The row above, already in the map, holds texture where the
// capture overlaps it when above is set.
Placing DriftOverFlatStrip(int drift, bool horizontal, bool above)
{
    std::mt19937 random(11);
    Picture world = TexturedPicture(1600, 1300, random);
    // Sea wide enough for the predicted strip and the true one.
    if (horizontal) {
        Paste(world, Picture(420, 1300, kSea), 340, 0);
    } else {
        Paste(world, Picture(1600, 360, kSea), 0, 340);
    }
    Placing p;
    p.lastKnown = true;
    const int w = 700, h = 500;
    const int top = above ? 250 : 0;
    p.map = Picture(1600, 1300, kWhite);
    Paste(p.map, world.Cut(0, top, w, h), 0, top); // the previous capture
    if (above) {
        Paste(p.map, world.Cut(0, 0, 1600, 300), 0, 0); // the row above
    }
    p.lastX = 0;
    p.lastY = top;
    if (horizontal) {
        p.moveX = 400;
        p.capture = world.Cut(400 - drift, top, w, h);
    } else {
        p.moveY = 400;
        p.capture = world.Cut(0, top + 400 - drift, w, h);
    }
    return p;
}

TEST(Placement, DriftOverAFlatStripIsNotFusedAtThePrediction)
{
    struct Case
    {
        const char* name;
        int drift;
        bool horizontal;
        bool above;
    };
    const Case cases[] = {
        {"1 px across", 1, true, false},
        {"2 px across", 2, true, false},
        {"2 px down", 2, false, false},
        {"1 px down", 1, false, false},
        {"2 px across, row above", 2, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Placing p = DriftOverFlatStrip(c.drift, c.horizontal, c.above);
        // The strip test alone takes the prediction.
        {
            const RasterPtr map = ToRaster(p.map);
            const RasterPtr capture = ToRaster(p.capture);
            int offset[2] = {};
            ASSERT_EQ(FindCommonZoneNear(map.get(), capture.get(), p.lastX, p.lastY, p.moveX,
                                         p.moveY, offset, nullptr, nullptr, 0),
                      1);
            EXPECT_EQ(offset[0], p.lastX + p.moveX);
            EXPECT_EQ(offset[1], p.lastY + p.moveY);
        }
        const PlacementOutcome outcome = Place(p);
        const int trueX = p.lastX + p.moveX - (c.horizontal ? c.drift : 0);
        const int trueY = p.lastY + p.moveY - (c.horizontal ? 0 : c.drift);
        if (outcome.Placed()) {
            EXPECT_EQ(outcome.dx, trueX);
            EXPECT_EQ(outcome.dy, trueY);
        } else {
            // What the capture shares with the map in whole blocks is the
            // flat sea.
            EXPECT_EQ(outcome.refusal, PlacementRefusal::NoTexture);
        }
    }
}

TEST(Placement, TwoBlocksAgreeingOnAFalseOffsetAreRefused)
{
    // The capture shares nothing with the map but its two first blocks in
    // the search's order (bottom right), copied from the map as if the
    // capture lay at (300, 200): the full search confirms that offset, and
    // the rest of the overlap differs.
    std::mt19937 random(5);
    const Picture map = TexturedPicture(900, 700, random);
    Picture capture = TexturedPicture(450, 350, random);
    const int falseX = 300, falseY = 200;
    // Blocks centred at (399, 299) and (299, 299), 100 x 100 each.
    Paste(capture, map.Cut(falseX + 249, falseY + 249, 200, 100), 249, 249);
    {
        const RasterPtr m = ToRaster(map);
        const RasterPtr c = ToRaster(capture);
        int offset[2] = {};
        ASSERT_EQ(FindCommonZone(m.get(), c.get(), offset, nullptr, nullptr, 0), 1);
        EXPECT_EQ(offset[0], falseX);
        EXPECT_EQ(offset[1], falseY);
        EXPECT_EQ(VerifyPlacement(m.get(), c.get(), falseX, falseY).result,
                  PlacementCheckResult::Differs);
    }
    const PlacementOutcome outcome = Place({map, capture});
    EXPECT_FALSE(outcome.Placed());
    EXPECT_EQ(outcome.refusal, PlacementRefusal::VerificationFailed);
}

TEST(Placement, WhatTheSpecifiedSearchFindsIsKept)
{
    std::mt19937 random(8);
    const Picture world = TexturedPicture(1400, 1000, random);
    const Picture map = world.Cut(200, 150, 900, 700);
    struct Case
    {
        const char* name;
        int x; // in world coordinates
        int y;
        int w;
        int h;
        bool near; // found by the near search from the capture 200 px to its left
    };
    const Case cases[] = {
        {"inside", 500, 400, 400, 300, false},
        {"past the left edge", 100, 300, 300, 250, false},
        {"past the bottom right corner", 900, 650, 350, 300, false},
        {"near search, exact", 600, 400, 400, 300, true},
        {"near search, moved", 600, 403, 400, 300, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Placing p{map, world.Cut(c.x, c.y, c.w, c.h)};
        int expected[2] = {};
        {
            const RasterPtr m = ToRaster(p.map);
            const RasterPtr cap = ToRaster(p.capture);
            ASSERT_EQ(FindCommonZone(m.get(), cap.get(), expected, nullptr, nullptr, 0), 1);
        }
        if (c.near) {
            p.lastKnown = true;
            p.lastX = 200;
            p.lastY = 250;
            p.moveX = c.x - 200 - p.lastX;
        }
        const PlacementOutcome outcome = Place(p);
        ASSERT_TRUE(outcome.Placed());
        EXPECT_EQ(outcome.dx, expected[0]);
        EXPECT_EQ(outcome.dy, expected[1]);
        EXPECT_EQ(outcome.dx, c.x - 200);
        EXPECT_EQ(outcome.dy, c.y - 150);
        const PlacementStage stage = !c.near                ? PlacementStage::FullSearch
                                     : c.y - 150 == p.lastY ? PlacementStage::ExactPrediction
                                                            : PlacementStage::NearSearch;
        EXPECT_EQ(outcome.stage, stage);
        EXPECT_GT(outcome.verifiedPixels, 0);
    }
}

TEST(Placement, UncheckedPredictionIsVerified)
{
    // The strip reaches past the map: the near search returns its prediction
    // unchecked. A right prediction is placed; a wrong one is not.
    std::mt19937 random(9);
    const Picture world = TexturedPicture(1200, 800, random);
    const Picture map = world.Cut(0, 0, 600, 500);
    for (int drift : {0, 3}) {
        SCOPED_TRACE(drift);
        Placing p{map, world.Cut(300 - drift, 0, 400, 300)};
        p.lastKnown = true;
        p.lastX = 400; // the previous capture reached past the map's right edge
        p.lastY = 0;
        p.moveX = -100;
        const PlacementOutcome outcome = Place(p);
        ASSERT_TRUE(outcome.Placed());
        EXPECT_EQ(outcome.dx, 300 - drift);
        EXPECT_EQ(outcome.dy, 0);
        EXPECT_EQ(outcome.stage,
                  drift == 0 ? PlacementStage::ExactPrediction : PlacementStage::FullSearch);
    }
}

} // namespace
