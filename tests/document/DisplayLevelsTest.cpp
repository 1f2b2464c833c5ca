// The display bitmap's reductions: every level against a plain 2 x 2 mean of
// the level above, an update after a change of one rectangle against a
// rebuild of the whole chain, and the levels of a display of the map's own
// BGR rows against those of its 32-bit conversion.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

#include "document/BgrToXrgb.h"
#include "document/DisplayLevels.h"
#include "document/RowHalving32.h"

namespace {

// An image of random pixels (every byte of every pixel).
QImage RandomImage(int width, int height, QImage::Format format, unsigned seed)
{
    QImage image(width, height, format);
    std::mt19937 random(seed);
    const int bytes = width * image.depth() / 8;
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int i = 0; i < bytes; ++i) {
            row[i] = uchar(random());
        }
    }
    return image;
}

// A pixel's channels, as the format lays them out.
std::vector<unsigned> Channels(const QImage& image, int x, int y)
{
    const uchar* row = image.constScanLine(y);
    switch (image.format()) {
    case QImage::Format_RGB16: {
        const unsigned v = reinterpret_cast<const std::uint16_t*>(row)[x];
        return {v >> 11 & 31, v >> 5 & 63, v & 31};
    }
    case QImage::Format_RGB555: {
        const unsigned v = reinterpret_cast<const std::uint16_t*>(row)[x];
        return {v >> 10 & 31, v >> 5 & 31, v & 31};
    }
    default: {
        const int n = image.depth() / 8;
        return std::vector<unsigned>(row + x * n, row + (x + 1) * n);
    }
    }
}

// The plain reduction: each pixel the floor mean of its square, the square's
// last column or row repeated where the edge cuts it.
std::vector<unsigned> ReferencePixel(const QImage& above, int x, int y)
{
    const int x1 = std::min(2 * x + 1, above.width() - 1);
    const int y1 = std::min(2 * y + 1, above.height() - 1);
    const std::vector<unsigned> a = Channels(above, 2 * x, 2 * y);
    const std::vector<unsigned> b = Channels(above, x1, 2 * y);
    const std::vector<unsigned> c = Channels(above, 2 * x, y1);
    const std::vector<unsigned> d = Channels(above, x1, y1);
    std::vector<unsigned> mean(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        mean[i] = (a[i] + b[i] + c[i] + d[i]) / 4;
    }
    return mean;
}

// True when both images hold the same pixels (padding ignored).
bool SamePixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.format() != b.format()) {
        return false;
    }
    const std::size_t bytes = std::size_t(a.width()) * std::size_t(a.depth() / 8);
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), bytes) != 0) {
            return false;
        }
    }
    return true;
}

struct LevelCase
{
    const char* name;
    QSize size;
    QImage::Format format;
    int levels; // down to 1 x 1
};

class DisplayLevelsBuild : public ::testing::TestWithParam<LevelCase>
{
};

