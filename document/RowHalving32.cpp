#include "document/RowHalving32.h"

#include <cstddef>

#include "raster/VectorExtensions.h"

#ifdef TESSALY_X86_VECTORS
#include <immintrin.h>
#endif

void HalveRow32Portable(const unsigned char* __restrict upper,
                        const unsigned char* __restrict lower, unsigned char* __restrict out,
                        int width)
{
    for (int x = 0; x < width; ++x) {
        const std::size_t s = 8 * static_cast<std::size_t>(x);
        const std::size_t o = 4 * static_cast<std::size_t>(x);
        for (int c = 0; c < 4; ++c) {
            out[o + c] = static_cast<unsigned char>(
                (unsigned(upper[s + c]) + upper[s + 4 + c] + lower[s + c] + lower[s + 4 + c]) / 4);
        }
    }
}

bool HalveRow32Avx2Available()
{
    return ProcessorRuns(VectorExtension::kAvx2);
}

#ifdef TESSALY_X86_VECTORS

namespace {

// The truncated mean of four bytes in each of the 32 lanes, without widening.
// pavgb rounds up: with p = avg(a, b) and q = avg(c, d), a + b = 2p - l1 and
// c + d = 2q - l2 (l1, l2 the low bits of a ^ b and c ^ d); with m = avg(p, q),
// p + q = 2m - e (e the low bit of p ^ q). The sum is 4m - 2e - l1 - l2, so
// its floor quarter is m, less one when any of e, l1, l2 is set.
__attribute__((target("avx2"))) inline __m256i MeanOfFour(__m256i a, __m256i b, __m256i c,
                                                          __m256i d)
{
    const __m256i p = _mm256_avg_epu8(a, b);
    const __m256i q = _mm256_avg_epu8(c, d);
    const __m256i m = _mm256_avg_epu8(p, q);
    const __m256i lost = _mm256_or_si256(
        _mm256_xor_si256(p, q), _mm256_or_si256(_mm256_xor_si256(a, b), _mm256_xor_si256(c, d)));
    return _mm256_sub_epi8(m, _mm256_and_si256(lost, _mm256_set1_epi8(1)));
}

// The even and the odd pixels of 16 source pixels, each in order.
__attribute__((target("avx2"))) inline void Deinterleave(const unsigned char* row, __m256i& even,
                                                         __m256i& odd)
{
    const __m256 low = _mm256_loadu_ps(reinterpret_cast<const float*>(row));
    const __m256 high = _mm256_loadu_ps(reinterpret_cast<const float*>(row + 32));
    // Within each 128-bit half: pixels 0, 2 of low and 0, 2 of high; then the
    // halves' 64-bit quarters put back in order.
    const __m256 e = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 o = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
    even = _mm256_permute4x64_epi64(_mm256_castps_si256(e), _MM_SHUFFLE(3, 1, 2, 0));
    odd = _mm256_permute4x64_epi64(_mm256_castps_si256(o), _MM_SHUFFLE(3, 1, 2, 0));
}

} // namespace

__attribute__((target("avx2"))) void HalveRow32Avx2(const unsigned char* upper,
                                                    const unsigned char* lower, unsigned char* out,
                                                    int width)
{
    // A step makes 8 output pixels from 16 source pixels (64 bytes a row).
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const std::size_t s = 8 * static_cast<std::size_t>(x);
        __m256i a, b, c, d;
        Deinterleave(upper + s, a, b);
        Deinterleave(lower + s, c, d);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * static_cast<std::size_t>(x)),
                            MeanOfFour(a, b, c, d));
    }
    const std::size_t done = static_cast<std::size_t>(x);
    HalveRow32Portable(upper + 8 * done, lower + 8 * done, out + 4 * done, width - x);
}

#else

void HalveRow32Avx2(const unsigned char* upper, const unsigned char* lower, unsigned char* out,
                    int width)
{
    HalveRow32Portable(upper, lower, out, width);
}

#endif

void HalveRow32(const unsigned char* upper, const unsigned char* lower, unsigned char* out,
                int width)
{
    static const bool avx2 = HalveRow32Avx2Available();
    if (avx2) {
        HalveRow32Avx2(upper, lower, out, width);
    } else {
        HalveRow32Portable(upper, lower, out, width);
    }
}
