#include <algorithm>
#include <climits>
#include <fstream>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <sys/resource.h>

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
    const unsigned char* result = nullptr;
    int position[2] = {INT_MIN, INT_MIN};
};

Fused Fuse(RasterPtr& map, unsigned char* patch, int dx, int dy)
{
    Fused fused;
    EXPECT_EQ(FuseImages(map, patch, dx, dy, fused.position), 1);
    fused.result = map.get();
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
            RasterPtr mapRaster = bottomUp ? ToBottomUpRaster(map, 2835) : ToRaster(map, 2835);
            const unsigned char* block = mapRaster.get();
            const RasterPtr patchRaster =
                bottomUp ? ToBottomUpRaster(*c.patch, 99) : ToRaster(*c.patch, 99);
            const std::vector<unsigned char> patchBefore = RasterBytes(patchRaster.get());
            const Fused fused = Fuse(mapRaster, patchRaster.get(), c.dx, c.dy);
            ASSERT_NE(fused.result, nullptr);
            int x = 0;
            int y = 0;
            const Picture expected = ExpectedFusion(map, *c.patch, c.dx, c.dy, &x, &y);
            if (c.inPlace) {
                EXPECT_EQ(fused.result, block);
            }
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
    RasterPtr mapRaster = ToRaster(map, 0, 0x5A);
    const RasterPtr patch = ToRaster(Picture(4, 3, kWhite));
    std::vector<unsigned char> expected = RasterBytes(mapRaster.get());
    for (int y = 2; y < 5; ++y) {
        std::fill_n(expected.begin() + 54 + y * 40 + 6 * 3, 12, 255);
    }
    const Fused fused = Fuse(mapRaster, patch.get(), 6, 2);
    EXPECT_EQ(fused.result, mapRaster.get());
    EXPECT_EQ(RasterBytes(mapRaster.get()), expected);
    EXPECT_EQ(fused.position[0], 6);
    EXPECT_EQ(fused.position[1], 2);
}

TEST(Fusion, ErasingPastTheRightEdgeWidensTheMapWithWhite)
{
    std::mt19937 random(13);
    const Picture map = TexturedPicture(20, 10, random);
    RasterPtr mapRaster = ToRaster(map);
    unsigned char* patchBlock = nullptr;
    ASSERT_EQ(CreateRaster(8, 4, 0, 255, &patchBlock), 1);
    const RasterPtr patch(patchBlock);
    ASSERT_EQ(FuseImages(mapRaster, patch.get(), 15, 3, nullptr), 1);
    const unsigned char* result = mapRaster.get();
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
    RasterPtr map = ToRaster(Picture(10, 10, {1, 2, 3}));
    const RasterPtr patch = ToRaster(Picture(3, 1, {4, 5, 6}));
    RasterPtr invalid = CopyRaster(patch.get());
    invalid.get()[28] = 32;
    RasterPtr none;
    const std::vector<unsigned char> mapBefore = RasterBytes(map.get());
    const unsigned char* block = map.get();
    const struct
    {
        const char* what;
        RasterPtr* map;
        unsigned char* patch;
        int dx;
    } cases[] = {
        {"no map", &none, patch.get(), 0},
        {"no patch", &map, nullptr, 0},
        {"invalid patch", &map, invalid.get(), 0},
        {"invalid map", &invalid, patch.get(), 0},
        // Canvases whose width does not fit the header, or whose stride does
        // not fit an int: refused before any allocation.
        {"canvas wider than INT_MAX", &map, patch.get(), INT_MAX - 1},
        {"stride beyond an int", &map, patch.get(), 1'500'000'000},
        {"stride beyond an int, on the left", &map, patch.get(), -1'500'000'000},
        // The map's block may move as it grows: it cannot be its own patch.
        {"the map past its own edge", &map, map.get(), 4},
    };
    for (const auto& c : cases) {
        int position[2] = {-7, -7};
        EXPECT_EQ(FuseImages(*c.map, c.patch, c.dx, 0, position), 0) << c.what;
        EXPECT_EQ(position[0], -7) << c.what;
        EXPECT_EQ(map.get(), block) << c.what;
        EXPECT_EQ(RasterBytes(map.get()), mapBefore) << c.what;
    }
}

// The process's address space, in bytes, from /proc/self/status.
rlim_t AddressSpaceBytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmSize:") {
            rlim_t kib = 0;
            status >> kib;
            return kib * 1024;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

// FuseImages with the address space limited to what the process holds plus
// room bytes, the limit restored before anything else is allocated.
int FuseWithRoom(RasterPtr& map, unsigned char* patch, int dx, int dy, int* position, rlim_t room)
{
    rlimit saved{};
    getrlimit(RLIMIT_AS, &saved);
    rlimit lowered = saved;
    lowered.rlim_cur = AddressSpaceBytes() + room;
    setrlimit(RLIMIT_AS, &lowered);
    const int fused = FuseImages(map, patch, dx, dy, position);
    setrlimit(RLIMIT_AS, &saved);
    return fused;
}

// A map of 17 MB (its block a mapping of its own) grows with far less room
// than a copy of it would take: with 1 MiB of room, growing it by 400 rows
// (2.9 MB) fails, the map as it was at the same address, nothing stored;
// with 2 MiB, it grows by a row and a column.
TEST(Fusion, GrowingTakesOnlyTheRoomOfTheGrowth)
{
    std::mt19937 random(14);
    const Picture map = TexturedPicture(2411, 2400, random);
    const Picture patch = TexturedPicture(9, 6, random);
    RasterPtr mapRaster = ToRaster(map);
    const RasterPtr patchRaster = ToRaster(patch);
    const std::vector<unsigned char> before = RasterBytes(mapRaster.get());
    const unsigned char* block = mapRaster.get();

    int position[2] = {-7, -7};
    EXPECT_EQ(FuseWithRoom(mapRaster, patchRaster.get(), 0, 2400 + 400, position, 1 << 20), 0);
    EXPECT_EQ(position[0], -7);
    EXPECT_EQ(mapRaster.get(), block);
    EXPECT_EQ(RasterBytes(mapRaster.get()), before);

    ASSERT_EQ(FuseWithRoom(mapRaster, patchRaster.get(), 2411 - 8, 2400 - 5, position, 2 << 20), 1);
    int x = 0;
    int y = 0;
    EXPECT_EQ(FromRaster(mapRaster.get()), ExpectedFusion(map, patch, 2411 - 8, 2400 - 5, &x, &y));
    EXPECT_EQ(position[0], x);
    EXPECT_EQ(position[1], y);
}

} // namespace
