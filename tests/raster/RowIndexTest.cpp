// The row index against every position of the map, on the purpose-built
// cases: the first one or two equal blocks in scan order, or all of them up to
// a limit, or the dense scan's turn exactly where a case is built for it.

#include <algorithm>
#include <iostream>
#include <vector>

#include <gtest/gtest.h>

#include "RasterTestSupport.h"
#include "ReferenceSearch.h"
#include "SearchFixtures.h"
#include "raster/BlockMatching.h"
#include "raster/RowIndex.h"

namespace {

bool InScanOrder(const row_index::Position& a, const row_index::Position& b)
{
    return a.j < b.j || (a.j == b.j && a.k < b.k);
}

// Every centre whose block equals the capture's, rows from the top, each
// from the left, within the range the search scans.
std::vector<row_index::Position> EqualPositions(const Picture& map, const Picture& capture, int x,
                                                int y)
{
    std::vector<row_index::Position> equal;
    for (int j = 50; j < map.height - 50; ++j) {
        for (int k = 50; k < map.width - 50; ++k) {
            if (map.At(k, j) == capture.At(x, y) &&
                ReferenceCompareBlocks(map, capture, k, j, x, y) != 0) {
                equal.push_back({k, j});
            }
        }
    }
    return equal;
}

TEST(RowIndex, FindsTheEqualBlocksOrLeavesThemToTheDenseScan)
{
    const std::uint32_t seed = TestSeed();
    std::cout << "seed " << seed << " (set TESSALY_TEST_SEED to replay)\n";
    for (const SearchCase& c : PurposeBuiltSearchCases(seed)) {
        SCOPED_TRACE(c.name);
        const RasterPtr mapRaster = ToRaster(c.map);
        const RasterPtr captureRaster = ToRaster(c.capture);
        const block_matching::Image map(mapRaster.get());
        const block_matching::Image capture(captureRaster.get());
        int decided = 0;
        int undecided = 0;
        for (const auto& [x, y] : BlockCentres(c.capture)) {
            // The search looks up only the textured blocks.
            if (ReferenceCompareBlocks(c.capture, c.capture, x, y, x, y) != 1) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << "block centred at (" << x << ", " << y << ")");
            const std::vector<row_index::Position> equal = EqualPositions(c.map, c.capture, x, y);
            for (const int limit : {0, 1, 64, 1 << 20}) {
                SCOPED_TRACE(testing::Message() << "at most " << limit << " + 1");
                std::vector<row_index::Position> all;
                const int count = row_index::EqualPositions(map, capture, x, y, limit, all);
                if (count < 0) {
                    EXPECT_NE(c.path, IndexPath::Decides);
                    EXPECT_TRUE(all.empty());
                    continue;
                }
                EXPECT_NE(c.path, IndexPath::FallsBack);
                ASSERT_EQ(count, static_cast<int>(all.size()));
                ASSERT_EQ(count, std::min<int>(limit + 1, static_cast<int>(equal.size())));
                // Found once each, every one equal: all of them when within the limit.
                std::sort(all.begin(), all.end(), InScanOrder);
                EXPECT_TRUE(std::adjacent_find(all.begin(), all.end()) == all.end());
                EXPECT_TRUE(
                    std::includes(equal.begin(), equal.end(), all.begin(), all.end(), InScanOrder));
            }
            for (int wanted : {1, 2}) {
                row_index::Position found[2];
                const int count = row_index::FirstEqualPositions(map, capture, x, y, wanted, found);
                if (count < 0) {
                    ++undecided;
                    EXPECT_NE(c.path, IndexPath::Decides);
                    continue;
                }
                ++decided;
                EXPECT_NE(c.path, IndexPath::FallsBack);
                ASSERT_EQ(count, std::min<int>(wanted, static_cast<int>(equal.size())));
                for (int i = 0; i < count; ++i) {
                    EXPECT_EQ(found[i].k, equal[i].k) << i;
                    EXPECT_EQ(found[i].j, equal[i].j) << i;
                }
            }
        }
        if (c.path == IndexPath::Decides) {
            EXPECT_GT(decided, 0);
        }
        if (c.path == IndexPath::FallsBack) {
            EXPECT_GT(undecided, 0);
        }
    }
}

} // namespace
