#pragma once

// Where a 100 x 100 capture block equals the map, found without reading every
// map row. A block placed anywhere in the map covers exactly one map row of
// each residue modulo 100, so the rows of one residue, looked up for all the
// rows of the block, meet every placement once: a short key of each block row
// goes into a bit set, each position of those map rows is hashed through it,
// and a hit is checked against the whole block. A row of one colour makes no
// key; the placements that meet such a row in the first residue meet a keyed
// row in another residue, read as well.
//
// Built per block, on the caller's thread: 8 KB of pre-filter and the keys
// for each residue read (up to 32), nothing kept.

#include <array>
#include <cstdint>
#include <vector>

#include "raster/BlockMatching.h"

namespace row_index {

// The centre of a map block.
struct Position
{
    int k = 0;
    int j = 0;
    bool operator==(const Position&) const = default;
};

// The first wanted (1 or 2) map centres (k, j) in scan order (rows from the
// top, each from the left) with kHalf <= k < width - kHalf and
// kHalf <= j < rows - kHalf whose block equals the capture block centred at
// (x, y), which must fit in the capture. Stores them in out and returns how
// many there are (0 to wanted), or -1 when the index cannot decide: too many
// rows of the block are of one colour, or the keys hit so often that checking
// them would cost more than scanning every position.
int FirstEqualPositions(const block_matching::Image& map, const block_matching::Image& capture,
                        int x, int y, int wanted, Position out[2]);

// Every map centre in the same range whose block equals the capture block
// centred at (x, y), in no particular order, stopping once there are more
// than limit of them. Stores them in out and returns how many there are (at
// most limit + 1), or -1, with out left empty, when the index cannot decide
// (as above).
int EqualPositions(const block_matching::Image& map, const block_matching::Image& capture, int x,
                   int y, int limit, std::vector<Position>& out);

// The key of one row of a capture block: the 8 bytes from the pixel at column
// (0 to 97 from the block's left edge), or column -1 for a row of one colour.
struct RowKey
{
    int column = -1;
    std::uint64_t key = 0;
};

// The keys of the 100 rows of the capture block centred at (x, y).
std::array<RowKey, block_matching::kBlock> BlockRowKeys(const block_matching::Image& capture, int x,
                                                        int y);

// The bit of the pre-filter that a key selects.
unsigned KeyBit(std::uint64_t key);

} // namespace row_index
