#include <climits>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "RasterTestSupport.h"
#include "raster/MapRaster.h"

namespace {

// Every pixel different from its neighbours, so misplaced rows or columns show.
Picture Gradient(int width, int height)
{
    Picture p(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            p.At(x, y) = {static_cast<unsigned char>(x), static_cast<unsigned char>(y),
                          static_cast<unsigned char>(x * 7 + y * 13)};
        }
    }
    return p;
}

TEST(MapRaster, StrideTable)
{
    const struct
    {
        int width;
        int stride;
    } cases[] = {{0, 0},  {1, 4},       {2, 8},       {3, 12}, {4, 12},
                 {5, 16}, {1000, 3000}, {1001, 3004}, {-1, 0}, {INT_MAX, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(RasterStride(c.width), c.stride) << "width " << c.width;
    }
}

TEST(MapRaster, FreshRasterHeader)
{
    unsigned char* block = nullptr;
    ASSERT_EQ(CreateRaster(5, 3, 3779, 255, &block), 1);
    const RasterPtr raster(block);
    EXPECT_EQ(block[0], 'B');
    EXPECT_EQ(block[1], 'M');
    EXPECT_EQ(RasterFileSize(block), 54u + 16 * 3);
    EXPECT_EQ(RasterGetInt(block, 6), 0);
    EXPECT_EQ(RasterGetInt(block, RasterField::kPixelOffset), 54);
    EXPECT_EQ(RasterGetInt(block, RasterField::kInfoSize), 40);
    EXPECT_EQ(RasterWidth(block), 5);
    EXPECT_EQ(RasterHeightField(block), -3);
    EXPECT_EQ(RasterGetShort(block, RasterField::kPlanes), 1);
    EXPECT_EQ(RasterGetShort(block, RasterField::kBitCount), 24);
    EXPECT_EQ(RasterGetInt(block, RasterField::kCompression), 0);
    EXPECT_EQ(RasterGetInt(block, RasterField::kImageSize), 48);
    EXPECT_EQ(RasterGetInt(block, RasterField::kXPelsPerMeter), 3779);
    EXPECT_EQ(RasterGetInt(block, RasterField::kYPelsPerMeter), 3779);
    EXPECT_EQ(RasterGetInt(block, 46), 0);
    EXPECT_EQ(RasterGetInt(block, 50), 0);
    for (int i = 54; i < 54 + 48; ++i) {
        EXPECT_EQ(block[i], 255);
    }
    EXPECT_EQ(DpiToPelsPerMeter(96.0), 3779);
    EXPECT_EQ(DpiToPelsPerMeter(300.0), 11811);
}

TEST(MapRaster, SizesThatCannotBeRepresentedAreRefused)
{
    EXPECT_EQ(RasterByteSize(4, 2), 54u + 24);
    EXPECT_EQ(RasterByteSize(4, 2, 4), 54u + 24 + 4);
    EXPECT_EQ(RasterByteSize(-1, 2), 0u);
    EXPECT_EQ(RasterByteSize(2, -1), 0u);
    EXPECT_EQ(RasterByteSize(800'000'000, 1), 0u); // stride beyond an int
    EXPECT_EQ(RasterByteSize(40'000, 40'000), 0u); // 4.8 GB, beyond the file size field
    EXPECT_EQ(RasterByteSize(30'000, 20'000), 54u + 90'000u * 20'000u);
    unsigned char* block = nullptr;
    EXPECT_EQ(CreateRaster(40'000, 40'000, 0, 0, &block), 0);
    EXPECT_EQ(block, nullptr);
}

TEST(MapRaster, ValidityTable)
{
    const RasterPtr good = ToRaster(Gradient(3, 2));
    EXPECT_TRUE(IsRaster24(good.get()));
    EXPECT_FALSE(IsRaster24(nullptr));
    const struct
    {
        const char* what;
        int offset;
        std::int32_t value;
        bool isShort;
    } cases[] = {
        {"signature", 0, 'X', false},           {"second signature byte", 1, 'X', false},
        {"32 bits per pixel", 28, 32, true},    {"negative width", 18, -3, false},
        {"height INT_MIN", 22, INT_MIN, false}, {"file size beyond 32 bits", 18, 1 << 28, false},
    };
    for (const auto& c : cases) {
        const RasterPtr bad = CopyRaster(good.get());
        if (c.offset < 2) {
            bad.get()[c.offset] = static_cast<unsigned char>(c.value);
        } else if (c.isShort) {
            bad.get()[c.offset] = static_cast<unsigned char>(c.value);
            bad.get()[c.offset + 1] = 0;
        } else {
            RasterSetInt(bad.get(), c.offset, c.value);
        }
        if (c.offset == 18 && c.value == (1 << 28)) {
            RasterSetInt(bad.get(), RasterField::kHeight, -100);
        }
        EXPECT_FALSE(IsRaster24(bad.get())) << c.what;
        // Every operation refuses it and changes nothing.
        EXPECT_EQ(FlipRows(bad.get()), 0) << c.what;
        EXPECT_EQ(CropInPlace(bad.get(), 0, 0, 1, 1), 0) << c.what;
        unsigned char* out = nullptr;
        EXPECT_EQ(CropCopy(bad.get(), 0, 0, 1, 1, &out), 0) << c.what;
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(RegionsEqual(bad.get(), bad.get(), 0, 0, 0, 0, 1, 1), 0) << c.what;
    }
}

TEST(MapRaster, FlipRowsTwiceRestoresTheBlock)
{
    for (int rows : {1, 2, 5, 6}) {
        const RasterPtr raster = ToRaster(Gradient(5, rows), 0, 0xAB);
        const std::vector<unsigned char> before = RasterBytes(raster.get());
        ASSERT_EQ(FlipRows(raster.get()), 1);
        EXPECT_EQ(RasterHeightField(raster.get()), rows);
        // The picture is unchanged, only its storage order.
        EXPECT_EQ(FromRaster(raster.get()), Gradient(5, rows));
        if (rows % 2 == 1) {
            const std::size_t middle = 54 + std::size_t(rows / 2) * 16;
            EXPECT_EQ(0, std::memcmp(raster.get() + middle, before.data() + middle, 16));
        }
        ASSERT_EQ(FlipRows(raster.get()), 1);
        EXPECT_EQ(RasterBytes(raster.get()), before) << rows << " rows";
    }
}

TEST(MapRaster, MakeTopDownOnlyFlipsBottomUp)
{
    const RasterPtr bottomUp = ToBottomUpRaster(Gradient(7, 4));
    MakeTopDown(bottomUp.get());
    EXPECT_EQ(RasterHeightField(bottomUp.get()), -4);
    EXPECT_EQ(FromRaster(bottomUp.get()), Gradient(7, 4));
    const std::vector<unsigned char> before = RasterBytes(bottomUp.get());
    MakeTopDown(bottomUp.get());
    EXPECT_EQ(RasterBytes(bottomUp.get()), before);
}

TEST(MapRaster, CropCopyOfTheWholeImageCopiesTheBlock)
{
    for (bool bottomUp : {false, true}) {
        const Picture picture = Gradient(5, 4);
        const RasterPtr raster = bottomUp ? ToBottomUpRaster(picture, 2000) : ToRaster(picture);
        unsigned char* out = nullptr;
        ASSERT_EQ(CropCopy(raster.get(), 0, 0, 5, 4, &out), 1);
        const RasterPtr copy(out);
        EXPECT_NE(out, raster.get());
        EXPECT_EQ(RasterBytes(copy.get()), RasterBytes(raster.get()));
    }
}

TEST(MapRaster, CropTable)
{
    // Rectangles inside a 9 x 7 picture; each is cut both ways, from both
    // row orders, and must hold the same picture and a consistent header.
    const struct
    {
        int left, top, right, bottom;
    } cases[] = {{0, 0, 9, 1}, {1, 2, 6, 7}, {8, 6, 9, 7},
                 {0, 3, 4, 5}, {2, 0, 9, 7}, {3, 3, 4, 4}};
    const Picture picture = Gradient(9, 7);
    for (const auto& c : cases) {
        const Picture expected = picture.Cut(c.left, c.top, c.right - c.left, c.bottom - c.top);
        for (bool bottomUp : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.left << "," << c.top << "," << c.right << ","
                                            << c.bottom << (bottomUp ? " bottom-up" : ""));
            const RasterPtr source = bottomUp ? ToBottomUpRaster(picture, 1234) : ToRaster(picture);
            const std::vector<unsigned char> sourceBytes = RasterBytes(source.get());
            unsigned char* out = nullptr;
            ASSERT_EQ(CropCopy(source.get(), c.left, c.top, c.right, c.bottom, &out), 1);
            const RasterPtr copy(out);
            EXPECT_EQ(RasterBytes(source.get()), sourceBytes);
            const int rows = c.bottom - c.top;
            for (unsigned char* cropped : {copy.get(), source.get()}) {
                if (cropped == source.get()) {
                    ASSERT_EQ(CropInPlace(cropped, c.left, c.top, c.right, c.bottom), 1);
                }
                EXPECT_EQ(FromRaster(cropped), expected);
                EXPECT_EQ(RasterHeightField(cropped), bottomUp ? rows : -rows);
                const std::uint32_t size = 54u + RasterStride(c.right - c.left) * rows;
                EXPECT_EQ(RasterFileSize(cropped), size);
                EXPECT_EQ(std::uint32_t(RasterGetInt(cropped, RasterField::kImageSize)), size - 54);
                EXPECT_EQ(RasterGetInt(cropped, RasterField::kXPelsPerMeter), bottomUp ? 1234 : 0);
            }
        }
    }
}

