#pragma once

// The pieces the searches share for finding a 100 x 100 capture block in the
// map by exact equality: row access to top-down rasters, block comparison,
// the uniform-block test, and a fast scan of a map row for the positions
// where the block's centre pixel (and a second pixel of it) match. Internal
// to the engine; no state, no lock.

#include <cstddef>

typedef unsigned char Bytes16 __attribute__((vector_size(16)));
typedef signed char Mask16 __attribute__((vector_size(16)));

namespace block_matching {

inline constexpr int kHalf = 50;   // a block spans centre - 50 to centre + 49
inline constexpr int kBlock = 100; // block side, and the spacing of the block grid
inline constexpr int kUniformTolerance = 20;

// A top-down raster seen as rows of pixels.
struct Image
{
    explicit Image(const unsigned char* raster);
    const unsigned char* Row(int y) const { return pixels + static_cast<std::size_t>(y) * stride; }
    const unsigned char* Pixel(int x, int y) const
    {
        return Row(y) + 3 * static_cast<std::size_t>(x);
    }

    const unsigned char* pixels;
    std::size_t stride;
    int width;
    int rows;
};

inline bool SamePixel(const unsigned char* a, const unsigned char* b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// The map block centred at (k, j) equals the capture block centred at (x, y);
// both blocks must fit.
bool BlocksEqual(const Image& map, int k, int j, const Image& capture, int x, int y);

// True when some pixel of the block differs from its top-left pixel by more
// than the tolerance in one of its bytes.
bool BlockTextured(const Image& image, int x, int y);

// One colour laid out for comparing 16 pixels (48 bytes) of a row at once:
// each byte is compared with the colour repeated with period 3, the results
// of three consecutive bytes are ANDed, and only the positions that start a
// pixel are kept.
class ColourPattern
{
public:
    explicit ColourPattern(const unsigned char* colour);

    // Set where one of the 16 pixels from p has the colour. Reads 2 bytes
    // past the 48.
    Mask16 Chunk(const unsigned char* p) const;

    bool Matches(const unsigned char* pixel) const { return SamePixel(pixel, m_colour); }

private:
    unsigned char m_colour[3];
    Bytes16 m_first[3];
    Bytes16 m_second[3];
    Bytes16 m_third[3];
    Mask16 m_start[3];
};

// The first k in [k, end) where pixel k of row has colour a and, when b is
// given, pixel k + shift of other has colour b. Chunks without such a k are
// skipped 16 pixels at a time; the chunk test reads 2 bytes past a chunk,
// which the rows must hold (the searches leave 50 pixels on each side).
int NextMatch(const ColourPattern& a, const unsigned char* row, const ColourPattern* b,
              const unsigned char* other, int shift, int k, int end);

// A second pixel of the block centred at (x, y) whose colour differs from the
// centre's: the nearest to the centre in its row if there is one, otherwise
// the first in scan order. A position can only hold the block when both match.
struct BlockProbe
{
    int dx = 0;
    int dy = 0;
    bool found = false;
};
BlockProbe FindBlockProbe(const Image& capture, int x, int y);

} // namespace block_matching
