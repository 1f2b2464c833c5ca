// Masks of a capture: the part the search looks for avoids every mask, and
// under the masks a fused capture leaves the map as it was.

#include <gtest/gtest.h>

#include <vector>

#include "RasterTestSupport.h"
#include "raster/CaptureMasks.h"
#include "raster/Fusion.h"

namespace {

struct FreeRectCase
{
    const char* name;
    int width;
    int rows;
    std::vector<MaskRect> masks;
    int found; // 1 or 0
    MaskRect expected;
};

class LargestUnmaskedRectTest : public testing::TestWithParam<FreeRectCase>
{
};

TEST_P(LargestUnmaskedRectTest, IsTheLargestRectangleClearOfEveryMask)
{
    const FreeRectCase& c = GetParam();
    MaskRect out{-1, -1, -1, -1};
    ASSERT_EQ(LargestUnmaskedRect(c.width, c.rows, c.masks.data(), int(c.masks.size()), &out),
              c.found);
    if (c.found == 0) {
        EXPECT_EQ(out.left, -1) << "out written on failure";
        return;
    }
    EXPECT_EQ(out.left, c.expected.left);
    EXPECT_EQ(out.top, c.expected.top);
    EXPECT_EQ(out.right, c.expected.right);
    EXPECT_EQ(out.bottom, c.expected.bottom);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LargestUnmaskedRectTest,
    testing::Values(
        FreeRectCase{"NoMask", 800, 600, {}, 1, {0, 0, 800, 600}},
        // A logo in the top-right corner: the band below it is larger than
        // the columns left of it.
        FreeRectCase{"TopRightLogo", 800, 600, {{700, 0, 800, 40}}, 1, {0, 40, 800, 600}},
        FreeRectCase{"TallRightBar", 800, 600, {{600, 0, 800, 500}}, 1, {0, 0, 600, 600}},
        // Masks reaching past the capture count only inside it.
        FreeRectCase{"BeyondTheEdges", 800, 600, {{-50, -50, 900, 100}}, 1, {0, 100, 800, 600}},
        // A cursor in the middle: the larger half beside it.
        FreeRectCase{"CursorInTheMiddle", 800, 600, {{500, 280, 520, 300}}, 1, {0, 0, 500, 600}},
        FreeRectCase{
            "TwoBands", 800, 600, {{0, 0, 800, 50}, {0, 550, 800, 600}}, 1, {0, 50, 800, 550}},
        FreeRectCase{"AllMasked", 800, 600, {{0, 0, 800, 600}}, 0, {}},
        FreeRectCase{"EmptyCapture", 0, 600, {}, 0, {}}),
    [](const testing::TestParamInfo<FreeRectCase>& info) { return std::string(info.param.name); });

Picture Numbered(int w, int h, int salt)
{
    Picture p(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            p.At(x, y) = Bgr{static_cast<unsigned char>(x * 7 + salt),
                             static_cast<unsigned char>(y * 13), static_cast<unsigned char>(salt)};
        }
    }
    return p;
}

TEST(FillMasksFromMap, MaskedPixelsTakeTheMapsOrCanvasWhiteAndTheRestIsUntouched)
{
    const Picture map = Numbered(40, 30, 1);
    const Picture capture = Numbered(20, 16, 99);
    // The capture at (30, 20) reaches 10 columns and 6 rows past the map.
    const int dx = 30;
    const int dy = 20;
    const std::vector<MaskRect> masks = {{0, 0, 4, 3}, {8, 8, 20, 16}};
    RasterPtr mapRaster = ToRaster(map);
    RasterPtr captureRaster = ToBottomUpRaster(capture);
    ASSERT_EQ(FillMasksFromMap(captureRaster.get(), mapRaster.get(), dx, dy, masks.data(),
                               int(masks.size())),
              1);
    const Picture filled = FromRaster(captureRaster.get());
    EXPECT_EQ(FromRaster(mapRaster.get()), map);
    for (int y = 0; y < capture.height; ++y) {
        for (int x = 0; x < capture.width; ++x) {
            const bool masked = (x < 4 && y < 3) || (x >= 8 && y >= 8);
            const Bgr expected = !masked                        ? capture.At(x, y)
                                 : map.Contains(dx + x, dy + y) ? map.At(dx + x, dy + y)
                                                                : kWhite;
            ASSERT_EQ(filled.At(x, y), expected) << "at " << x << ", " << y;
        }
    }
}

TEST(FillMasksFromMap, FusedCaptureLeavesTheMapAsItWasUnderItsMasks)
{
    const Picture map = Numbered(60, 50, 3);
    Picture capture = map.Cut(10, 10, 30, 30);
    // A fixed overlay drawn over the capture, masked.
    for (int y = 0; y < 8; ++y) {
        for (int x = 22; x < 30; ++x) {
            capture.At(x, y) = Bgr{0, 0, 255};
        }
    }
    const MaskRect overlay{22, 0, 30, 8};
    RasterPtr mapRaster = ToRaster(map);
    RasterPtr captureRaster = ToRaster(capture);
    ASSERT_EQ(FillMasksFromMap(captureRaster.get(), mapRaster.get(), 10, 10, &overlay, 1), 1);
    unsigned char* fused = nullptr;
    ASSERT_EQ(FuseImages(mapRaster.get(), captureRaster.get(), 10, 10, &fused, nullptr), 1);
    EXPECT_EQ(fused, mapRaster.get());
    EXPECT_EQ(FromRaster(mapRaster.get()), map);
}

TEST(FillMasksFromMap, RefusesABottomUpMapAndChangesNothing)
{
    const Picture capture = Numbered(10, 10, 5);
    RasterPtr mapRaster = ToBottomUpRaster(Numbered(10, 10, 6));
    RasterPtr captureRaster = ToRaster(capture);
    const MaskRect mask{0, 0, 5, 5};
    EXPECT_EQ(FillMasksFromMap(captureRaster.get(), mapRaster.get(), 0, 0, &mask, 1), 0);
    EXPECT_EQ(FromRaster(captureRaster.get()), capture);
}

} // namespace
