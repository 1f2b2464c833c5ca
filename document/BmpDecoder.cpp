#include "document/BmpDecoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "document/MapFiles.h"

namespace {

constexpr std::size_t kFileHeaderSize = 14;

enum class Coding
{
    kRgb,
    kRle8,
    kRle4,
    kBitFields
};

// One colour of a bit-field pixel: where its bits lie and how many there are.
struct Channel
{
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    unsigned char Value(std::uint32_t pixel) const
    {
        if (bits == 0) {
            return 0;
        }
        const std::uint32_t v = (pixel & mask) >> shift;
        if (bits >= 8) {
            return static_cast<unsigned char>(v >> (bits - 8));
        }
        const std::uint32_t max = (1u << bits) - 1;
        return static_cast<unsigned char>((v * 255 + max / 2) / max);
    }
};

// False for a mask whose bits are not one contiguous run.
bool MakeChannel(std::uint32_t mask, Channel& channel)
{
    channel = Channel{};
    if (mask == 0) {
        return true;
    }
    channel.mask = mask;
    channel.shift = std::countr_zero(mask);
    const std::uint32_t run = mask >> channel.shift;
    if ((run & (run + 1)) != 0) {
        return false;
    }
    channel.bits = std::popcount(run);
    return true;
}

struct BmpHeader
{
    std::int64_t width = 0;
    std::int64_t rows = 0;
    bool topDown = false;
    int bits = 0;
    Coding coding = Coding::kRgb;
    Channel red, green, blue;
    std::size_t paletteStart = 0;
    std::size_t paletteEntry = 4;
    std::int64_t paletteDeclared = 0;
    std::size_t pixelOffset = 0;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
};

std::uint32_t Get32(const unsigned char* bytes, std::size_t offset)
{
    const unsigned char* p = bytes + offset;
    return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

std::uint16_t Get16(const unsigned char* bytes, std::size_t offset)
{
    const unsigned char* p = bytes + offset;
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Every offset below is checked against size before it is read; the header
// sizes involved are small, so no sum here can overflow.
std::optional<BmpHeader> ReadHeader(const unsigned char* bytes, std::size_t size)
{
    if (bytes == nullptr || size < kFileHeaderSize + 4 || bytes[0] != 'B' || bytes[1] != 'M') {
        return std::nullopt;
    }
    const std::uint32_t infoSize = Get32(bytes, 14);
    if ((infoSize != 12 && infoSize < 16) || infoSize > size - kFileHeaderSize) {
        return std::nullopt;
    }
    BmpHeader h;
    std::uint32_t compression = 0;
    std::uint32_t coloursUsed = 0;
    if (infoSize == 12) {
        h.width = Get16(bytes, 18);
        h.rows = Get16(bytes, 20);
        h.bits = Get16(bytes, 24);
        h.paletteEntry = 3;
    } else {
        const auto field = [&](std::size_t offset) -> std::uint32_t {
            return offset + 4 <= kFileHeaderSize + infoSize ? Get32(bytes, offset) : 0;
        };
        h.width = static_cast<std::int32_t>(Get32(bytes, 18));
        const auto height = static_cast<std::int32_t>(Get32(bytes, 22));
        if (height == INT32_MIN) {
            return std::nullopt;
        }
        h.topDown = height < 0;
        h.rows = h.topDown ? -static_cast<std::int64_t>(height) : height;
        h.bits = Get16(bytes, 28);
        compression = field(30);
        h.xPelsPerMeter = static_cast<std::int32_t>(field(38));
        h.yPelsPerMeter = static_cast<std::int32_t>(field(42));
        coloursUsed = field(46);
    }
    if (h.width <= 0 || h.rows <= 0) {
        return std::nullopt;
    }
    // OS/2 2.x headers give 3 and 4 to Huffman and RLE24, which are not read.
    const bool os2 = infoSize == 64 || (infoSize > 12 && infoSize < 40);
    std::size_t maskBytes = 0;
    switch (compression) {
    case 0:
        h.coding = Coding::kRgb;
        break;
    case 1:
        h.coding = Coding::kRle8;
        break;
    case 2:
        h.coding = Coding::kRle4;
        break;
    case 3:
    case 6:
        if (os2) {
            return std::nullopt;
        }
        h.coding = Coding::kBitFields;
        maskBytes = infoSize < 52 ? (compression == 6 ? 16 : 12) : 0;
        break;
    default:
        return std::nullopt;
    }
    const int b = h.bits;
    const bool depthFits = h.coding == Coding::kRgb    ? (b == 1 || b == 2 || b == 4 || b == 8 ||
                                                       b == 16 || b == 24 || b == 32)
                           : h.coding == Coding::kRle8 ? b == 8
                           : h.coding == Coding::kRle4 ? b == 4
                                                       : (b == 16 || b == 32);
    if (!depthFits || (h.topDown && (h.coding == Coding::kRle8 || h.coding == Coding::kRle4))) {
        return std::nullopt;
    }
    const std::size_t maskAt = kFileHeaderSize + 40;
    std::uint32_t masks[3] = {0, 0, 0};
    if (h.coding == Coding::kBitFields) {
        if (infoSize < 40 || maskAt + 12 > size) {
            return std::nullopt;
        }
        for (int i = 0; i < 3; ++i) {
            masks[i] = Get32(bytes, maskAt + 4 * static_cast<std::size_t>(i));
        }
    } else if (b == 16) {
        masks[0] = 0x7c00;
        masks[1] = 0x03e0;
        masks[2] = 0x001f;
    } else if (b == 32) {
        masks[0] = 0xff0000;
        masks[1] = 0x00ff00;
        masks[2] = 0x0000ff;
    }
    if (!MakeChannel(masks[0], h.red) || !MakeChannel(masks[1], h.green) ||
        !MakeChannel(masks[2], h.blue)) {
        return std::nullopt;
    }
    h.paletteStart = kFileHeaderSize + infoSize + maskBytes;
    if (b <= 8) {
        const std::int64_t full = std::int64_t{1} << b;
        h.paletteDeclared = coloursUsed == 0 ? full : std::min<std::int64_t>(coloursUsed, full);
    }
    const std::uint32_t offsetField = Get32(bytes, 10);
    h.pixelOffset =
        offsetField != 0
            ? offsetField
            : h.paletteStart + static_cast<std::size_t>(h.paletteDeclared) * h.paletteEntry;
    if (h.pixelOffset < kFileHeaderSize + infoSize || h.pixelOffset > size) {
        return std::nullopt;
    }
    return h;
}

using Palette = std::array<std::array<unsigned char, 3>, 256>;

// The colour table entries that lie inside the bytes, before the pixels.
std::size_t ReadPalette(const unsigned char* bytes, std::size_t size, const BmpHeader& h,
                        Palette& palette)
{
    const std::size_t end = std::min(h.pixelOffset, size);
    if (h.paletteDeclared == 0 || end <= h.paletteStart) {
        return 0;
    }
    const std::size_t count = std::min(static_cast<std::size_t>(h.paletteDeclared),
                                       (end - h.paletteStart) / h.paletteEntry);
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(palette[i].data(), bytes + h.paletteStart + i * h.paletteEntry, 3);
    }
    return count;
}

unsigned IndexAt(const unsigned char* row, std::int64_t x, int bits)
{
    const std::int64_t bit = x * bits;
    const unsigned byte = row[bit / 8];
    const int shift = 8 - bits - static_cast<int>(bit % 8);
    return (byte >> shift) & ((1u << bits) - 1);
}

bool DecodeRows(const unsigned char* bytes, std::size_t size, const BmpHeader& h,
                const Palette& palette, std::size_t colours, QImage& image)
{
    const std::int64_t stride = (h.width * h.bits + 31) / 32 * 4;
    const std::int64_t available = static_cast<std::int64_t>(size - h.pixelOffset);
    if (h.rows > available / stride) {
        return false;
    }
    const unsigned char* pixels = bytes + h.pixelOffset;
    for (std::int64_t y = 0; y < h.rows; ++y) {
        const std::int64_t stored = h.topDown ? y : h.rows - 1 - y;
        const unsigned char* src = pixels + stored * stride;
        unsigned char* dst = image.scanLine(static_cast<int>(y));
        if (h.bits == 24) {
            std::memcpy(dst, src, static_cast<std::size_t>(h.width) * 3);
            continue;
        }
        for (std::int64_t x = 0; x < h.width; ++x, dst += 3) {
            if (h.bits <= 8) {
                const unsigned index = IndexAt(src, x, h.bits);
                if (index >= colours) {
                    return false;
                }
                std::memcpy(dst, palette[index].data(), 3);
                continue;
            }
            const std::uint32_t value = h.bits == 16 ? Get16(src, 2 * static_cast<std::size_t>(x))
                                                     : Get32(src, 4 * static_cast<std::size_t>(x));
            dst[0] = h.blue.Value(value);
            dst[1] = h.green.Value(value);
            dst[2] = h.red.Value(value);
        }
    }
    return true;
}

// Run-length data, bottom-up. False when it stops before its end-of-bitmap
// code or names a colour beyond the table.
bool DecodeRuns(const unsigned char* bytes, std::size_t size, const BmpHeader& h,
                const Palette& palette, std::size_t colours, QImage& image)
{
    std::memset(image.bits(), 0xff, static_cast<std::size_t>(image.sizeInBytes()));
    const bool rle8 = h.coding == Coding::kRle8;
    std::int64_t x = 0;
    std::int64_t stored = 0;
    auto put = [&](unsigned index) {
        if (index >= colours) {
            return false;
        }
        if (x < h.width && stored < h.rows) {
            unsigned char* dst = image.scanLine(static_cast<int>(h.rows - 1 - stored));
            std::memcpy(dst + 3 * x, palette[index].data(), 3);
        }
        ++x;
        return true;
    };
    std::size_t p = h.pixelOffset;
    while (p + 2 <= size) {
        const unsigned count = bytes[p];
        const unsigned code = bytes[p + 1];
        p += 2;
        if (count > 0) {
            for (unsigned i = 0; i < count; ++i) {
                if (!put(rle8 ? code : (i % 2 == 0 ? code >> 4 : code & 0x0f))) {
                    return false;
                }
            }
        } else if (code == 0) {
            x = 0;
            ++stored;
        } else if (code == 1) {
            return true;
        } else if (code == 2) {
            if (p + 2 > size) {
                return false;
            }
            x += bytes[p];
            stored += bytes[p + 1];
            p += 2;
        } else {
            const std::size_t dataBytes = rle8 ? code : (code + 1) / 2;
            const std::size_t padded = (dataBytes + 1) & ~std::size_t{1};
            if (p + padded > size) {
                return false;
            }
            for (unsigned i = 0; i < code; ++i) {
                const unsigned char byte = bytes[p + (rle8 ? i : i / 2)];
                if (!put(rle8 ? byte : (i % 2 == 0 ? byte >> 4 : byte & 0x0f))) {
                    return false;
                }
            }
            p += padded;
        }
    }
    return false;
}

} // namespace

std::optional<QSize> BmpDeclaredSize(const unsigned char* bytes, std::size_t size)
{
    const std::optional<BmpHeader> header = ReadHeader(bytes, size);
    if (!header) {
        return std::nullopt;
    }
    return QSize(static_cast<int>(header->width), static_cast<int>(header->rows));
}

QImage DecodeBmp(const unsigned char* bytes, std::size_t size)
{
    const std::optional<BmpHeader> header = ReadHeader(bytes, size);
    if (!header) {
        return {};
    }
    Palette palette{};
    const std::size_t colours = ReadPalette(bytes, size, *header, palette);
    if (header->bits <= 8 && colours == 0) {
        return {};
    }
    QImage image = AllocateImage(static_cast<int>(header->width), static_cast<int>(header->rows),
                                 QImage::Format_BGR888);
    if (image.isNull()) {
        return {};
    }
    const bool decoded = header->coding == Coding::kRle8 || header->coding == Coding::kRle4
                             ? DecodeRuns(bytes, size, *header, palette, colours, image)
                             : DecodeRows(bytes, size, *header, palette, colours, image);
    if (!decoded) {
        return {};
    }
    if (header->xPelsPerMeter > 0) {
        image.setDotsPerMeterX(header->xPelsPerMeter);
    }
    if (header->yPelsPerMeter > 0) {
        image.setDotsPerMeterY(header->yPelsPerMeter);
    }
    return image;
}
