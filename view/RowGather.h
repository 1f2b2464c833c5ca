#pragma once

#include <cstdint>
#include <vector>

// The pixels of a stretched row of 32-bit pixels, gathered from a source row:
// out[i] = in[columns[i]]. The columns are prepared once for a paint and then
// serve every row of it.
//
// Gather uses the fastest form the processor runs unless a form has been
// chosen with UseRowGatherForm. Every form gives the same pixels. Any thread,
// one RowGather per thread; the chosen form holds for the whole process.

enum class RowGatherForm
{
    kPortable, // one pixel at a time, for any processor
    kAvx2,     // 8 pixels a step from a window of 16, where the processor has AVX2
    kAvx512,   // 16 pixels a step from a window of 32, where it has AVX-512F
};

// True when this build has the form and the processor runs it.
bool RowGatherFormAvailable(RowGatherForm form);

// Makes every later gather of this process use form, which must be available
// (so that tests and benchmarks can run each form on any machine).
void UseRowGatherForm(RowGatherForm form);

// The best form available: the one used until UseRowGatherForm is called.
RowGatherForm BestRowGatherForm();

class RowGather
{
public:
    // columns: non-decreasing, each in [0, sourceWidth).
    void Prepare(std::vector<int> columns, int sourceWidth);

    const std::vector<int>& Columns() const { return m_columns; }

    // Writes Columns().size() pixels to out from the source row in (of the
    // prepared width); reads no pixel outside that row.
    void Gather(const std::uint32_t* in, std::uint32_t* out) const;

    // The same for two rows at once (zoomed out, where rows do not repeat),
    // which shares the columns' reading between them; meanwhile asks the
    // processor to start loading the rows next0 and next1 that the next
    // gather reads (the hardware prefetch stops at each page, and a row
    // spans several).
    void GatherTwo(const std::uint32_t* in0, const std::uint32_t* in1, std::uint32_t* out0,
                   std::uint32_t* out1, const std::uint32_t* next0,
                   const std::uint32_t* next1) const;

    // For rows of 24-bit pixels stored blue, green, red (QImage::Format_BGR888):
    // prepares columns to be gathered straight from such a row into 32-bit
    // pixels 0xffRRGGBB, what converting the row first and gathering from it
    // gives. False when the chosen form has no such gather (the AVX-512 form
    // has, where the processor has VBMI) or when the columns of some 16
    // consecutive pixels spread over more than 42 source pixels (zoomed out
    // below about 0.4); the caller then converts the rows first.
    bool PrepareBgr(std::vector<int> columns, int sourceWidth);

    // Writes the prepared columns' pixels to out from the 24-bit row in (of
    // the prepared width); reads nothing outside that row.
    void GatherBgr(const unsigned char* in, std::uint32_t* out) const;

private:
    // 16 output pixels from the 128 bytes at base (those inside the row,
    // loaded under the two masks): byte k of the output is byte index[k] of
    // that window (the alpha bytes any, set afterwards).
    struct BgrBlock
    {
        std::uint8_t index[64];
        std::int64_t base;
        std::uint64_t lowMask;
        std::uint64_t highMask;
    };

    // Width output pixels taken from the 2 * Width source pixels at base.
    template <int Width> struct Block
    {
        static constexpr int kWidth = Width;
        std::int32_t offsets[Width]; // from base, each below 2 * Width
        std::int32_t base;
    };

    template <int Rows>
    void GatherRows(const std::uint32_t* const* in, std::uint32_t* const* out,
                    const std::uint32_t* const* ahead) const;

    std::vector<int> m_columns;
    // The leading blocks of columns whose windows lie inside the source row,
    // for each vector form; the pixels after them are gathered one at a time.
    std::vector<Block<8>> m_blocks8;
    std::vector<Block<16>> m_blocks16;
    // Every whole block of 16 columns, for GatherBgr.
    std::vector<BgrBlock> m_bgrBlocks;
};
