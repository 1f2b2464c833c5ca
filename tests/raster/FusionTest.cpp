#include <algorithm>
#include <climits>
#include <random>

#include <gtest/gtest.h>

#include "RasterTestSupport.h"
#include "raster/Fusion.h"
#include "raster/MapRaster.h"

namespace {

// What the fusion must produce, computed pixel by pixel: the canvas spans
// both rectangles, the patch covers the map, the rest is white.
Picture ExpectedFusion(const Picture& map, const Picture& patch, int dx, int dy, int* x, int* y)
{
    const int shiftX = std::max(0, -dx);
    const int shiftY = std::max(0, -dy);
    const int width = std::max(map.width + shiftX, dx + shiftX + patch.width);
    const int height = std::max(map.height + shiftY, dy + shiftY + patch.height);
    Picture out(width, height, kWhite);
    for (int j = 0; j < map.height; ++j) {
        for (int i = 0; i < map.width; ++i) {
            out.At(i + shiftX, j + shiftY) = map.At(i, j);
        }
    }
    for (int j = 0; j < patch.height; ++j) {
        for (int i = 0; i < patch.width; ++i) {
            out.At(i + dx + shiftX, j + dy + shiftY) = patch.At(i, j);
        }
    }
    *x = dx + shiftX;
    *y = dy + shiftY;
    return out;
}

struct Fused
{
    RasterPtr owned; // set when the result is a new block
    unsigned char* result = nullptr;
    int position[2] = {INT_MIN, INT_MIN};
};

Fused Fuse(unsigned char* map, unsigned char* patch, int dx, int dy)
{
    Fused fused;
    EXPECT_EQ(FuseImages(map, patch, dx, dy, &fused.result, fused.position), 1);
    if (fused.result != map) {
        fused.owned.reset(fused.result);
    }
    return fused;
}

TEST(Fusion, OffsetTable)
{
    std::mt19937 random(11);
    const Picture map = TexturedPicture(23, 17, random);
    const Picture patch = TexturedPicture(9, 6, random);
    const Picture tallPatch = TexturedPicture(5, 17, random);
    const struct
    {
        const char* what;
        const Picture* patch;
        int dx, dy;
        bool inPlace;
    } cases[] = {
        {"inside", &patch, 3, 4, true},
        {"inside, touching the bottom-right corner", &patch, 14, 11, true},
        {"left of the map, as high as it", &tallPatch, -10, 0, false},
        {"gap on the right", &patch, 23 + 5, 2, false},
        {"past the bottom-right corner", &patch, 20, 15, false},
        {"past the top-left corner", &patch, -4, -3, false},
        {"far below", &patch, 0, 40, false},
        {"above, one row overlapping", &patch, 7, -5, false},
        {"covering the whole map", &map, 0, 0, true},
    };
    for (const auto& c : cases) {
        for (bool bottomUp : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (bottomUp ? ", bottom-up" : ""));
            const RasterPtr mapRaster =
                bottomUp ? ToBottomUpRaster(map, 2835) : ToRaster(map, 2835);
            const RasterPtr patchRaster =
                bottomUp ? ToBottomUpRaster(*c.patch, 99) : ToRaster(*c.patch, 99);
            const std::vector<unsigned char> patchBefore = RasterBytes(patchRaster.get());
            Fused fused = Fuse(mapRaster.get(), patchRaster.get(), c.dx, c.dy);
            ASSERT_NE(fused.result, nullptr);
            int x = 0;
            int y = 0;
            const Picture expected = ExpectedFusion(map, *c.patch, c.dx, c.dy, &x, &y);
            EXPECT_EQ(fused.result == mapRaster.get(), c.inPlace);
            EXPECT_EQ(FromRaster(fused.result), expected);
            EXPECT_EQ(fused.position[0], x);
            EXPECT_EQ(fused.position[1], y);
            // Always top-down, with the map's resolution and a consistent size.
            EXPECT_EQ(RasterHeightField(fused.result), -expected.height);
            EXPECT_EQ(RasterGetInt(fused.result, RasterField::kXPelsPerMeter), 2835);
            EXPECT_EQ(RasterGetInt(fused.result, RasterField::kYPelsPerMeter), 2835);
            const std::uint32_t size = 54u + RasterStride(expected.width) * expected.height;
            EXPECT_EQ(RasterFileSize(fused.result), size);
            EXPECT_EQ(std::uint32_t(RasterGetInt(fused.result, RasterField::kImageSize)),
                      size - 54);
            // Inputs come back top-down with their pictures.
            EXPECT_EQ(RasterHeightField(patchRaster.get()), -c.patch->height);
            EXPECT_EQ(FromRaster(patchRaster.get()), *c.patch);
            if (!c.inPlace) {
                EXPECT_EQ(FromRaster(mapRaster.get()), map);
                // A grown canvas's padding is white too (23 + ... is odd).
                const std::size_t stride = RasterStride(expected.width);
                for (int row = 0; row < expected.height; ++row) {
                    for (std::size_t i = expected.width * 3u; i < stride; ++i) {
                        ASSERT_EQ(RasterPixels(fused.result)[row * stride + i], 255);
                    }
                }
            }
        }
    }
}

