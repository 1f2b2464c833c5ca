#include "raster/BlockMatching.h"

#include <cstdint>
#include <cstring>

#include "raster/MapRaster.h"

namespace block_matching {

namespace {

Bytes16 Load16(const unsigned char* p)
{
    Bytes16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

bool AnySet(Mask16 m)
{
    std::uint64_t halves[2];
    std::memcpy(halves, &m, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

} // namespace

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
    for (int v = 0; v < 3; ++v) {
        for (int i = 0; i < 16; ++i) {
            const int position = 16 * v + i;
            m_first[v][i] = colour[position % 3];
            m_second[v][i] = colour[(position + 1) % 3];
            m_third[v][i] = colour[(position + 2) % 3];
            m_start[v][i] = position % 3 == 0 ? -1 : 0;
        }
    }
}

Mask16 ColourPattern::Chunk(const unsigned char* p) const
{
    Mask16 found = {};
    for (int v = 0; v < 3; ++v) {
        const unsigned char* q = p + 16 * v;
        found |= (Load16(q) == m_first[v]) & (Load16(q + 1) == m_second[v]) &
                 (Load16(q + 2) == m_third[v]) & m_start[v];
    }
    return found;
}

int NextMatch(const ColourPattern& a, const unsigned char* row, const ColourPattern* b,
              const unsigned char* other, int shift, int k, int end)
{
    for (; k + 16 <= end; k += 16) {
        const std::size_t at = 3 * static_cast<std::size_t>(k);
        Mask16 found = a.Chunk(row + at);
        if (b != nullptr) {
            found &= b->Chunk(other + 3 * static_cast<std::size_t>(k + shift));
        }
        if (AnySet(found)) {
            break;
        }
    }
    for (; k < end; ++k) {
        const std::size_t at = 3 * static_cast<std::size_t>(k);
        if (a.Matches(row + at) &&
            (b == nullptr || b->Matches(other + 3 * static_cast<std::size_t>(k + shift)))) {
            return k;
        }
    }
    return end;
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
