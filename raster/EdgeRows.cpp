#include "raster/EdgeRows.h"

#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The edge at x from the green values of the rows above, at and below, the
// strength computed exactly as the rule states.
unsigned char EdgeAt(const float* up, const float* mid, const float* down, int x)
{
    const auto g = [](const float* row, int i) { return static_cast<int>(row[i]); };
    const int north =
        5 * (g(up, x - 1) + g(up, x) + g(up, x + 1)) -
        3 * (g(mid, x - 1) + g(mid, x + 1) + g(down, x - 1) + g(down, x) + g(down, x + 1));
    const int east = 5 * (g(up, x + 1) + g(mid, x + 1) + g(down, x + 1)) -
                     3 * (g(up, x - 1) + g(up, x) + g(mid, x - 1) + g(down, x - 1) + g(down, x));
    const int squares = north * north + east * east;
    const int length = static_cast<int>(static_cast<float>(std::sqrt(squares)));
    const int edge = length / 5;
    return static_cast<unsigned char>(edge < 255 ? edge : 255);
}

// Edges of x = 1 .. width - 2 into edges[x].
void EdgeRow(const float* up, const float* mid, const float* down, int width, unsigned char* edges)
{
    int x = 1;
#if defined(__SSE2__)
    // Eight pixels a step, in single precision: the sums and N^2 + E^2 are
    // integers below 2^24, hence exact, wherever the edge stays under 255
    // (larger squares are rounded, but only among values that give 255). The
    // float square root of an exact integer is the double one rounded to
    // float, so every length is the one the rule gives.
    const __m128 five = _mm_set1_ps(5.0f);
    const __m128 three = _mm_set1_ps(3.0f);
    const auto lengths = [&](int at) {
        const __m128 u0 = _mm_loadu_ps(up + at - 1);
        const __m128 u1 = _mm_loadu_ps(up + at);
        const __m128 u2 = _mm_loadu_ps(up + at + 1);
        const __m128 m0 = _mm_loadu_ps(mid + at - 1);
        const __m128 m2 = _mm_loadu_ps(mid + at + 1);
        const __m128 d0 = _mm_loadu_ps(down + at - 1);
        const __m128 d1 = _mm_loadu_ps(down + at);
        const __m128 d2 = _mm_loadu_ps(down + at + 1);
        const __m128 upLeft = _mm_add_ps(u0, u1);
        const __m128 downLeft = _mm_add_ps(d0, d1);
        const __m128 north =
            _mm_sub_ps(_mm_mul_ps(five, _mm_add_ps(upLeft, u2)),
                       _mm_mul_ps(three, _mm_add_ps(_mm_add_ps(m0, m2), _mm_add_ps(downLeft, d2))));
        const __m128 east =
            _mm_sub_ps(_mm_mul_ps(five, _mm_add_ps(_mm_add_ps(u2, m2), d2)),
                       _mm_mul_ps(three, _mm_add_ps(upLeft, _mm_add_ps(m0, downLeft))));
        const __m128 squares = _mm_add_ps(_mm_mul_ps(north, north), _mm_mul_ps(east, east));
        return _mm_cvttps_epi32(_mm_sqrt_ps(squares));
    };
    // Lengths stay below 5411, so they fit 16 bits, where (L x 52429) >> 18
    // is L / 5; bytes saturate at 255.
    const __m128i fifth = _mm_set1_epi16(static_cast<short>(52429));
    for (; x + 8 <= width - 1; x += 8) {
        const __m128i length = _mm_packs_epi32(lengths(x), lengths(x + 4));
        const __m128i edge = _mm_srli_epi16(_mm_mulhi_epu16(length, fifth), 2);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(edges + x), _mm_packus_epi16(edge, edge));
    }
#endif
    for (; x + 1 < width; ++x) {
        edges[x] = EdgeAt(up, mid, down, x);
    }
}

void LoadGreens(const unsigned char* row, int width, float* greens)
{
    for (int x = 0; x < width; ++x) {
        greens[x] = row[3 * static_cast<std::size_t>(x) + 1];
    }
}

} // namespace

void BuildEdgeRows(const unsigned char* pixels, std::size_t stride, int width, int rows,
                   unsigned char* edgePixels)
{
    if (width < 3 || rows < 3) {
        return;
    }
    // The green values of three consecutive rows, each row read once.
    const std::size_t w = static_cast<std::size_t>(width);
    std::vector<float> greens(3 * w);
    std::vector<unsigned char> edges(w);
    LoadGreens(pixels, width, greens.data());
    LoadGreens(pixels + stride, width, greens.data() + w);
    for (int y = 1; y + 1 < rows; ++y) {
        float* up = greens.data() + static_cast<std::size_t>((y - 1) % 3) * w;
        float* mid = greens.data() + static_cast<std::size_t>(y % 3) * w;
        float* down = greens.data() + static_cast<std::size_t>((y + 1) % 3) * w;
        LoadGreens(pixels + static_cast<std::size_t>(y + 1) * stride, width, down);
        EdgeRow(up, mid, down, width, edges.data());
        unsigned char* edgeRow = edgePixels + static_cast<std::size_t>(y) * stride + 1;
        for (int x = 1; x + 1 < width; ++x) {
            edgeRow[3 * static_cast<std::size_t>(x)] = edges[static_cast<std::size_t>(x)];
        }
    }
}
