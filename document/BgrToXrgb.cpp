#include "document/BgrToXrgb.h"

#include <cstddef>
#include <initializer_list>

#include "raster/VectorExtensions.h"

#ifdef TESSALY_X86_VECTORS
#include <immintrin.h>
#endif

namespace {

void Portable(const unsigned char* bgr, std::uint32_t* out, int first, int width)
{
    for (int x = first; x < width; ++x) {
        const unsigned char* p = bgr + 3 * static_cast<std::size_t>(x);
        out[x] = 0xff000000u | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
    }
}

} // namespace

#ifdef TESSALY_X86_VECTORS

namespace {

// Within 16 loaded bytes, the 4 pixels of their first 12 spread to 4 bytes
// each; the fourth byte of each is filled by the or with the alpha mask.
constexpr char kNone = char(0x80);
#define TESSALY_SPREAD_4 0, 1, 2, kNone, 3, 4, 5, kNone, 6, 7, 8, kNone, 9, 10, 11, kNone

// A step converts 8 pixels (24 bytes) with two loads of 16 bytes at 0 and 12;
// the second one reads 4 bytes past the step, hence the margin of the loop.
__attribute__((target("ssse3"))) int Ssse3(const unsigned char* bgr, std::uint32_t* out, int width)
{
    const __m128i spread = _mm_setr_epi8(TESSALY_SPREAD_4);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xff000000u));
    int x = 0;
    for (; x + 10 <= width; x += 8) {
        const unsigned char* p = bgr + 3 * static_cast<std::size_t>(x);
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                         _mm_or_si128(_mm_shuffle_epi8(a, spread), alpha));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4),
                         _mm_or_si128(_mm_shuffle_epi8(b, spread), alpha));
    }
    return x;
}

// A step converts 16 pixels (48 bytes): each 128-bit lane takes 4 pixels of
// its own 16-byte load, at 0, 12, 24 and 36; the last reads 4 bytes past.
__attribute__((target("avx2"))) int Avx2(const unsigned char* bgr, std::uint32_t* out, int width)
{
    const __m256i spread = _mm256_setr_epi8(TESSALY_SPREAD_4, TESSALY_SPREAD_4);
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xff000000u));
    int x = 0;
    for (; x + 18 <= width; x += 16) {
        const unsigned char* p = bgr + 3 * static_cast<std::size_t>(x);
        const __m256i a = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 12),
                                              reinterpret_cast<const __m128i*>(p));
        const __m256i b = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 36),
                                              reinterpret_cast<const __m128i*>(p + 24));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                            _mm256_or_si256(_mm256_shuffle_epi8(a, spread), alpha));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x + 8),
                            _mm256_or_si256(_mm256_shuffle_epi8(b, spread), alpha));
    }
    return x;
}

#undef TESSALY_SPREAD_4

// A step converts 16 pixels: their 48 bytes loaded under a mask (nothing past
// them is read), each spread to 4 bytes by one byte permute. The last step
// loads and stores only the pixels left, so the whole row is done here.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int Avx512(const unsigned char* bgr,
                                                                  std::uint32_t* out, int width)
{
    alignas(64) char spread[64];
    for (int i = 0; i < 16; ++i) {
        for (int k = 0; k < 4; ++k) {
            spread[4 * i + k] = char(3 * i + (k < 3 ? k : 0));
        }
    }
    const __m512i permute = _mm512_load_si512(spread);
    const __m512i alpha = _mm512_set1_epi32(static_cast<int>(0xff000000u));
    for (int x = 0; x < width; x += 16) {
        const int n = width - x < 16 ? width - x : 16;
        const __mmask64 bytes =
            n == 16 ? __mmask64(0xffffffffffffull) : (__mmask64(1) << (3 * n)) - 1;
        const __mmask16 pixels = n == 16 ? __mmask16(0xffff) : __mmask16((1u << n) - 1);
        const __m512i loaded =
            _mm512_maskz_loadu_epi8(bytes, bgr + 3 * static_cast<std::size_t>(x));
        _mm512_mask_storeu_epi32(
            out + x, pixels,
            _mm512_or_si512(_mm512_maskz_permutexvar_epi8(~__mmask64(0), permute, loaded), alpha));
    }
    return width;
}

} // namespace

#endif

bool BgrToXrgbFormAvailable(BgrToXrgbForm form)
{
    switch (form) {
    case BgrToXrgbForm::kPortable:
        return true;
    case BgrToXrgbForm::kSsse3:
#ifdef TESSALY_X86_VECTORS
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3");
#else
        return false;
#endif
    case BgrToXrgbForm::kAvx2:
        return ProcessorRuns(VectorExtension::kAvx2);
    case BgrToXrgbForm::kAvx512:
        return ProcessorRuns(VectorExtension::kAvx512Vbmi);
    }
    return false;
}

void BgrToXrgbRowWith(BgrToXrgbForm form, const unsigned char* bgr, std::uint32_t* out, int width)
{
    int done = 0;
#ifdef TESSALY_X86_VECTORS
    switch (form) {
    case BgrToXrgbForm::kAvx512:
        done = Avx512(bgr, out, width);
        break;
    case BgrToXrgbForm::kAvx2:
        done = Avx2(bgr, out, width);
        break;
    case BgrToXrgbForm::kSsse3:
        done = Ssse3(bgr, out, width);
        break;
    case BgrToXrgbForm::kPortable:
        break;
    }
#else
    (void)form;
#endif
    Portable(bgr, out, done, width);
}

void BgrToXrgbRow(const unsigned char* bgr, std::uint32_t* out, int width)
{
    static const BgrToXrgbForm best = [] {
        for (const BgrToXrgbForm form :
             {BgrToXrgbForm::kAvx512, BgrToXrgbForm::kAvx2, BgrToXrgbForm::kSsse3}) {
            if (BgrToXrgbFormAvailable(form)) {
                return form;
            }
        }
        return BgrToXrgbForm::kPortable;
    }();
    BgrToXrgbRowWith(best, bgr, out, width);
}
