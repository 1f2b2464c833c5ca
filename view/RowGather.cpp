#include "view/RowGather.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

#include "document/BgrToXrgb.h"
#include "raster/VectorExtensions.h"

#ifdef TESSALY_X86_VECTORS
#include <immintrin.h>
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

#ifdef TESSALY_X86_VECTORS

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

// The blocks of Rows rows (1 or 2) of in into out; the line of each row of
// ahead just past a block's window is asked for on the way.
template <int Rows, typename Block>
__attribute__((target("avx2"))) void
GatherBlocksAvx2(const std::uint32_t* const* in, const Block* blocks, std::size_t count,
                 std::uint32_t* const* out, const std::uint32_t* const* ahead)
{
    const __m256i seven = _mm256_set1_epi32(7);
    for (std::size_t k = 0; k < count; ++k) {
        const Block& block = blocks[k];
        const __m256i offsets = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block.offsets));
        const __m256i upper = _mm256_cmpgt_epi32(offsets, seven);
        for (int r = 0; r < Rows; ++r) {
            __builtin_prefetch(ahead[r] + block.base + 8);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[r] + 8 * k),
                                BlockPixels(in[r] + block.base, offsets, upper));
        }
    }
}

// The same with blocks of 16 pixels from a 32-pixel window, which one
// two-source permutation (vpermt2d) picks.
template <int Rows, typename Block>
__attribute__((target("avx512f"))) void
GatherBlocksAvx512(const std::uint32_t* const* in, const Block* blocks, std::size_t count,
                   std::uint32_t* const* out, const std::uint32_t* const* ahead)
{
    for (std::size_t k = 0; k < count; ++k) {
        const Block& block = blocks[k];
        const __m512i offsets = _mm512_loadu_si512(block.offsets);
        for (int r = 0; r < Rows; ++r) {
            __builtin_prefetch(ahead[r] + block.base + 16);
            const std::uint32_t* window = in[r] + block.base;
            const __m512i low = _mm512_loadu_si512(window);
            const __m512i high = _mm512_loadu_si512(window + 16);
            _mm512_storeu_si512(out[r] + 16 * k, _mm512_permutex2var_epi32(low, offsets, high));
        }
    }
}

// The 16 pixels of each BGR block: one two-source byte permute (vpermt2b)
// picks their bytes from the block's 128-byte window, loaded under masks so
// that nothing past the row is read.
template <typename BgrBlock>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void
GatherBgrBlocksAvx512(const unsigned char* in, const BgrBlock* blocks, std::size_t count,
                      std::uint32_t* out)
{
    const __m512i alpha = _mm512_set1_epi32(static_cast<int>(0xff000000u));
    for (std::size_t k = 0; k < count; ++k) {
        const BgrBlock& block = blocks[k];
        const unsigned char* window = in + block.base;
        const __m512i low = _mm512_maskz_loadu_epi8(block.lowMask, window);
        const __m512i high = _mm512_maskz_loadu_epi8(block.highMask, window + 64);
        const __m512i index = _mm512_loadu_si512(block.index);
        _mm512_storeu_si512(out + 16 * k,
                            _mm512_or_si512(_mm512_permutex2var_epi8(low, index, high), alpha));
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
        return ProcessorRuns(VectorExtension::kAvx2);
    case RowGatherForm::kAvx512:
        return ProcessorRuns(VectorExtension::kAvx512);
    }
    return false;
}

void UseRowGatherForm(RowGatherForm form)
{
    ChosenForm().store(form, std::memory_order_relaxed);
}

RowGatherForm BestRowGatherForm()
{
    for (const RowGatherForm form : {RowGatherForm::kAvx512, RowGatherForm::kAvx2}) {
        if (RowGatherFormAvailable(form)) {
            return form;
        }
    }
    return RowGatherForm::kPortable;
}

namespace {

// The leading blocks of columns whose windows lie inside a source row of
// sourceWidth pixels.
template <typename Block>
void PrepareBlocks(const std::vector<int>& columns, int sourceWidth, std::vector<Block>& blocks)
{
    constexpr std::size_t width = Block::kWidth;
    constexpr int window = 2 * Block::kWidth;
    blocks.clear();
    for (std::size_t first = 0; first + width <= columns.size(); first += width) {
        const int base = columns[first];
        if (columns[first + width - 1] - base >= window || base + window > sourceWidth) {
            break;
        }
        Block block{};
        block.base = base;
        for (std::size_t i = 0; i < width; ++i) {
            block.offsets[i] = columns[first + i] - base;
        }
        blocks.push_back(block);
    }
}

} // namespace

