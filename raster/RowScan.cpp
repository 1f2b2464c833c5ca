#include "raster/RowScan.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "raster/VectorExtensions.h"

#ifdef TESSALY_X86_VECTORS
#include <immintrin.h>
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

#ifdef TESSALY_X86_VECTORS

// Set at the bytes that start a pixel among 96, for each of three vectors.
__attribute__((target("avx2"))) inline void PixelStarts32(__m256i starts[3])
{
    alignas(32) signed char bytes[96];
    for (int i = 0; i < 96; ++i) {
        bytes[i] = i % 3 == 0 ? -1 : 0;
    }
    for (int v = 0; v < 3; ++v) {
        starts[v] = _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes + 32 * v));
    }
}

__attribute__((target("avx2"))) inline __m256i Equal32(const unsigned char* p, int v,
                                                       __m256i wanted)
{
    return _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p) + v), wanted);
}

// 32 pixels (96 bytes) a step: the first bytes compared on 32 lanes, kept
// where they start a pixel, the step skipped when none is left; otherwise the
// candidates are taken in order from the bit masks. The rest by FindPortable.
__attribute__((target("avx2"))) int FindAvx2(const unsigned char* a, const unsigned char* row,
                                             const unsigned char* b, const unsigned char* other,
                                             int shift, int k, int end)
{
    __m256i starts[3];
    PixelStarts32(starts);
    const __m256i firstA = _mm256_set1_epi8(static_cast<char>(a[0]));
    const __m256i firstB = _mm256_set1_epi8(static_cast<char>(b != nullptr ? b[0] : 0));
    for (; k + 32 <= end; k += 32) {
        const unsigned char* p = row + 3 * static_cast<std::size_t>(k);
        const unsigned char* q = other + 3 * static_cast<std::ptrdiff_t>(k + shift);
        __m256i found[3];
        for (int v = 0; v < 3; ++v) {
            found[v] = _mm256_and_si256(Equal32(p, v, firstA), starts[v]);
            if (b != nullptr) {
                found[v] = _mm256_and_si256(found[v], Equal32(q, v, firstB));
            }
        }
        const __m256i any = _mm256_or_si256(_mm256_or_si256(found[0], found[1]), found[2]);
        if (_mm256_testz_si256(any, any)) {
            continue;
        }
        for (int v = 0; v < 3; ++v) {
            for (auto bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(found[v])); bits != 0;
                 bits &= bits - 1) {
                const int i = k + (32 * v + __builtin_ctz(bits)) / 3;
                if (PairAt(a, row, b, other, shift, i)) {
                    return i;
                }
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
        return ProcessorRuns(VectorExtension::kAvx2);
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
#ifdef TESSALY_X86_VECTORS
    if (ChosenForm().load(std::memory_order_relaxed) == RowScanForm::kAvx2) {
        return FindAvx2(a, row, b, other, shift, k, end);
    }
#endif
    return FindPortable(a, row, b, other, shift, k, end);
}
