#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "raster/RowScan.h"

namespace {

// The scan by its definition, pixel by pixel.
int ReferenceFind(const unsigned char* a, const unsigned char* row, const unsigned char* b,
                  const unsigned char* other, int shift, int k, int end)
{
    const auto same = [](const unsigned char* p, const unsigned char* c) {
        return p[0] == c[0] && p[1] == c[1] && p[2] == c[2];
    };
    for (; k < end; ++k) {
        if (same(row + 3 * k, a) && (b == nullptr || same(other + 3 * (k + shift), b))) {
            return k;
        }
    }
    return end;
}

// Exactly the pixels a scan may read, on the heap of their own, so that the
// sanitizer catches a read past them.
struct Row
{
    explicit Row(int pixels) : bytes(new unsigned char[3 * static_cast<std::size_t>(pixels)]) {}
    std::unique_ptr<unsigned char[]> bytes;
};

class RowScanForms : public testing::Test
{
protected:
    void TearDown() override { UseRowScanForm(BestRowScanForm()); }

    static std::vector<RowScanForm> Forms()
    {
        std::vector<RowScanForm> forms = {RowScanForm::kPortable};
        if (RowScanFormAvailable(RowScanForm::kAvx2)) {
            forms.push_back(RowScanForm::kAvx2);
        } else {
            std::printf("The AVX2 form is not run by this processor.\n");
        }
        return forms;
    }
};

// Rows of few colours, whose bytes often equal a colour's first byte (or any
// byte of it) without the pixel being that colour; the pair found, if any,
// anywhere in a step, with the second row before, after or level with the
// first, with and without the second colour, on ranges of every length.
TEST_F(RowScanForms, EveryFormFindsTheFirstPairLikeTheDefinition)
{
    std::mt19937 random(17);
    const unsigned char palette[][3] = {{10, 20, 30}, {10, 20, 31}, {10, 21, 30}, {11, 20, 30},
                                        {20, 30, 10}, {30, 10, 20}, {10, 10, 10}};
    int found = 0;
    for (const RowScanForm form : Forms()) {
        UseRowScanForm(form);
        SCOPED_TRACE(static_cast<int>(form));
        for (int trial = 0; trial < 3000; ++trial) {
            const int count = static_cast<int>(random() % 200);
            const int k = static_cast<int>(random() % 8);
            const int end = k + count;
            const int shift = static_cast<int>(random() % 9) - 4;
            // row holds pixels [0, end); other holds [k + shift, end + shift).
            Row row(end + 1);
            Row other(count + 1);
            const int colours = 2 + static_cast<int>(random() % 6);
            for (int i = 0; i < end + 1; ++i) {
                std::memcpy(row.bytes.get() + 3 * i, palette[random() % colours], 3);
            }
            for (int i = 0; i < count + 1; ++i) {
                std::memcpy(other.bytes.get() + 3 * i, palette[random() % colours], 3);
            }
            const unsigned char* a = palette[random() % colours];
            const unsigned char* b = random() % 4 == 0 ? nullptr : palette[random() % colours];
            const unsigned char* otherBase = other.bytes.get() - 3 * (k + shift);
            const int expected = ReferenceFind(a, row.bytes.get(), b, otherBase, shift, k, end);
            ASSERT_EQ(FindPixelPair(a, row.bytes.get(), b, otherBase, shift, k, end), expected)
                << "trial " << trial << ", k " << k << ", end " << end << ", shift " << shift;
            found += expected < end ? 1 : 0;
        }
    }
    EXPECT_GT(found, 1000);
}

// A single pair placed at every pixel of two steps of the widest form, among
// pixels whose first bytes all match: each position must be found, none
// earlier.
TEST_F(RowScanForms, EveryFormFindsAPairAtEveryPosition)
{
    const unsigned char a[3] = {7, 8, 9};
    const unsigned char b[3] = {7, 9, 8};
    const unsigned char decoy[3] = {7, 8, 8};
    constexpr int kPixels = 70;
    for (const RowScanForm form : Forms()) {
        UseRowScanForm(form);
        SCOPED_TRACE(static_cast<int>(form));
        for (int at = 0; at < kPixels; ++at) {
            Row row(kPixels);
            Row other(kPixels);
            for (int i = 0; i < kPixels; ++i) {
                std::memcpy(row.bytes.get() + 3 * i, i == at ? a : decoy, 3);
                std::memcpy(other.bytes.get() + 3 * i, i == at ? b : decoy, 3);
            }
            EXPECT_EQ(FindPixelPair(a, row.bytes.get(), b, other.bytes.get(), 0, 0, kPixels), at);
            EXPECT_EQ(FindPixelPair(a, row.bytes.get(), nullptr, nullptr, 0, 0, kPixels), at);
            // The second colour missing there: no pair at all.
            EXPECT_EQ(FindPixelPair(a, row.bytes.get(), decoy, other.bytes.get(), 0, 0, kPixels),
                      kPixels);
        }
    }
}

} // namespace