void RowGather::Prepare(std::vector<int> columns, int sourceWidth)
{
    m_columns = std::move(columns);
    PrepareBlocks(m_columns, sourceWidth, m_blocks8);
    PrepareBlocks(m_columns, sourceWidth, m_blocks16);
}

bool RowGather::PrepareBgr(std::vector<int> columns, int sourceWidth)
{
    m_columns = std::move(columns);
    m_bgrBlocks.clear();
    if (ChosenForm().load(std::memory_order_relaxed) != RowGatherForm::kAvx512 ||
        !ProcessorRuns(VectorExtension::kAvx512Vbmi)) {
        return false;
    }
    constexpr std::size_t kPixels = 16;
    constexpr int kWindowPixels = 42; // whole pixels in a window of 128 bytes
    const std::int64_t rowBytes = 3 * std::int64_t(sourceWidth);
    for (std::size_t first = 0; first + kPixels <= m_columns.size(); first += kPixels) {
        const int base = m_columns[first];
        if (m_columns[first + kPixels - 1] - base >= kWindowPixels) {
            m_bgrBlocks.clear();
            return false;
        }
        BgrBlock block{};
        block.base = 3 * std::int64_t(base);
        for (std::size_t i = 0; i < kPixels; ++i) {
            const int offset = 3 * (m_columns[first + i] - base);
            for (int b = 0; b < 3; ++b) {
                block.index[4 * i + std::size_t(b)] = std::uint8_t(offset + b);
            }
            block.index[4 * i + 3] = std::uint8_t(offset);
        }
        const std::int64_t inside = std::min<std::int64_t>(128, rowBytes - block.base);
        const auto mask = [](std::int64_t bytes) {
            return bytes <= 0    ? std::uint64_t(0)
                   : bytes >= 64 ? ~std::uint64_t(0)
                                 : (std::uint64_t(1) << bytes) - 1;
        };
        block.lowMask = mask(inside);
        block.highMask = mask(inside - 64);
        m_bgrBlocks.push_back(block);
    }
    return true;
}

void RowGather::GatherBgr(const unsigned char* in, std::uint32_t* out) const
{
    std::size_t first = 0;
#ifdef TESSALY_X86_VECTORS
    GatherBgrBlocksAvx512(in, m_bgrBlocks.data(), m_bgrBlocks.size(), out);
    first = 16 * m_bgrBlocks.size();
#endif
    for (std::size_t i = first; i < m_columns.size(); ++i) {
        BgrToXrgbRowWith(BgrToXrgbForm::kPortable, in + 3 * std::size_t(m_columns[i]), out + i, 1);
    }
}

template <int Rows>
void RowGather::GatherRows(const std::uint32_t* const* in, std::uint32_t* const* out,
                           const std::uint32_t* const* ahead) const
{
    std::size_t first = 0;
#ifdef TESSALY_X86_VECTORS
    switch (ChosenForm().load(std::memory_order_relaxed)) {
    case RowGatherForm::kAvx512:
        GatherBlocksAvx512<Rows>(in, m_blocks16.data(), m_blocks16.size(), out, ahead);
        first = 16 * m_blocks16.size();
        break;
    case RowGatherForm::kAvx2:
        GatherBlocksAvx2<Rows>(in, m_blocks8.data(), m_blocks8.size(), out, ahead);
        first = 8 * m_blocks8.size();
        break;
    case RowGatherForm::kPortable:
        break;
    }
#endif
    for (int r = 0; r < Rows; ++r) {
        GatherPortable(in[r], m_columns.data(), out[r], first, m_columns.size());
    }
}

void RowGather::Gather(const std::uint32_t* in, std::uint32_t* out) const
{
    // Nothing ahead to ask for: the row's own lines, which it reads anyway.
    GatherRows<1>(&in, &out, &in);
}

void RowGather::GatherTwo(const std::uint32_t* in0, const std::uint32_t* in1, std::uint32_t* out0,
                          std::uint32_t* out1, const std::uint32_t* next0,
                          const std::uint32_t* next1) const
{
    const std::uint32_t* in[2] = {in0, in1};
    std::uint32_t* out[2] = {out0, out1};
    const std::uint32_t* ahead[2] = {next0, next1};
    GatherRows<2>(in, out, ahead);
}
