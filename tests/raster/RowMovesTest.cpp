#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "raster/RowMoves.h"

namespace {

// Rows moved down inside one block, in as many parts as the machine gives
// them: each destination row holds its source row's bytes at its lead, the
// rest of it the fill when one is given. Moves of a few rows and of
// thousands (several parts, their first rows copied aside), rows that stay
// where they are, a large shift past the first rows (fewer parts, or one,
// since copying aside would take too much), a stride that grows by one byte.
TEST(RowMoves, EveryRowLandsWithItsBytesAndTheFillAroundIt)
{
    const struct
    {
        const char* what;
        int count;
        std::size_t fromStride, rowBase, toStride, lead, rowBytes;
    } cases[] = {
        {"a few rows, wider", 5, 12, 0, 20, 3, 12},
        {"thousands of rows, wider and shifted", 3001, 36, 0, 40, 2, 33},
        {"thousands of rows, one byte wider", 2999, 36, 0, 37, 0, 36},
        {"thousands of rows, the same stride, lower", 3000, 24, 24 * 5, 24, 0, 21},
        {"thousands of rows staying where they are", 2048, 16, 0, 16, 0, 13},
        {"a shift past a third of the rows", 2600, 20, 20 * 900, 28, 4, 20},
        {"wider and lower, on the left", 4097, 30, 3 * 44, 44, 9, 30},
    };
    std::mt19937 random(17);
    for (const auto& c : cases) {
        for (const std::optional<unsigned char> fill :
             {std::optional<unsigned char>(0xEE), std::optional<unsigned char>()}) {
            SCOPED_TRACE(testing::Message() << c.what << (fill ? ", filled" : ""));
            const std::size_t size = c.rowBase + c.count * c.toStride;
            std::vector<unsigned char> block(size);
            for (unsigned char& byte : block) {
                byte = static_cast<unsigned char>(random());
            }
            const std::vector<unsigned char> before = block;
            MoveRowsDown(
                {block.data(), c.count, c.fromStride, c.rowBase, c.toStride, c.lead, c.rowBytes},
                fill);
            for (int i = 0; i < c.count; ++i) {
                const unsigned char* row = block.data() + c.rowBase + i * c.toStride;
                const unsigned char* from = before.data() + i * c.fromStride;
                ASSERT_EQ(std::vector<unsigned char>(row + c.lead, row + c.lead + c.rowBytes),
                          std::vector<unsigned char>(from, from + c.rowBytes))
                    << "row " << i;
                if (fill) {
                    for (std::size_t b = 0; b < c.toStride; ++b) {
                        if (b < c.lead || b >= c.lead + c.rowBytes) {
                            ASSERT_EQ(row[b], *fill) << "row " << i << ", byte " << b;
                        }
                    }
                }
            }
        }
    }
}

} // namespace
