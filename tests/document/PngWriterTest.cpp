// The PNG writer and the joining of DEFLATE streams under it: files read back
// by two independent decoders (Qt's and libpng's) pixel for pixel, over odd
// widths, single rows and columns, rows wider than a band, bottom-up rows,
// incompressible and compressible pictures; the stream walker against
// libdeflate's own output and hand-made streams.

#include <cstring>
#include <random>
#include <vector>

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <png.h>

#include "document/DeflateStreams.h"
#include "document/PngWriter.h"

namespace {

enum class Content
{
    Noise,  // random bytes: libdeflate stores them
    Blocks, // flat areas with a few lines: long matches, dynamic codes
};

// A blue-green-red picture, rows stride bytes apart (padding filled with
// noise that must not reach the file).
std::vector<unsigned char> MakePixels(int width, int height, std::size_t stride, Content content,
                                      std::uint32_t seed)
{
    std::vector<unsigned char> pixels(stride * static_cast<std::size_t>(height));
    std::mt19937 random(seed);
    for (auto& byte : pixels) {
        byte = static_cast<unsigned char>(random() >> 24);
    }
    if (content == Content::Blocks) {
        for (int y = 0; y < height; ++y) {
            unsigned char* row = pixels.data() + static_cast<std::size_t>(y) * stride;
            for (int x = 0; x < width; ++x) {
                const bool line = x % 97 == 0 || y % 53 == 0;
                row[3 * x] = line ? 20 : static_cast<unsigned char>(40 + (x / 31) * 7);
                row[3 * x + 1] = line ? 20 : static_cast<unsigned char>(90 + (y / 29) * 5);
                row[3 * x + 2] = line ? 20 : 200;
            }
        }
    }
    return pixels;
}

QByteArray WriteToBytes(const BgrRows& rows, int pelsX, int pelsY)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(WritePng(rows, pelsX, pelsY, &buffer));
    return buffer.data();
}

// The file decoded by libpng as blue-green-red rows without padding; empty
// when libpng refuses it (with its message in error).
std::vector<unsigned char> DecodeWithLibpng(const QByteArray& file, int& width, int& height,
                                            std::string& error)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    std::vector<unsigned char> pixels;
    if (png_image_begin_read_from_memory(&image, file.constData(),
                                         static_cast<std::size_t>(file.size())) != 0) {
        image.format = PNG_FORMAT_BGR;
        pixels.resize(PNG_IMAGE_SIZE(image));
        if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
            pixels.clear();
        }
    }
    if (pixels.empty()) {
        error = image.message;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    png_image_free(&image);
    return pixels;
}

std::vector<unsigned char> PackedRows(const BgrRows& rows)
{
    const std::size_t rowBytes = static_cast<std::size_t>(rows.width) * 3;
    std::vector<unsigned char> packed;
    for (int y = 0; y < rows.height; ++y) {
        const unsigned char* row = rows.top + static_cast<std::ptrdiff_t>(y) * rows.stride;
        packed.insert(packed.end(), row, row + rowBytes);
    }
    return packed;
}

struct PngCase
{
    const char* name;
    int width;
    int height;
    Content content;
    bool bottomUp;
};

class PngFiles : public testing::TestWithParam<PngCase>
{
};

