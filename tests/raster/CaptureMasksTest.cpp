// Masks of a capture as the engine's operations read them: which pixels of a
// row are left, which blocks a mask touches, when nothing is left, and the
// first capture's masked pixels made canvas white.

#include <gtest/gtest.h>

#include <vector>

#include "RasterTestSupport.h"
#include "raster/CaptureMasks.h"

namespace {

MaskList ListOf(const std::vector<MaskRect>& masks)
{
    return MaskList{masks.data(), static_cast<int>(masks.size())};
}

struct SpanCase
{
    const char* name;
    std::vector<MaskRect> masks;
    int y;
    int left;
    int right;
    std::vector<std::pair<int, int>> spans;
};

class UnmaskedSpansTest : public testing::TestWithParam<SpanCase>
{
};

TEST_P(UnmaskedSpansTest, LeavesExactlyTheUnmaskedPixelsOfTheRow)
{
    const SpanCase& c = GetParam();
    std::vector<PixelSpan> spans = {{-1, -1}}; // cleared first
    UnmaskedSpans(ListOf(c.masks), c.y, c.left, c.right, spans);
    std::vector<std::pair<int, int>> found;
    for (const PixelSpan& s : spans) {
        found.emplace_back(s.first, s.second);
    }
    EXPECT_EQ(found, c.spans);

    // The flags say the same, pixel by pixel.
    const int count = c.right - c.left;
    std::vector<unsigned char> flags(static_cast<std::size_t>(std::max(count, 0)), 7);
    MaskedFlags(ListOf(c.masks), c.y, c.left, count, flags.data());
    for (int x = c.left; x < c.right; ++x) {
        bool free = false;
        for (const auto& [first, second] : c.spans) {
            free = free || (x >= first && x < second);
        }
        EXPECT_EQ(flags[std::size_t(x - c.left)], free ? 0 : 1) << "pixel " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnmaskedSpansTest,
    testing::Values(SpanCase{"NoMask", {}, 5, 0, 100, {{0, 100}}},
                    SpanCase{"MaskAboveTheRow", {{10, 0, 20, 5}}, 5, 0, 100, {{0, 100}}},
                    SpanCase{"MaskOnTheRow", {{10, 0, 20, 6}}, 5, 0, 100, {{0, 10}, {20, 100}}},
                    // Overlapping masks given out of order, one past the left end.
                    SpanCase{"OverlappingAndPastTheEdge",
                             {{60, 0, 80, 9}, {-5, 3, 4, 8}, {70, 5, 90, 6}},
                             5,
                             0,
                             100,
                             {{4, 60}, {90, 100}}},
                    SpanCase{"WholeRowMasked", {{0, 0, 100, 10}}, 5, 0, 100, {}},
                    // A part of a row, as the verification reads it.
                    SpanCase{"PartOfARow", {{10, 0, 20, 10}}, 5, 15, 40, {{20, 40}}},
                    SpanCase{"EmptyMaskIgnored", {{30, 0, 30, 10}}, 5, 0, 50, {{0, 50}}}),
    [](const testing::TestParamInfo<SpanCase>& info) { return std::string(info.param.name); });

TEST(CaptureMasks, ABlockTouchesAMaskOnlyWhenTheyShareAPixel)
{
    const std::vector<MaskRect> masks = {{100, 100, 130, 160}};
    EXPECT_TRUE(MasksTouch(ListOf(masks), 0, 0, 101, 101));
    EXPECT_FALSE(MasksTouch(ListOf(masks), 0, 0, 100, 200)); // right edge excluded
    EXPECT_FALSE(MasksTouch(ListOf(masks), 130, 100, 230, 200));
    EXPECT_TRUE(MasksTouch(ListOf(masks), 129, 159, 229, 259));
    EXPECT_FALSE(MasksTouch(MaskList{}, 0, 0, 1000, 1000));
}

TEST(CaptureMasks, EverythingMaskedOnlyWhenNoPixelIsLeft)
{
    EXPECT_TRUE(MasksCoverAll(ListOf({{0, 0, 800, 600}}), 800, 600));
    EXPECT_TRUE(MasksCoverAll(ListOf({{-10, -10, 810, 300}, {0, 300, 800, 700}}), 800, 600));
    EXPECT_FALSE(MasksCoverAll(ListOf({{0, 0, 800, 599}}), 800, 600));
    EXPECT_FALSE(MasksCoverAll(ListOf({{0, 0, 400, 600}, {401, 0, 800, 600}}), 800, 600));
    EXPECT_FALSE(MasksCoverAll(MaskList{}, 800, 600));
}

TEST(CaptureMasks, WhitenMasksPaintsOnlyTheMaskedPixels)
{
    std::mt19937 random(TestSeed());
    const Picture capture = TexturedPicture(40, 30, random);
    const std::vector<MaskRect> masks = {{-5, -5, 4, 3}, {30, 20, 60, 60}};
    // Bottom-up as a file may hold it: it comes back top-down.
    RasterPtr raster = ToBottomUpRaster(capture);
    ASSERT_EQ(WhitenMasks(raster.get(), ListOf(masks)), 1);
    EXPECT_LT(RasterHeightField(raster.get()), 0);
    Picture expected = capture;
    for (int y = 0; y < capture.height; ++y) {
        for (int x = 0; x < capture.width; ++x) {
            if ((x < 4 && y < 3) || (x >= 30 && y >= 20)) {
                expected.At(x, y) = kWhite;
            }
        }
    }
    EXPECT_EQ(FromRaster(raster.get()), expected);
    EXPECT_EQ(WhitenMasks(nullptr, ListOf(masks)), 0);
}

} // namespace
