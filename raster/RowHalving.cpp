#include "raster/RowHalving.h"

#include <cstddef>
#include <initializer_list>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TESSALY_HALVE_ROW_SSSE3 1
#endif

void HalveRowPortable(const unsigned char* __restrict upper, const unsigned char* __restrict lower,
                      unsigned char* __restrict out, int width)
{
    for (int x = 0; x < width; ++x) {
        const unsigned char* a = upper + 6 * static_cast<std::size_t>(x);
        const unsigned char* b = lower + 6 * static_cast<std::size_t>(x);
        unsigned char* o = out + 3 * static_cast<std::size_t>(x);
        for (int c = 0; c < 3; ++c) {
            o[c] = static_cast<unsigned char>((a[c] + a[c + 3] + b[c] + b[c + 3]) / 4);
        }
    }
}

#ifdef TESSALY_HALVE_ROW_SSSE3

bool HalveRowSsse3Available()
{
    return __builtin_cpu_supports("ssse3");
}

bool HalveRowAvx2Available()
{
    return __builtin_cpu_supports("avx2");
}

bool HalveRowAvx512Available()
{
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi");
}

namespace {

// The truncated mean of four bytes in each of the 16 lanes, without widening.
// pavgb rounds up: with p = avg(a, b) and q = avg(c, d), a + b = 2p - l1 and
// c + d = 2q - l2 (l1, l2 the low bits of a ^ b and c ^ d); with m = avg(p, q),
// p + q = 2m - e (e the low bit of p ^ q). The sum is 4m - 2e - l1 - l2, so
// its floor quarter is m, less one when any of e, l1, l2 is set.
__attribute__((target("ssse3"))) inline __m128i MeanOfFour(__m128i a, __m128i b, __m128i c,
                                                           __m128i d)
{
    const __m128i p = _mm_avg_epu8(a, b);
    const __m128i q = _mm_avg_epu8(c, d);
    const __m128i m = _mm_avg_epu8(p, q);
    const __m128i lost =
        _mm_or_si128(_mm_xor_si128(p, q), _mm_or_si128(_mm_xor_si128(a, b), _mm_xor_si128(c, d)));
    return _mm_sub_epi8(m, _mm_and_si128(lost, _mm_set1_epi8(1)));
}

// The means of the 16 bytes at offset: lane i combines the byte at i with the
// byte 3 further (the same colour of the next pixel) in both rows.
__attribute__((target("ssse3"))) inline __m128i
Means(const unsigned char* upper, const unsigned char* lower, std::size_t offset)
{
    const auto load = [](const unsigned char* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    return MeanOfFour(load(upper + offset), load(lower + offset), load(upper + offset + 3),
                      load(lower + offset + 3));
}

// Stores the 8 output pixels of 16 source pixels whose means (at every
// source byte) are m0, m1 and m2: the means of the first pixel of each pair,
// bytes 6k, 6k + 1 and 6k + 2, gathered by byte shuffles.
__attribute__((target("ssse3"))) inline void StoreFirstOfPairs(__m128i m0, __m128i m1, __m128i m2,
                                                               unsigned char* out)
{
    constexpr char Z = -1; // a shuffle index that yields zero
    const __m128i first0 = _mm_setr_epi8(0, 1, 2, 6, 7, 8, 12, 13, 14, Z, Z, Z, Z, Z, Z, Z);
    const __m128i first1 = _mm_setr_epi8(Z, Z, Z, Z, Z, Z, Z, Z, Z, 2, 3, 4, 8, 9, 10, 14);
    const __m128i second1 = _mm_setr_epi8(15, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z);
    const __m128i second2 = _mm_setr_epi8(Z, 0, 4, 5, 6, 10, 11, 12, Z, Z, Z, Z, Z, Z, Z, Z);
    const __m128i low = _mm_or_si128(_mm_shuffle_epi8(m0, first0), _mm_shuffle_epi8(m1, first1));
    const __m128i high = _mm_or_si128(_mm_shuffle_epi8(m1, second1), _mm_shuffle_epi8(m2, second2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), low);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), high);
}

// MeanOfFour on 32 lanes.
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

// Means on 32 lanes.
__attribute__((target("avx2"))) inline __m256i
Means32(const unsigned char* upper, const unsigned char* lower, std::size_t offset)
{
    const auto* u = reinterpret_cast<const __m256i*>(upper + offset);
    const auto* l = reinterpret_cast<const __m256i*>(lower + offset);
    const auto* u3 = reinterpret_cast<const __m256i*>(upper + offset + 3);
    const auto* l3 = reinterpret_cast<const __m256i*>(lower + offset + 3);
    return MeanOfFour(_mm256_loadu_si256(u), _mm256_loadu_si256(l), _mm256_loadu_si256(u3),
                      _mm256_loadu_si256(l3));
}

// How far ahead of a step the source rows are asked for, in bytes.
constexpr std::size_t kPrefetchAhead = 4096;

// The source byte of each output byte of a 21-pixel step, for the first
// (second) pixel of each pair: byte 6j + c (6j + c + 3) for output byte
// 3j + c. Lane 63 is not stored.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i PairIndices(int second)
{
    alignas(64) unsigned char indices[64] = {};
    for (int k = 0; k < 63; ++k) {
        indices[k] = static_cast<unsigned char>(6 * (k / 3) + k % 3 + 3 * second);
    }
    return _mm512_load_si512(indices);
}

} // namespace

