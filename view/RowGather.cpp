#include "view/RowGather.h"

#include <atomic>
#include <cstddef>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TESSALY_ROW_GATHER_AVX2 1
#endif

namespace {

void GatherPortable(const std::uint32_t* in, const int* columns, std::uint32_t* out,
                    std::size_t first, std::size_t end)
{
    for (std::size_t i = first; i < end; ++i) {
        out[i] = in[columns[i]];
    }
}

std::atomic<RowGatherForm>& ChosenForm()
{
    static std::atomic<RowGatherForm> form{BestRowGatherForm()};
    return form;
}

} // namespace

#ifdef TESSALY_ROW_GATHER_AVX2

namespace {

// One block's eight pixels of a row: two loads cover its 16-pixel window,
// each half is permuted by the offsets (vpermd looks at their low 3 bits) and
// the offsets above 7 (upper) take their pixel from the upper half.
__attribute__((target("avx2"))) inline __m256i BlockPixels(const std::uint32_t* window,
                                                           __m256i offsets, __m256i upper)
{
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(window));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(window + 8));
    return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(low, offsets),
                              _mm256_permutevar8x32_epi32(high, offsets), upper);
}

// The blocks of rows rows (1 or 2) of in into out.
template <int Rows, typename Block>
__attribute__((target("avx2"))) void GatherBlocksAvx2(const std::uint32_t* const* in,
                                                      const Block* blocks, std::size_t count,
                                                      std::uint32_t* const* out)
{
    const __m256i seven = _mm256_set1_epi32(7);
    for (std::size_t k = 0; k < count; ++k) {
        const Block& block = blocks[k];
        const __m256i offsets = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block.offsets));
        const __m256i upper = _mm256_cmpgt_epi32(offsets, seven);
        for (int r = 0; r < Rows; ++r) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[r] + 8 * k),
                                BlockPixels(in[r] + block.base, offsets, upper));
        }
    }
}

} // namespace

#endif

bool RowGatherFormAvailable(RowGatherForm form)
{
    switch (form) {
    case RowGatherForm::kPortable:
        return true;
    case RowGatherForm::kAvx2:
#ifdef TESSALY_ROW_GATHER_AVX2
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
#else
        return false;
#endif
    }
    return false;
}

void UseRowGatherForm(RowGatherForm form)
{
    ChosenForm().store(form, std::memory_order_relaxed);
}

RowGatherForm BestRowGatherForm()
{
    return RowGatherFormAvailable(RowGatherForm::kAvx2) ? RowGatherForm::kAvx2
                                                        : RowGatherForm::kPortable;
}

void RowGather::Prepare(std::vector<int> columns, int sourceWidth)
{
    m_columns = std::move(columns);
    m_blocks.clear();
    for (std::size_t first = 0; first + 8 <= m_columns.size(); first += 8) {
        const int base = m_columns[first];
        if (m_columns[first + 7] - base >= 16 || base + 16 > sourceWidth) {
            break;
        }
        Block block{};
        block.base = base;
        for (std::size_t i = 0; i < 8; ++i) {
            block.offsets[i] = m_columns[first + i] - base;
        }
        m_blocks.push_back(block);
    }
}

void RowGather::Gather(const std::uint32_t* in, std::uint32_t* out) const
{
    std::size_t first = 0;
#ifdef TESSALY_ROW_GATHER_AVX2
    if (ChosenForm().load(std::memory_order_relaxed) == RowGatherForm::kAvx2) {
        GatherBlocksAvx2<1>(&in, m_blocks.data(), m_blocks.size(), &out);
        first = 8 * m_blocks.size();
    }
#endif
    GatherPortable(in, m_columns.data(), out, first, m_columns.size());
}

void RowGather::GatherTwo(const std::uint32_t* in0, const std::uint32_t* in1, std::uint32_t* out0,
                          std::uint32_t* out1) const
{
    std::size_t first = 0;
#ifdef TESSALY_ROW_GATHER_AVX2
    if (ChosenForm().load(std::memory_order_relaxed) == RowGatherForm::kAvx2) {
        const std::uint32_t* in[2] = {in0, in1};
        std::uint32_t* out[2] = {out0, out1};
        GatherBlocksAvx2<2>(in, m_blocks.data(), m_blocks.size(), out);
        first = 8 * m_blocks.size();
    }
#endif
    GatherPortable(in0, m_columns.data(), out0, first, m_columns.size());
    GatherPortable(in1, m_columns.data(), out1, first, m_columns.size());
}

void RowGather::Prefetch(const std::uint32_t* in) const
{
    if (m_columns.empty()) {
        return;
    }
    // One touch per 64-byte line, and the line of the last pixel.
    const int last = m_columns.back();
    for (int c = m_columns.front(); c < last; c += 16) {
        __builtin_prefetch(in + c);
    }
    __builtin_prefetch(in + last);
}
