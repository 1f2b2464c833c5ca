// The engine's geometry with random sizes and offsets, on rasters that pass
// the open check: crop, crop in place, flip, region comparison, fusion, block
// comparison, full and near search. Offsets are small, near the int limits,
// or any int at all; every call must keep its contract, and the results that
// can be checked are: a crop holds the source's pixels, two flips give the
// raster back, a fused patch is found where the fusion says it is, and a
// located capture cut from the map matches it where it was located.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>

#include <fuzzer/FuzzedDataProvider.h>

#include "raster/CommonZone.h"
#include "raster/Fusion.h"
#include "raster/MapRaster.h"

namespace {

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// anyInt: also any int at all; without it, values whose canvases stay small
// or cannot be represented (so nothing large is allocated).
int Coordinate(FuzzedDataProvider& in, bool anyInt)
{
    switch (in.ConsumeIntegralInRange(0, anyInt ? 3 : 2)) {
    case 0:
        return in.ConsumeIntegralInRange(-600, 600);
    case 1:
        return INT_MAX - in.ConsumeIntegralInRange(0, 200);
    case 2:
        return INT_MIN + in.ConsumeIntegralInRange(0, 200);
    default:
        return in.ConsumeIntegral<int>();
    }
}

// A raster of up to 400 x 400 pixels drawn from a few colours (repeats and
// uniform blocks) or many, in either row order.
RasterPtr Picture(FuzzedDataProvider& in)
{
    const int width = in.ConsumeIntegralInRange(1, 400);
    const int rows = in.ConsumeIntegralInRange(1, 400);
    const int colours = in.ConsumeIntegralInRange(1, 256);
    std::mt19937 random(in.ConsumeIntegral<std::uint32_t>());
    unsigned char* block = nullptr;
    Require(CreateRaster(width, rows, 0, 0, &block) == 1);
    RasterPtr raster(block);
    for (int y = 0; y < rows; ++y) {
        unsigned char* row = RasterStoredRow(block, y);
        for (int x = 0; x < 3 * width; x += 3) {
            const unsigned colour = random() % static_cast<unsigned>(colours);
            row[x] = static_cast<unsigned char>(colour * 67);
            row[x + 1] = static_cast<unsigned char>(colour * 29);
            row[x + 2] = static_cast<unsigned char>(colour);
        }
    }
    if (in.ConsumeBool()) {
        Require(FlipRows(block) == 1);
    }
    Require(IsRaster24(block));
    return raster;
}

RasterPtr Copy(const unsigned char* raster)
{
    const std::size_t size = RasterFileSize(raster);
    RasterPtr copy(AllocateRaster(size));
    std::memcpy(copy.get(), raster, size);
    return copy;
}

void Crop(FuzzedDataProvider& in, unsigned char* map)
{
    const int left = Coordinate(in, true);
    const int top = Coordinate(in, true);
    const int right = Coordinate(in, true);
    const int bottom = Coordinate(in, true);
    unsigned char* out = nullptr;
    if (CropCopy(map, left, top, right, bottom, &out) == 0) {
        Require(out == nullptr);
        return;
    }
    const RasterPtr crop(out);
    const std::int64_t width = std::int64_t{right} - left;
    const std::int64_t rows = std::int64_t{bottom} - top;
    Require(RasterWidth(out) == width && RasterRows(out) == rows);
    Require(RegionsEqual(out, map, 0, 0, left, top, static_cast<int>(width),
                         static_cast<int>(rows)) == 1);
}

void CropItself(FuzzedDataProvider& in, const unsigned char* map)
{
    const RasterPtr copy = Copy(map);
    const int result = CropInPlace(copy.get(), Coordinate(in, true), Coordinate(in, true),
                                   Coordinate(in, true), Coordinate(in, true));
    Require(result == 0 || IsRaster24(copy.get()));
}

void FlipTwice(unsigned char* map)
{
    const RasterPtr before = Copy(map);
    Require(FlipRows(map) == 1 && FlipRows(map) == 1);
    Require(std::memcmp(before.get(), map, RasterFileSize(map)) == 0);
}

void Fuse(FuzzedDataProvider& in, const unsigned char* map, const unsigned char* capture)
{
    RasterPtr target = Copy(map);
    RasterPtr patch = Copy(capture);
    int position[2] = {INT_MIN, INT_MIN};
    if (FuseImages(target, patch.get(), Coordinate(in, false), Coordinate(in, false), position) ==
        0) {
        Require(position[0] == INT_MIN && IsRaster24(target.get()));
        return;
    }
    unsigned char* out = target.get();
    Require(IsRaster24(out));
    Require(RegionsEqual(out, patch.get(), position[0], position[1], 0, 0, RasterWidth(patch.get()),
                         RasterRows(patch.get())) == 1);
}

// The overlap of the capture placed at offset with the map equals the map.
void RequireMatchAt(unsigned char* map, unsigned char* capture, const int* offset)
{
    const std::int64_t left = std::max<std::int64_t>(offset[0], 0);
    const std::int64_t top = std::max<std::int64_t>(offset[1], 0);
    const std::int64_t right =
        std::min<std::int64_t>(std::int64_t{offset[0]} + RasterWidth(capture), RasterWidth(map));
    const std::int64_t bottom =
        std::min<std::int64_t>(std::int64_t{offset[1]} + RasterRows(capture), RasterRows(map));
    if (right <= left || bottom <= top) {
        return;
    }
    Require(RegionsEqual(map, capture, static_cast<int>(left), static_cast<int>(top),
                         static_cast<int>(left - offset[0]), static_cast<int>(top - offset[1]),
                         static_cast<int>(right - left), static_cast<int>(bottom - top)) == 1);
}

void Search(FuzzedDataProvider& in, unsigned char* map, bool near)
{
    const int x = in.ConsumeIntegralInRange(0, RasterWidth(map) - 1);
    const int y = in.ConsumeIntegralInRange(0, RasterRows(map) - 1);
    const int width = in.ConsumeIntegralInRange(1, 300);
    const int rows = in.ConsumeIntegralInRange(1, 300);
    unsigned char* out = nullptr;
    if (CropCopy(map, x, y, std::min(x + width, RasterWidth(map)),
                 std::min(y + rows, RasterRows(map)), &out) == 0) {
        return;
    }
    const RasterPtr capture(out);
    int offset[2] = {0, 0};
    if (!near) {
        const int found = FindCommonZone(map, out, offset, nullptr, nullptr, 0);
        Require(found == 0 || found == 1);
        if (found == 1) {
            RequireMatchAt(map, out, offset);
        }
        return;
    }
    const int found =
        FindCommonZoneNear(map, out, Coordinate(in, true), Coordinate(in, true),
                           Coordinate(in, true), Coordinate(in, true), offset, nullptr, nullptr, 0);
    Require(found == 0 || found == 1);
}

void Blocks(FuzzedDataProvider& in, const unsigned char* map, unsigned char* capture)
{
    const int compared = CompareBlocks(map, capture, Coordinate(in, true), Coordinate(in, true),
                                       Coordinate(in, true), Coordinate(in, true));
    Require(compared >= 0 && compared <= 2);
    MakeTopDown(capture);
    unsigned char* edges = nullptr;
    Require(BuildEdgeMap(capture, &edges) == 1);
    const RasterPtr edgeMap(edges);
    Require(BlockEdgeSum(edges, Coordinate(in, true), Coordinate(in, true)) >= 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const RasterPtr map = Picture(in);
    const RasterPtr capture = Picture(in);
    for (int step = 0; step < 6 && in.remaining_bytes() > 0; ++step) {
        switch (in.ConsumeIntegralInRange(0, 7)) {
        case 0:
            Crop(in, map.get());
            break;
        case 1:
            CropItself(in, map.get());
            break;
        case 2:
            FlipTwice(map.get());
            break;
        case 3:
            Require(RegionsEqual(map.get(), capture.get(), Coordinate(in, true),
                                 Coordinate(in, true), Coordinate(in, true), Coordinate(in, true),
                                 Coordinate(in, true), Coordinate(in, true)) <= 1);
            break;
        case 4:
            Blocks(in, map.get(), capture.get());
            break;
        case 5:
            Fuse(in, map.get(), capture.get());
            break;
        case 6:
            Search(in, map.get(), false);
            break;
        default:
            Search(in, map.get(), true);
            break;
        }
    }
    return 0;
}