__attribute__((target("ssse3"))) void
HalveRowSsse3(const unsigned char* upper, const unsigned char* lower, unsigned char* out, int width)
{
    // A step makes 8 output pixels from 16 source pixels (48 bytes); its last
    // load reads 51 bytes from its start. Steps run while those stay within
    // the 6 x width source bytes; the rest is done plainly.
    const std::size_t sourceBytes = 6 * static_cast<std::size_t>(width);
    std::size_t x = 0;
    for (; 6 * x + 51 <= sourceBytes; x += 8) {
        const std::size_t s = 6 * x;
        StoreFirstOfPairs(Means(upper, lower, s), Means(upper, lower, s + 16),
                          Means(upper, lower, s + 32), out + 3 * x);
    }
    HalveRowPortable(upper + 6 * x, lower + 6 * x, out + 3 * x, width - static_cast<int>(x));
}

__attribute__((target("avx2"))) void
HalveRowAvx2(const unsigned char* upper, const unsigned char* lower, unsigned char* out, int width)
{
    // A step makes 16 output pixels from 32 source pixels (96 bytes), the
    // means computed on 32 lanes and gathered 16 lanes at a time; its last
    // load reads 99 bytes from its start. The rest goes 8 pixels a step.
    const std::size_t sourceBytes = 6 * static_cast<std::size_t>(width);
    std::size_t x = 0;
    for (; 6 * x + 99 <= sourceBytes; x += 16) {
        const std::size_t s = 6 * x;
        const __m256i m01 = Means32(upper, lower, s);
        const __m256i m23 = Means32(upper, lower, s + 32);
        const __m256i m45 = Means32(upper, lower, s + 64);
        StoreFirstOfPairs(_mm256_castsi256_si128(m01), _mm256_extracti128_si256(m01, 1),
                          _mm256_castsi256_si128(m23), out + 3 * x);
        StoreFirstOfPairs(_mm256_extracti128_si256(m23, 1), _mm256_castsi256_si128(m45),
                          _mm256_extracti128_si256(m45, 1), out + 3 * x + 24);
    }
    HalveRowSsse3(upper + 6 * x, lower + 6 * x, out + 3 * x, width - static_cast<int>(x));
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void
HalveRowAvx512(const unsigned char* upper, const unsigned char* lower, unsigned char* out,
               int width)
{
    // The rows are averaged first, byte for byte (p, rounded up, with the
    // low bit lost in x), then the bytes of the two pixels of each pair are
    // gathered apart by byte permutes across the 128 bytes of a step and
    // averaged: the same exact correction as MeanOfFour. A step makes 21
    // output pixels from 42 source pixels (126 bytes) and loads 128 bytes;
    // the rest goes 16 pixels a step.
    static const __m512i first = PairIndices(0);
    static const __m512i second = PairIndices(1);
    const __m512i one = _mm512_set1_epi8(1);
    const __mmask64 stored = (__mmask64{1} << 63) - 1;
    const std::size_t sourceBytes = 6 * static_cast<std::size_t>(width);
    std::size_t x = 0;
    for (; 6 * x + 128 <= sourceBytes; x += 21) {
        const std::size_t s = 6 * x;
        // The two rows are two streams from memory: asking for them well
        // ahead keeps the loads from waiting on it. Hints past the end of a
        // row are harmless.
        for (const unsigned char* row : {upper, lower}) {
            _mm_prefetch(reinterpret_cast<const char*>(row + s + kPrefetchAhead), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(row + s + kPrefetchAhead + 64), _MM_HINT_T0);
        }
        const __m512i u0 = _mm512_loadu_si512(upper + s);
        const __m512i u1 = _mm512_loadu_si512(upper + s + 64);
        const __m512i l0 = _mm512_loadu_si512(lower + s);
        const __m512i l1 = _mm512_loadu_si512(lower + s + 64);
        const __m512i p0 = _mm512_avg_epu8(u0, l0);
        const __m512i p1 = _mm512_avg_epu8(u1, l1);
        const __m512i x0 = _mm512_xor_si512(u0, l0);
        const __m512i x1 = _mm512_xor_si512(u1, l1);
        const __m512i a = _mm512_permutex2var_epi8(p0, first, p1);
        const __m512i b = _mm512_permutex2var_epi8(p0, second, p1);
        const __m512i la = _mm512_permutex2var_epi8(x0, first, x1);
        const __m512i lb = _mm512_permutex2var_epi8(x0, second, x1);
        // 0xfe: the or of the three operands.
        const __m512i lost = _mm512_ternarylogic_epi32(_mm512_xor_si512(a, b), la, lb, 0xfe);
        const __m512i mean = _mm512_sub_epi8(_mm512_avg_epu8(a, b), _mm512_and_si512(lost, one));
        _mm512_mask_storeu_epi8(out + 3 * x, stored, mean);
    }
    HalveRowAvx2(upper + 6 * x, lower + 6 * x, out + 3 * x, width - static_cast<int>(x));
}

#else

bool HalveRowSsse3Available()
{
    return false;
}

bool HalveRowAvx2Available()
{
    return false;
}

bool HalveRowAvx512Available()
{
    return false;
}

void HalveRowSsse3(const unsigned char* upper, const unsigned char* lower, unsigned char* out,
                   int width)
{
    HalveRowPortable(upper, lower, out, width);
}

void HalveRowAvx2(const unsigned char* upper, const unsigned char* lower, unsigned char* out,
                  int width)
{
    HalveRowPortable(upper, lower, out, width);
}

void HalveRowAvx512(const unsigned char* upper, const unsigned char* lower, unsigned char* out,
                    int width)
{
    HalveRowPortable(upper, lower, out, width);
}

#endif

void HalveRow(const unsigned char* upper, const unsigned char* lower, unsigned char* out, int width)
{
    static const auto form = HalveRowAvx512Available()  ? HalveRowAvx512
                             : HalveRowAvx2Available()  ? HalveRowAvx2
                             : HalveRowSsse3Available() ? HalveRowSsse3
                                                        : HalveRowPortable;
    form(upper, lower, out, width);
}
