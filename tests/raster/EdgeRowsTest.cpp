#include <cstddef>
#include <functional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "RasterTestSupport.h"
#include "ReferenceSearch.h"
#include "raster/CommonZone.h"

namespace {

struct GreenCase
{
    const char* name;
    std::function<unsigned char(std::mt19937&, int x, int y)> green;
};

// The edge map against the rule computed plainly, on pictures whose widths
// leave every tail length after the four-pixel steps, with greens that reach
// every strength: random bytes, only 0 and 255 (the largest squares, where
// the strength is clipped to 255), and slow ramps (small strengths, lengths
// on and around multiples of 5 and perfect squares).
TEST(EdgeRows, EveryValueIsTheRuleOnEveryPicture)
{
    const GreenCase cases[] = {
        {"random", [](std::mt19937& r, int, int) { return static_cast<unsigned char>(r()); }},
        {"extremes", [](std::mt19937& r, int, int) { return r() % 2 == 0 ? 0 : 255; }},
        {"ramps",
         [](std::mt19937& r, int x, int y) {
             return static_cast<unsigned char>((x * (1 + y % 7) + y * 3 + r() % 3) % 256);
         }},
    };
    std::mt19937 random(TestSeed());
    for (const GreenCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const int width : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 64, 131, 517}) {
            SCOPED_TRACE(width);
            const int height = width < 10 ? 5 : 97;
            Picture picture(width, height);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    picture.At(x, y) = {static_cast<unsigned char>(random()), c.green(random, x, y),
                                        static_cast<unsigned char>(random())};
                }
            }
            unsigned char* block = nullptr;
            ASSERT_EQ(BuildEdgeMap(ToRaster(picture, 0, 0x77).get(), &block), 1);
            const RasterPtr edges(block);
            const Picture produced = FromRaster(edges.get());
            const std::vector<int> reference = ReferenceEdgeMap(picture);
            int mismatches = 0;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const Bgr& p = produced.At(x, y);
                    const Bgr expected{
                        0, static_cast<unsigned char>(reference[std::size_t(y) * width + x]), 0};
                    if (p != expected && ++mismatches <= 5) {
                        ADD_FAILURE() << "at " << x << "," << y << ": " << int(p.g) << " for "
                                      << int(expected.g);
                    }
                }
            }
            EXPECT_EQ(RasterBytes(edges.get()).size(), 54 + RasterStride(width) * height);
            // The padding bytes are zero too.
            for (int y = 0; y < height; ++y) {
                const unsigned char* row = RasterStoredRow(edges.get(), y);
                for (int i = 3 * width; i < RasterStride(width); ++i) {
                    EXPECT_EQ(row[i], 0);
                }
            }
        }
    }
}

} // namespace
