// The engine with capture masks: fixed things drawn over the map at the same
// place of every capture (buttons, an attribution, a scale line) are masked;
// the searches must not use a block that touches a mask, the verification must
// leave masked pixels out, and the fusion must not write them. A sweep with
// such overlays, placed and fused as the document does, gives back the map.

#include <iostream>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "RasterTestSupport.h"
#include "raster/CaptureMasks.h"
#include "raster/CommonZone.h"
#include "raster/Fusion.h"
#include "raster/MapRaster.h"
#include "raster/Placement.h"
#include "raster/Verification.h"

namespace {

MaskList ListOf(const std::vector<MaskRect>& masks)
{
    return MaskList{masks.data(), static_cast<int>(masks.size())};
}

// Paints rect of picture with a small pattern of its own: a button that
// differs from every map under it.
void DrawOverlay(Picture& picture, const MaskRect& rect)
{
    for (int y = rect.top; y < rect.bottom; ++y) {
        for (int x = rect.left; x < rect.right; ++x) {
            const bool border =
                x == rect.left || y == rect.top || x + 1 == rect.right || y + 1 == rect.bottom;
            picture.At(x, y) =
                border ? Bgr{40, 40, 40}
                       : ((x / 3 + y / 3) % 2 == 0 ? Bgr{250, 250, 250} : Bgr{136, 60, 0});
        }
    }
}

Picture Textured(int width, int height, std::uint32_t seed)
{
    std::mt19937 random(seed);
    return TexturedPicture(width, height, random, 16, 5);
}

class MaskedSearch : public testing::Test
{
protected:
    // The map, and a capture cut from it at (kX, kY) whose bottom-right
    // block ([299, 399) x [199, 299), the first the full search looks for)
    // shows another part of the map: an overlay that would place the capture
    // elsewhere.
    static constexpr int kX = 130;
    static constexpr int kY = 90;
    static constexpr int kW = 400;
    static constexpr int kH = 300;

    MaskedSearch() : map(Textured(800, 600, TestSeed()))
    {
        capture = map.Cut(kX, kY, kW, kH);
        Paste(capture, map.Cut(600, 420, 100, 100), kW - 101, kH - 101);
    }