TEST_P(DisplayLevelsBuild, EveryLevelIsTheMeanOfTheSquaresAbove)
{
    const LevelCase& c = GetParam();
    const QImage display = RandomImage(c.size.width(), c.size.height(), c.format, 7);
    DisplayLevels levels;
    levels.Rebuild(display);
    ASSERT_EQ(levels.Count(), c.levels);
    const QImage* above = &display;
    for (int k = 1; k <= levels.Count(); ++k) {
        const QImage& level = levels.Level(k);
        ASSERT_EQ(level.format(), c.format);
        ASSERT_EQ(level.size(), QSize((above->width() + 1) / 2, (above->height() + 1) / 2));
        int mismatches = 0;
        for (int y = 0; y < level.height(); ++y) {
            for (int x = 0; x < level.width(); ++x) {
                if (Channels(level, x, y) != ReferencePixel(*above, x, y) && ++mismatches < 5) {
                    ADD_FAILURE() << "level " << k << " pixel " << x << "," << y;
                }
            }
        }
        EXPECT_EQ(mismatches, 0) << "level " << k;
        above = &level;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayLevelsBuild,
    ::testing::Values(LevelCase{"Rgb32", {64, 48}, QImage::Format_RGB32, 6},
                      LevelCase{"Argb32OddSizes", {37, 23}, QImage::Format_ARGB32, 6},
                      LevelCase{"Rgb888", {50, 9}, QImage::Format_RGB888, 6},
                      LevelCase{"Rgb16", {41, 30}, QImage::Format_RGB16, 6},
                      LevelCase{"Rgb555", {17, 33}, QImage::Format_RGB555, 6},
                      LevelCase{"OneColumn", {1, 9}, QImage::Format_RGB32, 4},
                      LevelCase{"OneRow", {3, 1}, QImage::Format_RGB32, 2},
                      LevelCase{"OnePixel", {1, 1}, QImage::Format_RGB32, 0},
                      // Tall enough for its first level to be made in bands
                      // on several threads.
                      LevelCase{"TallInBands", {21, 1537}, QImage::Format_RGB32, 11}),
    [](const ::testing::TestParamInfo<LevelCase>& info) { return info.param.name; });

TEST(DisplayLevels, NoChainForAFormatItCannotAverage)
{
    DisplayLevels levels;
    levels.Rebuild(RandomImage(16, 16, QImage::Format_RGB32, 1));
    ASSERT_GT(levels.Count(), 0);
    levels.Rebuild(QImage(16, 16, QImage::Format_Indexed8));
    EXPECT_EQ(levels.Count(), 0);
    levels.Rebuild(RandomImage(16, 16, QImage::Format_RGB32, 1));
    levels.Rebuild(QImage());
    EXPECT_EQ(levels.Count(), 0);
}

struct UpdateCase
{
    const char* name;
    QSize size;
    QImage::Format format;
    QRect changed;
};

class DisplayLevelsUpdate : public ::testing::TestWithParam<UpdateCase>
{
};

TEST_P(DisplayLevelsUpdate, EqualsARebuild)
{
    const UpdateCase& c = GetParam();
    QImage display = RandomImage(c.size.width(), c.size.height(), c.format, 3);
    DisplayLevels updated;
    updated.Rebuild(display);
    // New pixels inside the rectangle only.
    const QImage fresh = RandomImage(c.size.width(), c.size.height(), c.format, 11);
    const QRect inside = c.changed & display.rect();
    const int bytesPerPixel = display.depth() / 8;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        std::memcpy(display.scanLine(y) + inside.left() * bytesPerPixel,
                    fresh.constScanLine(y) + inside.left() * bytesPerPixel,
                    std::size_t(inside.width() * bytesPerPixel));
    }
    updated.Update(display, c.changed);
    DisplayLevels rebuilt;
    rebuilt.Rebuild(display);
    ASSERT_EQ(updated.Count(), rebuilt.Count());
    for (int k = 1; k <= rebuilt.Count(); ++k) {
        EXPECT_TRUE(SamePixels(updated.Level(k), rebuilt.Level(k))) << "level " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayLevelsUpdate,
    ::testing::Values(
        UpdateCase{"TopLeftPixel", {37, 23}, QImage::Format_RGB32, {0, 0, 1, 1}},
        UpdateCase{"BottomRightPixel", {37, 23}, QImage::Format_RGB32, {36, 22, 1, 1}},
        UpdateCase{"RightColumn", {37, 23}, QImage::Format_RGB32, {36, 0, 1, 23}},
        UpdateCase{"BottomRow", {37, 23}, QImage::Format_RGB32, {0, 22, 37, 1}},
        UpdateCase{"OddInterior", {37, 23}, QImage::Format_RGB32, {5, 3, 7, 9}},
        UpdateCase{"AlignedInterior", {64, 64}, QImage::Format_RGB32, {16, 8, 16, 32}},
        UpdateCase{"OnePixelDeepInside", {64, 64}, QImage::Format_RGB32, {33, 31, 1, 1}},
        UpdateCase{"TopRightCorner", {37, 23}, QImage::Format_RGB32, {30, 0, 7, 5}},
        UpdateCase{"BottomLeftCorner", {37, 23}, QImage::Format_RGB32, {0, 19, 3, 4}},
        UpdateCase{"Whole", {37, 23}, QImage::Format_RGB32, {0, 0, 37, 23}},
        UpdateCase{"PartlyOutside", {37, 23}, QImage::Format_RGB32, {30, -5, 20, 10}},
        UpdateCase{"Rgb888Odd", {45, 31}, QImage::Format_RGB888, {44, 13, 1, 18}},
        UpdateCase{"Rgb16Odd", {45, 31}, QImage::Format_RGB16, {3, 29, 40, 2}}),
    [](const ::testing::TestParamInfo<UpdateCase>& info) { return info.param.name; });

TEST(DisplayLevels, AnUpdateOfAnotherSizeRebuildsTheChain)
{
    DisplayLevels levels;
    levels.Rebuild(RandomImage(40, 30, QImage::Format_RGB32, 5));
    const QImage larger = RandomImage(61, 30, QImage::Format_RGB32, 6);
    levels.Update(larger, QRect(0, 0, 1, 1));
    DisplayLevels rebuilt;
    rebuilt.Rebuild(larger);
    ASSERT_EQ(levels.Count(), rebuilt.Count());
    for (int k = 1; k <= rebuilt.Count(); ++k) {
        EXPECT_TRUE(SamePixels(levels.Level(k), rebuilt.Level(k))) << "level " << k;
    }
}

// After the display grew around the picture the levels were built for, and
// changed inside it, the levels are those of a rebuild: whatever the shift
// (even at every level, even at some, odd), the sizes (odd, a level more or
// not) and the format.
TEST(DisplayLevels, AGrowthLeavesWhatARebuildLeaves)
{
    struct GrowCase
    {
        QSize from;
        QSize grown;
        QPoint shift;
        QRect changed;
    };
    const GrowCase cases[] = {
        {{64, 48}, {80, 48}, {0, 0}, {60, 10, 20, 7}},
        {{64, 48}, {80, 48}, {16, 0}, {0, 0, 20, 9}},
        {{37, 23}, {45, 23}, {8, 0}, {}},
        {{37, 23}, {44, 30}, {4, 6}, {30, 20, 9, 9}},
        {{37, 23}, {40, 23}, {3, 0}, {}},
        {{37, 23}, {39, 25}, {2, 1}, {0, 0, 1, 1}},
        {{333, 251}, {533, 251}, {200, 0}, {180, 90, 30, 40}},
        {{333, 251}, {333, 700}, {0, 448}, {}},
        {{31, 31}, {33, 31}, {0, 0}, {}},
        {{1, 1}, {2, 2}, {0, 0}, {}},
        {{21, 1537}, {29, 1537}, {8, 0}, {}},
    };
    for (const QImage::Format format : {QImage::Format_BGR888, QImage::Format_RGB32}) {
        for (const GrowCase& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.from.width() << " x " << c.from.height() << " at " << c.shift.x()
                         << "," << c.shift.y() << " in " << c.grown.width() << " x "
                         << c.grown.height() << ", format " << int(format));
            const QImage before = RandomImage(c.from.width(), c.from.height(), format, 13);
            DisplayLevels levels;
            levels.Rebuild(before, QImage::Format_RGB32);
            // The old picture at shift, new pixels around it and in changed.
            QImage grown = RandomImage(c.grown.width(), c.grown.height(), format, 14);
            const int pixelBytes = grown.depth() / 8;
            for (int y = 0; y < c.from.height(); ++y) {
                std::memcpy(grown.scanLine(c.shift.y() + y) + c.shift.x() * pixelBytes,
                            before.constScanLine(y), std::size_t(c.from.width() * pixelBytes));
            }
            const QImage fresh = RandomImage(c.grown.width(), c.grown.height(), format, 15);
            const QRect inside = c.changed & grown.rect();
            for (int y = inside.top(); y <= inside.bottom(); ++y) {
                std::memcpy(grown.scanLine(y) + inside.left() * pixelBytes,
                            fresh.constScanLine(y) + inside.left() * pixelBytes,
                            std::size_t(inside.width() * pixelBytes));
            }
            levels.Grow(grown, c.from, c.shift, c.changed, QImage::Format_RGB32);
            DisplayLevels rebuilt;
            rebuilt.Rebuild(grown, QImage::Format_RGB32);
            ASSERT_EQ(levels.Count(), rebuilt.Count());
            for (int k = 1; k <= rebuilt.Count(); ++k) {
                EXPECT_TRUE(SamePixels(levels.Level(k), rebuilt.Level(k))) << "level " << k;
            }
        }
    }
}

