#include "raster/BlockMatching.h"

#include <cstring>

#include "raster/MapRaster.h"
#include "raster/RowScan.h"

namespace block_matching {

Image::Image(const unsigned char* raster)
    : pixels(RasterPixels(raster)),
      stride(static_cast<std::size_t>(RasterStride(RasterWidth(raster)))),
      width(RasterWidth(raster)), rows(RasterRows(raster))
{
}

bool BlocksEqual(const Image& map, int k, int j, const Image& capture, int x, int y)
{
    for (int r = -kHalf; r < kHalf; ++r) {
        if (std::memcmp(map.Pixel(k - kHalf, j + r), capture.Pixel(x - kHalf, y + r), 3 * kBlock) !=
            0) {
            return false;
        }
    }
    return true;
}

bool BlockTextured(const Image& image, int x, int y)
{
    const unsigned char* origin = image.Pixel(x - kHalf, y - kHalf);
    for (int r = -kHalf; r < kHalf; ++r) {
        const unsigned char* p = image.Pixel(x - kHalf, y + r);
        for (int i = 0; i < 3 * kBlock; ++i) {
            const int difference = p[i] - origin[i % 3];
            if (difference > kUniformTolerance || difference < -kUniformTolerance) {
                return true;
            }
        }
    }
    return false;
}

ColourPattern::ColourPattern(const unsigned char* colour)
{
    std::memcpy(m_colour, colour, 3);
}

int NextMatch(const ColourPattern& a, const unsigned char* row, const ColourPattern* b,
              const unsigned char* other, int shift, int k, int end)
{
    return FindPixelPair(a.colour(), row, b != nullptr ? b->colour() : nullptr, other, shift, k,
                         end);
}

BlockProbe FindBlockProbe(const Image& capture, int x, int y)
{
    const unsigned char* centre = capture.Pixel(x, y);
    for (int d = 1; d <= kHalf; ++d) {
        for (int c : {d, -d}) {
            if (c < kHalf && !SamePixel(centre, capture.Pixel(x + c, y))) {
                return {c, 0, true};
            }
        }
    }
    for (int r = -kHalf; r < kHalf; ++r) {
        for (int c = -kHalf; c < kHalf; ++c) {
            if (!SamePixel(centre, capture.Pixel(x + c, y + r))) {
                return {c, r, true};
            }
        }
    }
    return {};
}

} // namespace block_matching
