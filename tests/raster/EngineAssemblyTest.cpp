// The engine end to end: a large generated map is cut into overlapping
// captures in a sweep, and the captures are assembled again the way the
// document does it, from the first one on: near search from the previous
// position with the expected displacement, full search when that fails or
// there is no displacement, then fusion. The result must be the swept part of
// the source, byte for byte.

#include <algorithm>
#include <iostream>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "RasterTestSupport.h"
#include "raster/CommonZone.h"
#include "raster/Fusion.h"
#include "raster/MapRaster.h"

namespace {

constexpr int kCaptureWidth = 420; // a multiple of 4, as captures are
constexpr int kCaptureHeight = 320;
constexpr int kStepX = kCaptureWidth - 200; // automatic moving drags by the area less 200
constexpr int kStepY = kCaptureHeight - 200;
constexpr int kColumns = 6;
constexpr int kRows = 8;
constexpr int kLeft = 40; // the swept region in the source
constexpr int kTop = 20;

enum class Sweep
{
    RowsFromTopLeft,
    RowsFromBottomRight,
    ColumnsFromTopLeft
};

// Grid cells in sweep order, each turn reversing the direction (serpentine).
std::vector<std::pair<int, int>> SweepOrder(Sweep sweep)
{
    std::vector<std::pair<int, int>> cells;
    const bool byColumns = sweep == Sweep::ColumnsFromTopLeft;
    const int outer = byColumns ? kColumns : kRows;
    const int inner = byColumns ? kRows : kColumns;
    for (int o = 0; o < outer; ++o) {
        for (int n = 0; n < inner; ++n) {
            const int i = o % 2 == 0 ? n : inner - 1 - n;
            int column = byColumns ? o : i;
            int row = byColumns ? i : o;
            if (sweep == Sweep::RowsFromBottomRight) {
                column = kColumns - 1 - column;
                row = kRows - 1 - row;
            }
            cells.emplace_back(column, row);
        }
    }
    return cells;
}

Picture SourceMap()
{
    std::mt19937 random(TestSeed());
    Picture source = TexturedPicture(1600, 1250, random, 24, 5);
    // A lake and a field: flat areas whose blocks cannot place a capture.
    for (int y = 300; y < 460; ++y) {
        for (int x = 500; x < 690; ++x) {
            source.At(x, y) = {200, 160, 90};
        }
    }
    for (int y = 800; y < 900; ++y) {
        for (int x = 100; x < 400; ++x) {
            source.At(x, y) = {60, 190, 120};
        }
    }
    return source;
}

struct AssemblyStats
{
    int nearExact = 0;
    int nearInStrip = 0;
    int full = 0;
};

class EngineAssembly : public testing::TestWithParam<Sweep>
{
};

TEST_P(EngineAssembly, ReassemblesTheSweptRegion)
{
    std::cout << "seed " << TestSeed() << " (set TESSALY_TEST_SEED to replay)\n";
    const Picture source = SourceMap();
    const std::vector<std::pair<int, int>> order = SweepOrder(GetParam());
    auto captureAt = [&](std::pair<int, int> cell) {
        return source.Cut(kLeft + cell.first * kStepX, kTop + cell.second * kStepY, kCaptureWidth,
                          kCaptureHeight);
    };

    // The first capture becomes the map as it is (here as a BMP file would
    // hold it, bottom-up).
    RasterPtr map = ToBottomUpRaster(captureAt(order[0]), 3779);
    int last[2] = {0, 0};
    AssemblyStats stats;
    for (std::size_t i = 1; i < order.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "capture " << i);
        const RasterPtr capture = ToRaster(captureAt(order[i]));
        int moveX = (order[i].first - order[i - 1].first) * kStepX;
        int moveY = (order[i].second - order[i - 1].second) * kStepY;
        // Now and then the expected displacement is wrong, or there is none,
        // as when the other application did not move quite as asked.
        if (i % 4 == 0) {
            (moveX != 0 ? moveX : moveY) += 5;
        } else if (i % 5 == 0) {
            moveX = moveY = 0;
        }
        int offset[2] = {0, 0};
        RecordingProgress progress;
        int found = 0;
        if (moveX != 0 || moveY != 0) {
            found = FindCommonZoneNear(map.get(), capture.get(), last[0], last[1], moveX, moveY,
                                       offset, &progress, nullptr, 0);
            (progress.posts.empty() ? stats.nearExact : stats.nearInStrip) += found;
        }
        if (!found) {
            found = FindCommonZone(map.get(), capture.get(), offset, &progress, nullptr, 0);
            ++stats.full;
        }
        ASSERT_EQ(found, 1);
        ASSERT_EQ(FuseImages(map, capture.get(), offset[0], offset[1], last), 1);
    }
    std::cout << "exact near " << stats.nearExact << ", near in the strip " << stats.nearInStrip
              << ", full " << stats.full << "\n";
    EXPECT_GT(stats.nearExact, 0);
    EXPECT_GT(stats.nearInStrip, 0);
    EXPECT_GT(stats.full, 0);

    const int width = kCaptureWidth + (kColumns - 1) * kStepX;
    const int height = kCaptureHeight + (kRows - 1) * kStepY;
    ASSERT_EQ(RasterWidth(map.get()), width);
    ASSERT_EQ(RasterHeightField(map.get()), -height);
    EXPECT_EQ(RasterGetInt(map.get(), RasterField::kXPelsPerMeter), 3779);
    EXPECT_EQ(RasterFileSize(map.get()), 54u + RasterStride(width) * height);
    // Byte for byte: the expected picture as a fresh raster, padding included.
    std::vector<unsigned char> expected =
        RasterBytes(ToRaster(source.Cut(kLeft, kTop, width, height), 3779).get());
    const std::vector<unsigned char> assembled = RasterBytes(map.get());
    ASSERT_EQ(assembled.size(), expected.size());
    EXPECT_TRUE(std::equal(assembled.begin() + 54, assembled.end(), expected.begin() + 54));
    // The last capture's position in the result.
    EXPECT_EQ(last[0], order.back().first * kStepX);
    EXPECT_EQ(last[1], order.back().second * kStepY);
}

INSTANTIATE_TEST_SUITE_P(Sweeps, EngineAssembly,
                         testing::Values(Sweep::RowsFromTopLeft, Sweep::RowsFromBottomRight,
                                         Sweep::ColumnsFromTopLeft));

} // namespace