TEST(Fusion, InPlaceTouchesOnlyThePatchPixels)
{
    std::mt19937 random(12);
    const Picture map = TexturedPicture(13, 9, random); // stride 40: one padding byte
    const RasterPtr mapRaster = ToRaster(map, 0, 0x5A);
    const RasterPtr patch = ToRaster(Picture(4, 3, kWhite));
    std::vector<unsigned char> expected = RasterBytes(mapRaster.get());
    for (int y = 2; y < 5; ++y) {
        std::fill_n(expected.begin() + 54 + y * 40 + 6 * 3, 12, 255);
    }
    Fused fused = Fuse(mapRaster.get(), patch.get(), 6, 2);
    EXPECT_EQ(fused.result, mapRaster.get());
    EXPECT_EQ(RasterBytes(mapRaster.get()), expected);
    EXPECT_EQ(fused.position[0], 6);
    EXPECT_EQ(fused.position[1], 2);
}

TEST(Fusion, ErasingPastTheRightEdgeWidensTheMapWithWhite)
{
    std::mt19937 random(13);
    const Picture map = TexturedPicture(20, 10, random);
    const RasterPtr mapRaster = ToRaster(map);
    unsigned char* patchBlock = nullptr;
    ASSERT_EQ(CreateRaster(8, 4, 0, 255, &patchBlock), 1);
    const RasterPtr patch(patchBlock);
    unsigned char* result = nullptr;
    ASSERT_EQ(FuseImages(mapRaster.get(), patch.get(), 15, 3, &result, nullptr), 1);
    const RasterPtr owned(result);
    Picture expected = map.Cut(0, 0, 23, 10, kWhite);
    for (int y = 3; y < 7; ++y) {
        for (int x = 15; x < 23; ++x) {
            expected.At(x, y) = kWhite;
        }
    }
    EXPECT_EQ(FromRaster(result), expected);
}

TEST(Fusion, RefusedRequests)
{
    const RasterPtr map = ToRaster(Picture(10, 10, {1, 2, 3}));
    const RasterPtr patch = ToRaster(Picture(3, 1, {4, 5, 6}));
    const RasterPtr invalid = CopyRaster(patch.get());
    invalid.get()[28] = 32;
    const std::vector<unsigned char> mapBefore = RasterBytes(map.get());
    const struct
    {
        const char* what;
        unsigned char* map;
        unsigned char* patch;
        bool out;
        int dx;
    } cases[] = {
        {"no map", nullptr, patch.get(), true, 0},
        {"no patch", map.get(), nullptr, true, 0},
        {"no result pointer", map.get(), patch.get(), false, 0},
        {"invalid patch", map.get(), invalid.get(), true, 0},
        {"invalid map", invalid.get(), patch.get(), true, 0},
        // Canvases whose width does not fit the header, or whose stride does
        // not fit an int: refused before any allocation.
        {"canvas wider than INT_MAX", map.get(), patch.get(), true, INT_MAX - 1},
        {"stride beyond an int", map.get(), patch.get(), true, 1'500'000'000},
        {"stride beyond an int, on the left", map.get(), patch.get(), true, -1'500'000'000},
    };
    for (const auto& c : cases) {
        unsigned char* result = nullptr;
        int position[2] = {-7, -7};
        EXPECT_EQ(FuseImages(c.map, c.patch, c.dx, 0, c.out ? &result : nullptr, position), 0)
            << c.what;
        EXPECT_EQ(result, nullptr) << c.what;
        EXPECT_EQ(position[0], -7) << c.what;
        EXPECT_EQ(RasterBytes(map.get()), mapBefore) << c.what;
    }
}

} // namespace