// A display of the map's own rows (Format_BGR888) gets levels of 32-bit
// pixels that are exactly those of the display converted to that format,
// built whole and updated after a change.
TEST(DisplayLevels, ABgr888DisplayHasTheLevelsOfItsConversion)
{
    struct BgrCase
    {
        QSize size;
        QRect changed;
    };
    const BgrCase cases[] = {
        {{37, 23}, {36, 22, 1, 1}},       {{64, 48}, {5, 3, 7, 9}},
        {{1, 9}, {0, 4, 1, 1}},           {{3, 1}, {1, 0, 2, 1}},
        {{45, 31}, {44, 13, 1, 18}},      {{21, 1537}, {0, 700, 21, 3}},
        {{333, 251}, {-5, 240, 400, 20}},
    };
    for (const QImage::Format format :
         {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied}) {
        for (const BgrCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.size.width() << " x " << c.size.height()
                                            << ", format " << int(format));
            QImage display = RandomImage(c.size.width(), c.size.height(), QImage::Format_BGR888, 5);
            DisplayLevels levels;
            levels.Rebuild(display, format);
            auto expectLevelsOfConversion = [&] {
                DisplayLevels converted;
                converted.Rebuild(display.convertToFormat(format));
                ASSERT_EQ(levels.Count(), converted.Count());
                for (int k = 1; k <= converted.Count(); ++k) {
                    EXPECT_EQ(levels.Level(k).format(), format);
                    EXPECT_TRUE(SamePixels(levels.Level(k), converted.Level(k))) << "level " << k;
                }
            };
            expectLevelsOfConversion();
            const QImage fresh =
                RandomImage(c.size.width(), c.size.height(), QImage::Format_BGR888, 9);
            const QRect inside = c.changed & display.rect();
            for (int y = inside.top(); y <= inside.bottom(); ++y) {
                std::memcpy(display.scanLine(y) + 3 * inside.left(),
                            fresh.constScanLine(y) + 3 * inside.left(),
                            std::size_t(3 * inside.width()));
            }
            levels.Update(display, c.changed, format);
            expectLevelsOfConversion();
        }
    }
    // Levels of another layout than 0xffRRGGBB are not made from its rows.
    DisplayLevels refused;
    refused.Rebuild(RandomImage(16, 16, QImage::Format_BGR888, 1), QImage::Format_RGBX8888);
    EXPECT_EQ(refused.Count(), 0);
    refused.Rebuild(RandomImage(16, 16, QImage::Format_BGR888, 1), QImage::Format_RGB16);
    EXPECT_EQ(refused.Count(), 0);
}

