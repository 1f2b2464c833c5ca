#include "raster/RowScan.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TESSALY_ROW_SCAN_AVX2 1
#endif

namespace {

bool SamePixel(const unsigned char* p, const unsigned char* colour)
{
    return p[0] == colour[0] && p[1] == colour[1] && p[2] == colour[2];
}

// The full test at one position, once a first byte has matched.
bool PairAt(const unsigned char* a, const unsigned char* row, const unsigned char* b,
            const unsigned char* other, int shift, int k)
{
    return SamePixel(row + 3 * static_cast<std::size_t>(k), a) &&
           (b == nullptr || SamePixel(other + 3 * static_cast<std::ptrdiff_t>(k + shift), b));
}

typedef unsigned char Bytes16 __attribute__((vector_size(16)));
typedef signed char Mask16 __attribute__((vector_size(16)));

Bytes16 Load16(const unsigned char* p)
{
    Bytes16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Set at the bytes of 48 that start a pixel, for each of the three vectors.
struct PixelStarts
{
    PixelStarts()
    {
        for (int v = 0; v < 3; ++v) {
            for (int i = 0; i < 16; ++i) {
                masks[v][i] = (16 * v + i) % 3 == 0 ? -1 : 0;
            }
        }
    }
    Mask16 masks[3];
};

// Set where one of the 16 pixels from p has the first byte of colour.
Mask16 FirstBytes(const unsigned char* p, unsigned char first, const PixelStarts& starts)
{
    const Bytes16 wanted = {first, first, first, first, first, first, first, first,
                            first, first, first, first, first, first, first, first};
    return ((Load16(p) == wanted) & starts.masks[0]) |
           ((Load16(p + 16) == wanted) & starts.masks[1]) |
           ((Load16(p + 32) == wanted) & starts.masks[2]);
}

bool AnySet(Mask16 m)
{
    std::uint64_t halves[2];
    std::memcpy(halves, &m, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

// 16 pixels a step: only the first byte of each colour is compared, and the
// pixels of a step where both first bytes match are tested fully, in order.
int FindPortable(const unsigned char* a, const unsigned char* row, const unsigned char* b,
                 const unsigned char* other, int shift, int k, int end)
{
    static const PixelStarts starts;
    for (; k + 16 <= end; k += 16) {
        Mask16 found = FirstBytes(row + 3 * static_cast<std::size_t>(k), a[0], starts);
        if (b != nullptr) {
            found &= FirstBytes(other + 3 * static_cast<std::ptrdiff_t>(k + shift), b[0], starts);
        }
        if (!AnySet(found)) {
            continue;
        }
        for (int i = k; i < k + 16; ++i) {
            if (PairAt(a, row, b, other, shift, i)) {
                return i;
            }
        }
    }
    for (; k < end; ++k) {
        if (PairAt(a, row, b, other, shift, k)) {
            return k;
        }
    }
    return end;
}

#ifdef TESSALY_ROW_SCAN_AVX2

// The pixel starts among 96 bytes: bits 0, 3, ..., 63 of the first 64 and
// 2, 5, ..., 29 of the last 32 (byte 66 is the first pixel start past 64).
constexpr std::uint64_t kStartsLow = 0x9249249249249249ull;
constexpr std::uint32_t kStartsHigh = 0x24924924u;

struct FirstByteBits
{
    std::uint64_t low;
    std::uint32_t high;
};

__attribute__((target("avx2"))) inline FirstByteBits FirstBytes32(const unsigned char* p,
                                                                  __m256i wanted)
{
    const __m256i* v = reinterpret_cast<const __m256i*>(p);
    const auto b0 = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(v), wanted)));
    const auto b1 = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(v + 1), wanted)));
    const auto b2 = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(v + 2), wanted)));
    return {(b0 | static_cast<std::uint64_t>(b1) << 32) & kStartsLow, b2 & kStartsHigh};
}

// 32 pixels (96 bytes) a step, the first bytes compared on 32 lanes and the
// candidates taken from the bit masks in order; the rest by FindPortable.
__attribute__((target("avx2"))) int FindAvx2(const unsigned char* a, const unsigned char* row,
                                             const unsigned char* b, const unsigned char* other,
                                             int shift, int k, int end)
{
    const __m256i firstA = _mm256_set1_epi8(static_cast<char>(a[0]));
    const __m256i firstB = _mm256_set1_epi8(static_cast<char>(b != nullptr ? b[0] : 0));
    for (; k + 32 <= end; k += 32) {
        FirstByteBits found = FirstBytes32(row + 3 * static_cast<std::size_t>(k), firstA);
        if (b != nullptr && (found.low | found.high) != 0) {
            const FirstByteBits second =
                FirstBytes32(other + 3 * static_cast<std::ptrdiff_t>(k + shift), firstB);
            found.low &= second.low;
            found.high &= second.high;
        }
        for (std::uint64_t bits = found.low; bits != 0; bits &= bits - 1) {
            const int i = k + __builtin_ctzll(bits) / 3;
            if (PairAt(a, row, b, other, shift, i)) {
                return i;
            }
        }
        for (std::uint32_t bits = found.high; bits != 0; bits &= bits - 1) {
            const int i = k + (64 + __builtin_ctz(bits)) / 3;
            if (PairAt(a, row, b, other, shift, i)) {
                return i;
            }
        }
    }
    return FindPortable(a, row, b, other, shift, k, end);
}

#endif

std::atomic<RowScanForm>& ChosenForm()
{
    static std::atomic<RowScanForm> form{BestRowScanForm()};
    return form;
}

} // namespace

bool RowScanFormAvailable(RowScanForm form)
{
    switch (form) {
    case RowScanForm::kPortable:
        return true;
    case RowScanForm::kAvx2:
#ifdef TESSALY_ROW_SCAN_AVX2
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
#else
        return false;
#endif
    }
    return false;
}

void UseRowScanForm(RowScanForm form)
{
    ChosenForm().store(form, std::memory_order_relaxed);
}

RowScanForm BestRowScanForm()
{
    return RowScanFormAvailable(RowScanForm::kAvx2) ? RowScanForm::kAvx2 : RowScanForm::kPortable;
}

int FindPixelPair(const unsigned char* a, const unsigned char* row, const unsigned char* b,
                  const unsigned char* other, int shift, int k, int end)
{
#ifdef TESSALY_ROW_SCAN_AVX2
    if (ChosenForm().load(std::memory_order_relaxed) == RowScanForm::kAvx2) {
        return FindAvx2(a, row, b, other, shift, k, end);
    }
#endif
    return FindPortable(a, row, b, other, shift, k, end);
}
