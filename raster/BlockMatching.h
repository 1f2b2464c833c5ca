#pragma once

// The pieces the searches share for finding a 100 x 100 capture block in the
// map by exact equality: row access to top-down rasters, block comparison,
// the uniform-block test, and a fast scan of a map row for the positions
// where the block's centre pixel (and a second pixel of it) match. Internal
// to the engine; no state, no lock.

#include <cstddef>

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

// One colour searched for along map rows.
class ColourPattern
{
public:
    explicit ColourPattern(const unsigned char* colour);

    const unsigned char* colour() const { return m_colour; }
    bool Matches(const unsigned char* pixel) const { return SamePixel(pixel, m_colour); }

private:
    unsigned char m_colour[3];
};

// The first k in [k, end) where pixel k of row has colour a and, when b is
// given, pixel k + shift of other has colour b (FindPixelPair).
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