TEST_P(PngFiles, ReadBackByQtAndLibpngPixelForPixel)
{
    const PngCase& c = GetParam();
    const std::size_t stride = static_cast<std::size_t>(c.width) * 3 + 5;
    const std::vector<unsigned char> pixels =
        MakePixels(c.width, c.height, stride, c.content, static_cast<std::uint32_t>(c.width));
    BgrRows rows{pixels.data(), static_cast<std::ptrdiff_t>(stride), c.width, c.height};
    if (c.bottomUp) {
        rows.top = pixels.data() + stride * static_cast<std::size_t>(c.height - 1);
        rows.stride = -rows.stride;
    }
    const QByteArray file = WriteToBytes(rows, 11811, 7874);
    const std::vector<unsigned char> expected = PackedRows(rows);
    if (expected.size() > (std::size_t{4} << 20)) {
        EXPECT_GT(file.count("IDAT"), 1) << "a picture this large is written in bands";
    }

    int width = 0;
    int height = 0;
    std::string error;
    const std::vector<unsigned char> decoded = DecodeWithLibpng(file, width, height, error);
    ASSERT_FALSE(decoded.empty()) << "libpng: " << error;
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    EXPECT_TRUE(decoded == expected) << "libpng's pixels differ";

    QImage image;
    ASSERT_TRUE(image.loadFromData(file, "PNG"));
    EXPECT_EQ(image.dotsPerMeterX(), 11811);
    EXPECT_EQ(image.dotsPerMeterY(), 7874);
    // Read as it comes: converting a large image would run on Qt's own
    // threads, which the thread sanitizer cannot follow.
    ASSERT_EQ(image.format(), QImage::Format_RGB32);
    ASSERT_EQ(image.size(), QSize(c.width, c.height));
    std::int64_t wrong = 0;
    for (int y = 0; y < c.height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const unsigned char* bgr = expected.data() + static_cast<std::size_t>(y) * c.width * 3;
        for (int x = 0; x < c.width; ++x, bgr += 3) {
            wrong += line[x] != qRgb(bgr[2], bgr[1], bgr[0]);
        }
    }
    EXPECT_EQ(wrong, 0) << "Qt's pixels differ";
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, PngFiles,
    testing::Values(PngCase{"OnePixel", 1, 1, Content::Noise, false},
                    PngCase{"OneRow", 4099, 1, Content::Blocks, false},
                    PngCase{"OneColumn", 1, 5001, Content::Noise, false},
                    PngCase{"OddWidthNoise", 333, 77, Content::Noise, false},
                    PngCase{"OddWidthBlocks", 1001, 4099, Content::Blocks, false},
                    PngCase{"ManyBandsNoise", 2001, 3001, Content::Noise, false},
                    PngCase{"BottomUp", 517, 3333, Content::Blocks, true},
                    PngCase{"RowWiderThanABand", 800001, 3, Content::Blocks, false},
                    PngCase{"NoiseRowWiderThanABand", 700003, 2, Content::Noise, true}),
    [](const testing::TestParamInfo<PngCase>& info) { return std::string(info.param.name); });

TEST(PngWriter, LeavesOutTheResolutionItDoesNotHaveAndRefusesBadRows)
{
    const std::vector<unsigned char> pixels = MakePixels(10, 4, 30, Content::Blocks, 1);
    const BgrRows rows{pixels.data(), 30, 10, 4};
    const QByteArray file = WriteToBytes(rows, 0, 0);
    EXPECT_EQ(file.indexOf("pHYs"), -1);
    EXPECT_TRUE(QImage::fromData(file, "PNG").convertToFormat(QImage::Format_BGR888) ==
                QImage(pixels.data(), 10, 4, 30, QImage::Format_BGR888));

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_FALSE(WritePng({pixels.data(), 29, 10, 4}, 1, 1, &buffer)) << "stride below a row";
    EXPECT_FALSE(WritePng({pixels.data(), 30, 0, 4}, 1, 1, &buffer));
    EXPECT_FALSE(WritePng({pixels.data(), 30, 10, 0}, 1, 1, &buffer));
    EXPECT_FALSE(WritePng({nullptr, 30, 10, 4}, 1, 1, &buffer));
    EXPECT_FALSE(WritePng(rows, 1, 1, nullptr));
}

TEST(PngWriter, ReportsRowsWrittenAndFailsOnAWriteError)
{
    const std::vector<unsigned char> pixels = MakePixels(3000, 2000, 9000, Content::Noise, 2);
    const BgrRows rows{pixels.data(), 9000, 3000, 2000};
    std::vector<std::int64_t> reports;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(WritePng(rows, 1, 1, &buffer, [&](std::int64_t done, std::int64_t total) {
        EXPECT_EQ(total, 2000);
        reports.push_back(done);
    }));
    ASSERT_GT(reports.size(), 2u);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_EQ(reports.back(), 2000);

    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    EXPECT_FALSE(WritePng(rows, 1, 1, &readOnly));
}

// ---- The streams under the image data ----

std::vector<unsigned char> Compress(const std::vector<unsigned char>& input, int level)
{
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
    std::vector<unsigned char> out(libdeflate_deflate_compress_bound(compressor, input.size()));
    out.resize(libdeflate_deflate_compress(compressor, input.data(), input.size(), out.data(),
                                           out.size()));
    libdeflate_free_compressor(compressor);
    return out;
}