// Every form of the BGR to 32-bit row conversion gives what QImage's own
// conversion gives, for widths around their steps, reading nothing past the
// source row (the sanitizers watch the exact buffer) and writing nothing past
// the output row.
TEST(BgrToXrgb, EveryFormGivesQImagesConversion)
{
    std::mt19937 random(23);
    for (const BgrToXrgbForm form : {BgrToXrgbForm::kPortable, BgrToXrgbForm::kSsse3,
                                     BgrToXrgbForm::kAvx2, BgrToXrgbForm::kAvx512}) {
        if (!BgrToXrgbFormAvailable(form)) {
            continue;
        }
        for (const int width : {1, 2, 5, 8, 9, 10, 11, 16, 17, 18, 19, 33, 34, 35, 501}) {
            QImage row(width, 1, QImage::Format_BGR888);
            std::vector<unsigned char> bgr(std::size_t(width) * 3);
            for (unsigned char& byte : bgr) {
                byte = static_cast<unsigned char>(random());
            }
            std::memcpy(row.scanLine(0), bgr.data(), bgr.size());
            const QImage expected = row.convertToFormat(QImage::Format_RGB32);
            std::vector<std::uint32_t> out(std::size_t(width) + 1, 0xa5a5a5a5u);
            BgrToXrgbRowWith(form, bgr.data(), out.data(), width);
            EXPECT_EQ(std::memcmp(out.data(), expected.constScanLine(0), 4 * std::size_t(width)), 0)
                << "form " << int(form) << ", width " << width;
            EXPECT_EQ(out.back(), 0xa5a5a5a5u) << "form " << int(form) << ", width " << width;
        }
    }
}

// The AVX2 form of the 32-bit row halving gives the portable form's bytes, for
// widths around its step of 8, and writes nothing past the row.
TEST(HalveRow32, EveryFormGivesThePortableBytes)
{
    if (!HalveRow32Avx2Available()) {
        GTEST_SKIP() << "no AVX2 on this processor";
    }
    std::mt19937 random(17);
    for (const int width : {1, 7, 8, 9, 15, 16, 17, 63, 500}) {
        std::vector<unsigned char> upper(std::size_t(width) * 8);
        std::vector<unsigned char> lower(upper.size());
        for (std::size_t i = 0; i < upper.size(); ++i) {
            upper[i] = static_cast<unsigned char>(random());
            lower[i] = static_cast<unsigned char>(random());
        }
        std::vector<unsigned char> portable(std::size_t(width) * 4 + 1, 0xa5);
        std::vector<unsigned char> avx2 = portable;
        HalveRow32Portable(upper.data(), lower.data(), portable.data(), width);
        HalveRow32Avx2(upper.data(), lower.data(), avx2.data(), width);
        EXPECT_EQ(avx2, portable) << "width " << width;
        EXPECT_EQ(avx2.back(), 0xa5) << "width " << width;
    }
}

} // namespace