    Picture map;
    Picture capture;
    const std::vector<MaskRect> masks = {{kW - 101, kH - 101, kW, kH}};
};

TEST_F(MaskedSearch, ABlockThatTouchesAMaskIsNotLookedFor)
{
    // Without the mask, the overlay's block and the others disagree.
    {
        RasterPtr m = ToRaster(map);
        RasterPtr c = ToRaster(capture);
        int offset[2] = {-1, -1};
        EXPECT_EQ(FindCommonZone(m.get(), c.get(), offset, nullptr, nullptr, 0), 0);
    }
    RasterPtr m = ToRaster(map);
    RasterPtr c = ToRaster(capture);
    int offset[2] = {-1, -1};
    ASSERT_EQ(FindCommonZone(m.get(), c.get(), offset, nullptr, nullptr, 0, ListOf(masks)), 1);
    EXPECT_EQ(offset[0], kX);
    EXPECT_EQ(offset[1], kY);
}

TEST_F(MaskedSearch, EveryStagePlacesTheCaptureOnlyWithItsMasks)
{
    struct Case
    {
        const char* name;
        bool lastKnown;
        int moveX;
        int moveY;
        PlacementStage stage;
    };
    // The previous capture lay 100 pixels left of this one.
    const Case cases[] = {
        {"near search, exact prediction", true, 100, 0, PlacementStage::ExactPrediction},
        {"near search inside the overlap", true, 103, 0, PlacementStage::NearSearch},
        {"full search", false, 0, 0, PlacementStage::FullSearch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            RasterPtr m = ToRaster(map);
            RasterPtr r = ToRaster(capture);
            const PlacementOutcome unmasked = PlaceCapture(
                m.get(), r.get(), c.lastKnown, kX - 100, kY, c.moveX, c.moveY, nullptr, nullptr, 0);
            EXPECT_FALSE(unmasked.Placed());
        }
        RasterPtr m = ToRaster(map);
        RasterPtr r = ToRaster(capture);
        const PlacementOutcome outcome =
            PlaceCapture(m.get(), r.get(), c.lastKnown, kX - 100, kY, c.moveX, c.moveY, nullptr,
                         nullptr, 0, ListOf(masks));
        ASSERT_TRUE(outcome.Placed()) << int(outcome.refusal);
        EXPECT_EQ(outcome.stage, c.stage);
        EXPECT_EQ(outcome.dx, kX);
        EXPECT_EQ(outcome.dy, kY);
        // Every pixel but the masked ones was compared.
        EXPECT_EQ(outcome.verifiedPixels, std::int64_t{kW} * kH - 101 * 101);
    }
}

TEST(MaskedVerification, MaskedPixelsAreNeitherComparedNorCounted)
{
    const Picture map = Textured(300, 240, TestSeed() + 1);
    Picture capture = map.Cut(40, 30, 200, 150);
    const std::vector<MaskRect> masks = {{10, 10, 50, 40}, {150, 120, 260, 200}};
    for (const MaskRect& m : masks) {
        DrawOverlay(capture, {m.left, m.top, std::min(m.right, 200), std::min(m.bottom, 150)});
    }
    const RasterPtr m = ToRaster(map);
    const RasterPtr c = ToRaster(capture);
    EXPECT_EQ(VerifyPlacement(m.get(), c.get(), 40, 30).result, PlacementCheckResult::Differs);
    const PlacementCheck check = VerifyPlacement(m.get(), c.get(), 40, 30, ListOf(masks));
    EXPECT_EQ(check.result, PlacementCheckResult::Verified);
    EXPECT_EQ(check.compared, 200 * 150 - 40 * 30 - 50 * 30);
    // A pixel just beside a mask still counts.
    Picture wrong = capture;
    wrong.At(50, 20) = {1, 2, 3};
    const RasterPtr w = ToRaster(wrong);
    EXPECT_EQ(VerifyPlacement(m.get(), w.get(), 40, 30, ListOf(masks)).result,
              PlacementCheckResult::Differs);
}

TEST(MaskedPlacement, AMaskOverTheOnlyTexturedPartRefusesTheCapture)
{
    // A flat sea with one textured island; the capture shows the island.
    Picture map(700, 500, Bgr{200, 160, 90});
    Paste(map, Textured(160, 140, TestSeed() + 2), 300, 200);
    const Picture capture = map.Cut(200, 120, 400, 300);
    const std::vector<MaskRect> overIsland = {{90, 70, 270, 230}};
    const std::vector<MaskRect> besideIsland = {{0, 0, 80, 60}};

    RasterPtr m = ToRaster(map);
    RasterPtr c = ToRaster(capture);
    const PlacementOutcome placed = PlaceCapture(m.get(), c.get(), false, 0, 0, 0, 0, nullptr,
                                                 nullptr, 0, ListOf(besideIsland));
    ASSERT_TRUE(placed.Placed());
    EXPECT_EQ(placed.dx, 200);
    EXPECT_EQ(placed.dy, 120);

    const PlacementOutcome refused =
        PlaceCapture(m.get(), c.get(), false, 0, 0, 0, 0, nullptr, nullptr, 0, ListOf(overIsland));
    EXPECT_EQ(refused.refusal, PlacementRefusal::NoTexture);
}

struct FusionCase
{
    const char* name;
    int dx;
    int dy;
};

class MaskedFusion : public testing::TestWithParam<FusionCase>
{
};

TEST_P(MaskedFusion, WritesOnlyUnmaskedPixels)
{
    const FusionCase& c = GetParam();
    const Picture map = Textured(120, 90, TestSeed() + 3);
    const Picture patch(60, 50, Bgr{10, 20, 30});
    const std::vector<MaskRect> masks = {{0, 0, 20, 10}, {50, 30, 90, 90}};

    RasterPtr m = ToRaster(map);
    RasterPtr p = ToRaster(patch);
    int position[2] = {0, 0};
    ASSERT_EQ(FuseImages(m, p.get(), c.dx, c.dy, position, ListOf(masks)), 1);
    const Picture result = FromRaster(m.get());

    // The map as it was, moved to where it lies in the result, canvas white
    // around it, and the patch over it except under its masks.
    const int mapLeft = position[0] - c.dx;
    const int mapTop = position[1] - c.dy;
    Picture expected(result.width, result.height, kWhite);
    Paste(expected, map, mapLeft, mapTop);
    for (int y = 0; y < patch.height; ++y) {
        for (int x = 0; x < patch.width; ++x) {
            const bool masked = (x < 20 && y < 10) || (x >= 50 && y >= 30);
            if (!masked) {
                expected.At(position[0] + x, position[1] + y) = patch.At(x, y);
            }
        }
    }
    EXPECT_EQ(result, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, MaskedFusion,
                         testing::Values(FusionCase{"inside", 30, 20},
                                         FusionCase{"past the right and bottom", 80, 60},
                                         FusionCase{"past the left and top", -25, -15}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });

TEST(MaskedSweep, FixedOverlaysNeverReachTheMapAndLaterCapturesFillTheirPlace)
{
    // A web map's controls at the same place of every capture: zoom buttons
    // top left, a scale line bottom left, an attribution bottom right.
    constexpr int kW = 420;
    constexpr int kH = 320;
    constexpr int kStepX = kW - 200;
    constexpr int kStepY = kH - 200;
    constexpr int kColumns = 4;
    constexpr int kRows = 3;
    const std::vector<MaskRect> masks = {
        {8, 8, 38, 70}, {8, kH - 30, 110, kH - 8}, {kW - 180, kH - 22, kW, kH}};
    std::cout << "seed " << TestSeed() << " (set TESSALY_TEST_SEED to replay)\n";
    const Picture source =
        Textured(kW + (kColumns - 1) * kStepX + 40, kH + (kRows - 1) * kStepY + 40, TestSeed() + 4);
    auto captureAt = [&](int column, int row) {
        Picture capture = source.Cut(20 + column * kStepX, 20 + row * kStepY, kW, kH);
        for (const MaskRect& m : masks) {
            DrawOverlay(capture, m);
        }
        return capture;
    };

    // Row by row, serpentine, as automatic moving sweeps.
    std::vector<std::pair<int, int>> order;
    for (int row = 0; row < kRows; ++row) {
        for (int i = 0; i < kColumns; ++i) {
            order.emplace_back(row % 2 == 0 ? i : kColumns - 1 - i, row);
        }
    }
    const MaskList list = ListOf(masks);
    RasterPtr map = ToRaster(captureAt(0, 0));
    ASSERT_EQ(WhitenMasks(map.get(), list), 1);
    // Which map pixels some capture showed unmasked.
    Picture seen(source.width, source.height, Bgr{});
    auto markSeen = [&](int column, int row) {
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                if (!MasksTouch(list, x, y, x + 1, y + 1)) {
                    seen.At(20 + column * kStepX + x, 20 + row * kStepY + y) = kWhite;
                }
            }
        }
    };
    markSeen(0, 0);
    int last[2] = {0, 0};
    int exact = 0;
    for (std::size_t i = 1; i < order.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "capture " << i);
        RasterPtr capture = ToRaster(captureAt(order[i].first, order[i].second));
        const int moveX = (order[i].first - order[i - 1].first) * kStepX;
        const int moveY = (order[i].second - order[i - 1].second) * kStepY;
        const PlacementOutcome outcome =
            PlaceCapture(map.get(), capture.get(), true, last[0], last[1], moveX, moveY, nullptr,
                         nullptr, 0, list);
        ASSERT_TRUE(outcome.Placed()) << int(outcome.refusal);
        exact += outcome.stage == PlacementStage::ExactPrediction ? 1 : 0;
        ASSERT_EQ(FuseImages(map, capture.get(), outcome.dx, outcome.dy, last, list), 1);
        markSeen(order[i].first, order[i].second);
    }
    EXPECT_GT(exact, 0);

    // The swept region pixel for pixel where a capture showed it unmasked,
    // canvas white where none did; not one pixel of an overlay.
    const int width = kW + (kColumns - 1) * kStepX;
    const int height = kH + (kRows - 1) * kStepY;
    Picture expected = source.Cut(20, 20, width, height);
    int white = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (seen.At(20 + x, 20 + y) != kWhite) {
                expected.At(x, y) = kWhite;
                ++white;
            }
        }
    }
    EXPECT_GT(white, 0) << "the corners under the overlays are seen by no capture";
    EXPECT_EQ(FromRaster(map.get()), expected);
}

} // namespace