// Inputs of every kind libdeflate codes differently: stored (noise), fixed
// codes (a few bytes), dynamic codes and many blocks (large, mixed).
std::vector<std::vector<unsigned char>> StreamInputs()
{
    std::vector<std::vector<unsigned char>> inputs;
    std::mt19937 random(7);
    inputs.push_back({'a'});
    inputs.push_back(std::vector<unsigned char>(100000, 'x'));
    std::vector<unsigned char> noise(150000);
    for (auto& byte : noise) {
        byte = static_cast<unsigned char>(random());
    }
    inputs.push_back(noise);
    std::vector<unsigned char> mixed;
    for (int i = 0; i < 3000000; ++i) {
        mixed.push_back(static_cast<unsigned char>((i / 1000) % 3 == 0 ? random() % 4 : i % 251));
    }
    inputs.push_back(mixed);
    return inputs;
}

TEST(DeflateStreams, JoinedStreamsDecodeToTheJoinedInputsAtEveryLevel)
{
    const std::vector<std::vector<unsigned char>> inputs = StreamInputs();
    for (int level : {0, 1, 6, 12}) {
        SCOPED_TRACE(level);
        std::vector<unsigned char> joined;
        std::vector<unsigned char> expected;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const std::vector<unsigned char> stream = Compress(inputs[i], level);
            const std::optional<DeflateStreamEnd> end =
                FindDeflateStreamEnd(stream.data(), stream.size());
            ASSERT_TRUE(end) << "input " << i;
            EXPECT_EQ(end->decodedBytes, inputs[i].size());
            EXPECT_EQ((end->endBit + 7) / 8, stream.size());
            EXPECT_LT(end->finalHeaderBit, end->endBit);
            if (i + 1 < inputs.size()) {
                AppendContinuedDeflateStream(stream.data(), *end, joined);
            } else {
                joined.insert(joined.end(), stream.begin(), stream.end());
            }
            expected.insert(expected.end(), inputs[i].begin(), inputs[i].end());
        }
        libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
        std::vector<unsigned char> decoded(expected.size());
        std::size_t consumed = 0;
        std::size_t produced = 0;
        EXPECT_EQ(libdeflate_deflate_decompress_ex(decompressor, joined.data(), joined.size(),
                                                   decoded.data(), decoded.size(), &consumed,
                                                   &produced),
                  LIBDEFLATE_SUCCESS);
        libdeflate_free_decompressor(decompressor);
        EXPECT_EQ(consumed, joined.size());
        EXPECT_EQ(produced, expected.size());
        EXPECT_TRUE(decoded == expected);
    }
}

TEST(DeflateStreams, HandMadeStreamsAndDamage)
{
    // A fixed-code block holding "a" (literal 0x61: code 10010001), then the
    // end-of-block code 0000000: 3 + 8 + 7 = 18 bits.
    const std::vector<unsigned char> fixed = {0x4b, 0x04, 0x00};
    std::optional<DeflateStreamEnd> end = FindDeflateStreamEnd(fixed.data(), fixed.size());
    ASSERT_TRUE(end);
    EXPECT_EQ(end->finalHeaderBit, 0u);
    EXPECT_EQ(end->endBit, 18u);
    EXPECT_EQ(end->decodedBytes, 1u);

    // An empty non-final stored block, then a final stored block of 2 bytes.
    const std::vector<unsigned char> stored = {0x00, 0x00, 0x00, 0xff, 0xff, 0x01,
                                               0x02, 0x00, 0xfd, 0xff, 'h',  'i'};
    end = FindDeflateStreamEnd(stored.data(), stored.size());
    ASSERT_TRUE(end);
    EXPECT_EQ(end->finalHeaderBit, 40u);
    EXPECT_EQ(end->endBit, 96u);
    EXPECT_EQ(end->decodedBytes, 2u);

    const std::vector<unsigned char> mixed = Compress(StreamInputs()[3], 6);
    const struct
    {
        const char* what;
        std::vector<unsigned char> bytes;
    } refused[] = {
        {"no final block", {0x00, 0x00, 0x00, 0xff, 0xff}},
        {"stored length against its complement", {0x01, 0x02, 0x00, 0xfc, 0xff, 'h', 'i'}},
        {"stored block past the end", {0x01, 0x05, 0x00, 0xfa, 0xff, 'h', 'i'}},
        {"reserved block type", {0x07}},
        {"cut short", std::vector<unsigned char>(mixed.begin(), mixed.begin() + mixed.size() / 2)},
        {"empty", {}},
    };
    for (const auto& [what, bytes] : refused) {
        EXPECT_FALSE(FindDeflateStreamEnd(bytes.data(), bytes.size())) << what;
    }
}

} // namespace