TEST(MapRaster, CropEdges)
{
    const Picture picture = Gradient(6, 5);
    const RasterPtr raster = ToRaster(picture);
    unsigned char* out = nullptr;
    // One column or row too far: refused, nothing stored.
    EXPECT_EQ(CropCopy(raster.get(), 1, 1, 7, 5, &out), 0);
    EXPECT_EQ(CropCopy(raster.get(), 1, 1, 6, 6, &out), 0);
    // Empty or negative rectangles are refused as well.
    EXPECT_EQ(CropCopy(raster.get(), 3, 1, 3, 5, &out), 0);
    EXPECT_EQ(CropCopy(raster.get(), -1, 0, 3, 5, &out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(CropInPlace(raster.get(), 4, 0, 2, 5), 0);
    // The whole image in place: nothing changes.
    const std::vector<unsigned char> before = RasterBytes(raster.get());
    EXPECT_EQ(CropInPlace(raster.get(), 0, 0, 6, 5), 1);
    EXPECT_EQ(CropInPlace(raster.get(), 0, 0, 60, 50), 1);
    EXPECT_EQ(RasterBytes(raster.get()), before);
    // In place, the rectangle is clamped to the right and bottom edges.
    EXPECT_EQ(CropInPlace(raster.get(), 2, 1, 7, 9), 1);
    EXPECT_EQ(FromRaster(raster.get()), picture.Cut(2, 1, 4, 4));
}

TEST(MapRaster, RegionsEqual)
{
    std::mt19937 random(7);
    const Picture picture = TexturedPicture(40, 30, random);
    Picture other = picture;
    other.At(25, 17) = {1, 2, 3};
    if (other.At(25, 17) == picture.At(25, 17)) {
        other.At(25, 17) = {4, 5, 6};
    }
    const RasterPtr a = ToRaster(picture.Cut(10, 5, 30, 25));
    const RasterPtr b = ToBottomUpRaster(other);
    // a's (0, 0) is b's (10, 5); the difference is at a's (15, 12).
    EXPECT_EQ(RasterHeightField(b.get()), 30);
    EXPECT_EQ(RegionsEqual(a.get(), b.get(), 0, 0, 10, 5, 15, 25), 1);
    EXPECT_EQ(RasterHeightField(b.get()), -30);
    EXPECT_EQ(FromRaster(b.get()), other);
    EXPECT_EQ(RegionsEqual(a.get(), b.get(), 0, 0, 10, 5, 16, 25), 0);
    EXPECT_EQ(RegionsEqual(a.get(), b.get(), 0, 13, 10, 18, 30, 12), 1);
    EXPECT_EQ(RegionsEqual(a.get(), b.get(), 15, 12, 25, 17, 1, 1), 0);
    // One pixel too wide or high for either raster.
    EXPECT_EQ(RegionsEqual(a.get(), b.get(), 0, 0, 0, 0, 31, 1), 0);
    EXPECT_EQ(RegionsEqual(a.get(), b.get(), 0, 0, 10, 0, 31, 1), 0);
    EXPECT_EQ(RegionsEqual(b.get(), b.get(), 0, 0, 0, 0, 41, 1), 0);
    EXPECT_EQ(RegionsEqual(b.get(), b.get(), 0, 0, 0, 0, 1, 31), 0);
    EXPECT_EQ(RegionsEqual(b.get(), b.get(), 0, 0, 0, 0, 40, 30), 1);
}

} // namespace
