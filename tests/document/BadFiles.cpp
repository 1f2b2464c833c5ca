#include "BadFiles.h"

#include <cstdint>
#include <functional>

#include <QBuffer>

namespace {

constexpr int kWidth = 13; // odd: every depth has row padding
constexpr int kRows = 6;

void Put16(QByteArray& bytes, qsizetype at, std::uint32_t v)
{
    bytes[at] = static_cast<char>(v & 0xff);
    bytes[at + 1] = static_cast<char>((v >> 8) & 0xff);
}

void Put32(QByteArray& bytes, qsizetype at, std::uint32_t v)
{
    Put16(bytes, at, v & 0xffff);
    Put16(bytes, at + 2, v >> 16);
}

void Append16(QByteArray& bytes, std::uint32_t v)
{
    bytes.append(2, '\0');
    Put16(bytes, bytes.size() - 2, v);
}

void Append32(QByteArray& bytes, std::uint32_t v)
{
    bytes.append(4, '\0');
    Put32(bytes, bytes.size() - 4, v);
}

// Colour i of a table: distinct for every index below 256.
QRgb TableColour(int i)
{
    return qRgb((i * 37 + 11) & 0xff, (i * 91 + 7) & 0xff, (255 - i * 13) & 0xff);
}

// Palette index of pixel (x, y) in a table of n colours.
int IndexAt(int x, int y, int n)
{
    return (x * 7 + y * 11) % n;
}

QImage IndexedPicture(int n)
{
    QImage picture(kWidth, kRows, QImage::Format_RGB888);
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            picture.setPixel(x, y, TableColour(IndexAt(x, y, n)));
        }
    }
    return picture;
}

// Pixel (x, y) of the direct-colour picture: each channel 0 or full, so any
// channel depth represents it exactly.
QRgb DirectColour(int x, int y)
{
    const int c = (x + 3 * y) % 8;
    return qRgb(c & 4 ? 255 : 0, c & 2 ? 255 : 0, c & 1 ? 255 : 0);
}

QImage DirectPicture()
{
    QImage picture(kWidth, kRows, QImage::Format_RGB888);
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            picture.setPixel(x, y, DirectColour(x, y));
        }
    }
    return picture;
}

QImage White(QImage picture, int fromX, int fromY, int toX, int toY)
{
    for (int y = fromY; y < toY; ++y) {
        for (int x = fromX; x < toX; ++x) {
            picture.setPixel(x, y, qRgb(255, 255, 255));
        }
    }
    return picture;
}

struct BmpSpec
{
    std::uint32_t infoSize = 40;
    int bits = 24;
    std::uint32_t compression = 0;
    std::int32_t width = kWidth;
    std::int32_t height = kRows; // negative: top-down
    int paletteEntries = 0;      // colours written to the table
    std::uint32_t coloursUsed = 0;
    bool masksAfterHeader = false;
    std::uint32_t masks[3] = {0, 0, 0};
};

// Headers, colour table and pixel data laid out as a BMP file.
QByteArray Bmp(const BmpSpec& spec, const QByteArray& pixels)
{
    QByteArray bytes("BM");
    Append32(bytes, 0); // file size, below
    Append32(bytes, 0);
    Append32(bytes, 0); // pixel offset, below
    Append32(bytes, spec.infoSize);
    if (spec.infoSize == 12) {
        Append16(bytes, static_cast<std::uint32_t>(spec.width));
        Append16(bytes, static_cast<std::uint32_t>(spec.height));
        Append16(bytes, 1);
        Append16(bytes, static_cast<std::uint32_t>(spec.bits));
    } else {
        const qsizetype start = bytes.size();
        bytes.append(static_cast<qsizetype>(spec.infoSize) - 4, '\0');
        Put32(bytes, start, static_cast<std::uint32_t>(spec.width));
        Put32(bytes, start + 4, static_cast<std::uint32_t>(spec.height));
        Put16(bytes, start + 8, 1);
        Put16(bytes, start + 10, static_cast<std::uint32_t>(spec.bits));
        if (spec.infoSize >= 40) {
            Put32(bytes, start + 12, spec.compression);
            Put32(bytes, start + 16, static_cast<std::uint32_t>(pixels.size()));
            Put32(bytes, start + 20, 11811);
            Put32(bytes, start + 24, 5905);
            Put32(bytes, start + 28, spec.coloursUsed);
        }
        if (spec.infoSize >= 52) {
            for (int i = 0; i < 3; ++i) {
                Put32(bytes, start + 36 + 4 * i, spec.masks[i]);
            }
        }
    }
    if (spec.masksAfterHeader) {
        for (const std::uint32_t mask : spec.masks) {
            Append32(bytes, mask);
        }
    }
    for (int i = 0; i < spec.paletteEntries; ++i) {
        const QRgb c = TableColour(i);
        bytes.append(static_cast<char>(qBlue(c)));
        bytes.append(static_cast<char>(qGreen(c)));
        bytes.append(static_cast<char>(qRed(c)));
        if (spec.infoSize != 12) {
            bytes.append('\0');
        }
    }
    Put32(bytes, 10, static_cast<std::uint32_t>(bytes.size()));
    bytes.append(pixels);
    Put32(bytes, 2, static_cast<std::uint32_t>(bytes.size()));
    return bytes;
}

int Stride(int bits)
{
    return (kWidth * bits + 31) / 32 * 4;
}

// Rows in file order (bottom-up unless topDown), each from row(y, out).
QByteArray Rows(int bits, bool topDown, const std::function<void(int, unsigned char*)>& row)
{
    QByteArray pixels(static_cast<qsizetype>(Stride(bits)) * kRows, '\0');
    for (int stored = 0; stored < kRows; ++stored) {
        const int y = topDown ? stored : kRows - 1 - stored;
        row(y, reinterpret_cast<unsigned char*>(pixels.data()) + stored * Stride(bits));
    }
    return pixels;
}

QByteArray IndexedRows(int bits, int colours, bool topDown)
{
    return Rows(bits, topDown, [&](int y, unsigned char* out) {
        for (int x = 0; x < kWidth; ++x) {
            const int bit = x * bits;
            out[bit / 8] |=
                static_cast<unsigned char>(IndexAt(x, y, colours) << (8 - bits - bit % 8));
        }
    });
}

// Direct colours with the given channel masks (red, green, blue).
QByteArray DirectRows(int bits, const std::uint32_t (&masks)[3])
{
    return Rows(bits, false, [&](int y, unsigned char* out) {
        for (int x = 0; x < kWidth; ++x) {
            const QRgb c = DirectColour(x, y);
            std::uint32_t value = 0;
            for (int i = 0; i < 3; ++i) {
                const int channel = i == 0 ? qRed(c) : i == 1 ? qGreen(c) : qBlue(c);
                value |= channel != 0 ? masks[i] : 0;
            }
            for (int b = 0; b < bits / 8; ++b) {
                out[x * bits / 8 + b] = static_cast<unsigned char>(value >> (8 * b));
            }
        }
    });
}

// Run-length codes, one encoded pixel per run: (1, index) for RLE8,
// (1, index << 4) for RLE4, with an end of line after each row and the
// end-of-bitmap code last. rowsWritten rows from the bottom.
QByteArray RunLengthData(bool rle8, int colours, int rowsWritten)
{
    QByteArray data;
    for (int stored = 0; stored < rowsWritten; ++stored) {
        const int y = kRows - 1 - stored;
        for (int x = 0; x < kWidth; ++x) {
            const int index = IndexAt(x, y, colours);
            data.append('\1');
            data.append(static_cast<char>(rle8 ? index : index << 4));
        }
        data.append(2, '\0');
    }
    data.append("\0\1", 2);
    return data;
}

QByteArray RunLengthBmp(bool rle8, const QByteArray& data)
{
    BmpSpec spec;
    spec.bits = rle8 ? 8 : 4;
    spec.compression = rle8 ? 1 : 2;
    spec.paletteEntries = rle8 ? 256 : 16;
    return Bmp(spec, data);
}

QByteArray Encoded(const QImage& picture, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

// Byte offset of the first occurrence of marker (0xff, code) in a JPEG.
qsizetype JpegMarker(const QByteArray& jpeg, unsigned char code)
{
    for (qsizetype i = 0; i + 1 < jpeg.size(); ++i) {
        if (static_cast<unsigned char>(jpeg[i]) == 0xff &&
            static_cast<unsigned char>(jpeg[i + 1]) == code) {
            return i;
        }
    }
    return -1;
}

// A real JPEG whose frame header declares side x side pixels, cut a few
// bytes into its entropy-coded data.
QByteArray LyingJpeg(int side)
{
    QImage picture(64, 64, QImage::Format_RGB888);
    picture.fill(qRgb(90, 140, 60));
    QByteArray jpeg = Encoded(picture, "JPEG");
    const qsizetype frame = JpegMarker(jpeg, 0xc0);
    jpeg[frame + 5] = static_cast<char>(side >> 8);
    jpeg[frame + 6] = static_cast<char>(side & 0xff);
    jpeg[frame + 7] = static_cast<char>(side >> 8);
    jpeg[frame + 8] = static_cast<char>(side & 0xff);
    const qsizetype scan = JpegMarker(jpeg, 0xda);
    const int scanHeader = (static_cast<unsigned char>(jpeg[scan + 2]) << 8) |
                           static_cast<unsigned char>(jpeg[scan + 3]);
    return jpeg.left(scan + 2 + scanHeader + 8);
}

std::uint32_t Crc32(const QByteArray& bytes, qsizetype from, qsizetype to)
{
    std::uint32_t crc = 0xffffffffu;
    for (qsizetype i = from; i < to; ++i) {
        crc ^= static_cast<unsigned char>(bytes[i]);
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
        }
    }
    return ~crc;
}

void PutBig32(QByteArray& bytes, qsizetype at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>(v >> (24 - 8 * i));
    }
}

void AppendPngChunk(QByteArray& png, const char* type, const QByteArray& data)
{
    png.append(4, '\0');
    PutBig32(png, png.size() - 4, static_cast<std::uint32_t>(data.size()));
    const qsizetype start = png.size();
    png.append(type, 4);
    png.append(data);
    png.append(4, '\0');
    PutBig32(png, png.size() - 4, Crc32(png, start, png.size() - 4));
}

// An 8-bit palette PNG of the indexed picture with a table of that many
// colours, its data in one stored deflate block.
QByteArray PalettePng(int colours)
{
    QByteArray header(13, '\0');
    PutBig32(header, 0, kWidth);
    PutBig32(header, 4, kRows);
    header[8] = 8; // bits
    header[9] = 3; // palette
    QByteArray table;
    for (int i = 0; i < colours; ++i) {
        const QRgb c = TableColour(i);
        table.append(static_cast<char>(qRed(c)));
        table.append(static_cast<char>(qGreen(c)));
        table.append(static_cast<char>(qBlue(c)));
    }
    QByteArray raw;
    for (int y = 0; y < kRows; ++y) {
        raw.append('\0'); // no filter
        for (int x = 0; x < kWidth; ++x) {
            raw.append(static_cast<char>(IndexAt(x, y, colours)));
        }
    }
    QByteArray deflated("\x78\x01\x01", 3);
    Append16(deflated, static_cast<std::uint32_t>(raw.size()));
    Append16(deflated, static_cast<std::uint32_t>(~raw.size() & 0xffff));
    deflated.append(raw);
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const char c : raw) {
        a = (a + static_cast<unsigned char>(c)) % 65521;
        b = (b + a) % 65521;
    }
    deflated.append(4, '\0');
    PutBig32(deflated, deflated.size() - 4, (b << 16) | a);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    AppendPngChunk(png, "IHDR", header);
    AppendPngChunk(png, "PLTE", table);
    AppendPngChunk(png, "IDAT", deflated);
    AppendPngChunk(png, "IEND", {});
    return png;
}

// A real PNG whose header declares side x side pixels (checksum mended).
QByteArray LyingPng(int side)
{
    QByteArray png = Encoded(IndexedPicture(16), "PNG");
    PutBig32(png, 16, static_cast<std::uint32_t>(side));
    PutBig32(png, 20, static_cast<std::uint32_t>(side));
    PutBig32(png, 29, Crc32(png, 12, 29));
    return png;
}

// A GIF of the indexed picture with a 16-colour table. The LZW data holds
// only literals, with a clear code before every second one so the code
// width stays at 5 bits.
QByteArray Gif(int screenSide = 0)
{
    QByteArray gif("GIF89a");
    Append16(gif, screenSide != 0 ? screenSide : kWidth);
    Append16(gif, screenSide != 0 ? screenSide : kRows);
    gif.append(static_cast<char>(0xf3)); // global table of 16 colours
    gif.append(2, '\0');
    for (int i = 0; i < 16; ++i) {
        const QRgb c = TableColour(i);
        gif.append(static_cast<char>(qRed(c)));
        gif.append(static_cast<char>(qGreen(c)));
        gif.append(static_cast<char>(qBlue(c)));
    }
    gif.append(',');
    Append16(gif, 0);
    Append16(gif, 0);
    Append16(gif, screenSide != 0 ? screenSide : kWidth);
    Append16(gif, screenSide != 0 ? screenSide : kRows);
    gif.append('\0');
    constexpr int kMinCodeSize = 4;
    constexpr std::uint32_t kClear = 1u << kMinCodeSize;
    QByteArray codes;
    std::uint32_t accumulator = 0;
    int filled = 0;
    auto putCode = [&](std::uint32_t code) {
        accumulator |= code << filled;
        filled += kMinCodeSize + 1;
        while (filled >= 8) {
            codes.append(static_cast<char>(accumulator & 0xff));
            accumulator >>= 8;
            filled -= 8;
        }
    };
    for (int i = 0; i < kWidth * kRows; ++i) {
        if (i % 2 == 0) {
            putCode(kClear);
        }
        putCode(static_cast<std::uint32_t>(IndexAt(i % kWidth, i / kWidth, 16)));
    }
    putCode(kClear + 1);
    if (filled > 0) {
        codes.append(static_cast<char>(accumulator & 0xff));
    }
    gif.append(static_cast<char>(kMinCodeSize));
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        gif.append(static_cast<char>(block.size()));
        gif.append(block);
    }
    gif.append('\0');
    gif.append(';');
    return gif;
}

} // namespace

std::vector<BadFile> BadFiles()
{
    using O = BadFileOutcome;
    std::vector<BadFile> files;
    auto add = [&files](std::string name, QByteArray bytes, O outcome, QImage picture = {}) {
        files.push_back({std::move(name), std::move(bytes), outcome, std::move(picture)});
    };
    auto indexed = [](int bits, int entries, std::uint32_t used = 0, bool topDown = false) {
        BmpSpec spec;
        spec.bits = bits;
        spec.paletteEntries = entries;
        spec.coloursUsed = used;
        spec.height = topDown ? -kRows : kRows;
        return Bmp(spec,
                   IndexedRows(bits, used != 0 ? static_cast<int>(used) : 1 << bits, topDown));
    };

    // Good files of every depth, header and compression.
    for (const int bits : {1, 2, 4, 8}) {
        add("bmp-" + std::to_string(bits) + "bit.bmp", indexed(bits, 1 << bits), O::kOpens,
            IndexedPicture(1 << bits));
    }
    add("bmp-8bit-top-down.bmp", indexed(8, 256, 0, true), O::kOpens, IndexedPicture(256));
    add("bmp-8bit-4-colours-used.bmp", indexed(8, 4, 4), O::kOpens, IndexedPicture(4));
    {
        BmpSpec os2;
        os2.infoSize = 12;
        os2.bits = 8;
        os2.paletteEntries = 256;
        add("bmp-os2-8bit.bmp", Bmp(os2, IndexedRows(8, 256, false)), O::kOpens,
            IndexedPicture(256));
        os2.infoSize = 64;
        os2.bits = 4;
        os2.paletteEntries = 16;
        add("bmp-os2-v2-4bit.bmp", Bmp(os2, IndexedRows(4, 16, false)), O::kOpens,
            IndexedPicture(16));
    }
    {
        BmpSpec direct;
        direct.bits = 16;
        add("bmp-16bit-555.bmp", Bmp(direct, DirectRows(16, {0x7c00, 0x03e0, 0x001f})), O::kOpens,
            DirectPicture());
        direct.compression = 3;
        direct.masksAfterHeader = true;
        direct.masks[0] = 0xf800;
        direct.masks[1] = 0x07e0;
        direct.masks[2] = 0x001f;
        add("bmp-16bit-565.bmp", Bmp(direct, DirectRows(16, direct.masks)), O::kOpens,
            DirectPicture());
        direct.masks[1] = 0x0760; // green bits with a hole
        add("bmp-16bit-mask-with-a-hole.bmp", Bmp(direct, DirectRows(16, direct.masks)),
            O::kNotAnImage);
        direct = BmpSpec{};
        direct.bits = 32;
        add("bmp-32bit.bmp", Bmp(direct, DirectRows(32, {0xff0000, 0xff00, 0xff})), O::kOpens,
            DirectPicture());
        direct.infoSize = 108;
        direct.compression = 3;
        direct.masks[0] = 0xff00;
        direct.masks[1] = 0xff0000;
        direct.masks[2] = 0xff000000;
        add("bmp-32bit-v4-bitfields.bmp", Bmp(direct, DirectRows(32, direct.masks)), O::kOpens,
            DirectPicture());
        direct = BmpSpec{};
        direct.infoSize = 124;
        add("bmp-24bit-v5.bmp", Bmp(direct, DirectRows(24, {0xff0000, 0xff00, 0xff})), O::kOpens,
            DirectPicture());
    }
    add("bmp-rle8.bmp", RunLengthBmp(true, RunLengthData(true, 256, kRows)), O::kOpens,
        IndexedPicture(256));
    add("bmp-rle4.bmp", RunLengthBmp(false, RunLengthData(false, 16, kRows)), O::kOpens,
        IndexedPicture(16));
    // The end-of-bitmap code after two rows: the rows above are white.
    add("bmp-rle8-early-end.bmp", RunLengthBmp(true, RunLengthData(true, 256, 2)), O::kOpens,
        White(IndexedPicture(256), 0, 0, kWidth, kRows - 2));
    {
        // Bottom row: 3 pixels, a delta of (4, 1), 6 pixels; the rest
        // ends the line early on every row above.
        QByteArray data;
        const QImage full = IndexedPicture(256);
        QImage expected = White(full, 0, 0, kWidth, kRows);
        auto pixel = [&](int x, int y) {
            data.append('\1');
            data.append(static_cast<char>(IndexAt(x, y, 256)));
            expected.setPixel(x, y, full.pixel(x, y));
        };
        for (int x = 0; x < 3; ++x) {
            pixel(x, kRows - 1);
        }
        data.append("\0\2\4\1", 4);
        for (int x = 7; x < kWidth; ++x) {
            pixel(x, kRows - 2);
        }
        data.append("\0\0\0\1", 4);
        add("bmp-rle8-delta.bmp", RunLengthBmp(true, data), O::kOpens, expected);
        // A run of 200 pixels on the bottom row is clipped at its edge.
        QByteArray clipped = RunLengthData(true, 256, kRows);
        clipped.insert(2 * kWidth, QByteArray("\xc8\x05", 2));
        add("bmp-rle8-run-past-the-edge.bmp", RunLengthBmp(true, clipped), O::kOpens,
            IndexedPicture(256));
    }

    // Bad run-length data.
    {
        QByteArray noEnd = RunLengthData(true, 256, kRows);
        noEnd.chop(2);
        add("bmp-rle8-no-end-of-bitmap.bmp", RunLengthBmp(true, noEnd), O::kNotAnImage);
        BmpSpec few;
        few.bits = 8;
        few.compression = 1;
        few.paletteEntries = 16;
        few.coloursUsed = 16;
        add("bmp-rle8-colour-beyond-table.bmp", Bmp(few, RunLengthData(true, 17, kRows)),
            O::kNotAnImage);
        // An absolute run of 40 nibbles with 3 bytes left.
        add("bmp-rle4-absolute-run-cut.bmp",
            RunLengthBmp(false, QByteArray("\0\x28\x12\x34\x56", 5)), O::kNotAnImage);
        few.height = -kRows;
        add("bmp-rle8-top-down.bmp", Bmp(few, RunLengthData(true, 16, kRows)), O::kNotAnImage);
    }
    // Missing and short colour tables.
    add("bmp-1bit-without-palette.bmp", indexed(1, 0), O::kNotAnImage);
    {
        BmpSpec shortTable;
        shortTable.bits = 8;
        shortTable.paletteEntries = 4;
        shortTable.coloursUsed = 4;
        add("bmp-8bit-colour-beyond-table.bmp", Bmp(shortTable, IndexedRows(8, 9, false)),
            O::kNotAnImage);
        shortTable.infoSize = 12;
        shortTable.coloursUsed = 0;
        add("bmp-os2-short-palette.bmp", Bmp(shortTable, IndexedRows(8, 9, false)), O::kNotAnImage);
    }
    // Lying, zero, negative and impossible geometry.
    const QByteArray good24 = Bmp(BmpSpec{}, DirectRows(24, {0xff0000, 0xff00, 0xff}));
    auto patched = [&good24](qsizetype at, std::uint32_t value, qsizetype keep = -1) {
        QByteArray bytes = keep < 0 ? good24 : good24.left(keep);
        Put32(bytes, at, value);
        return bytes;
    };
    add("bmp-24bit.bmp", good24, O::kOpens, DirectPicture());
    add("bmp-rows-beyond-the-file.bmp", patched(22, kRows + 1), O::kNotAnImage);
    add("bmp-zero-width.bmp", patched(18, 0), O::kNotAnImage);
    add("bmp-zero-height.bmp", patched(22, 0), O::kNotAnImage);
    add("bmp-negative-width.bmp", patched(18, static_cast<std::uint32_t>(-kWidth)), O::kNotAnImage);
    add("bmp-height-int-min.bmp", patched(22, 0x80000000u), O::kNotAnImage);
    add(
        "bmp-7bit.bmp",
        [&] {
            QByteArray bytes = good24;
            Put16(bytes, 28, 7);
            return bytes;
        }(),
        O::kNotAnImage);
    add("bmp-compression-9.bmp", patched(30, 9), O::kNotAnImage);
    add("bmp-embedded-jpeg.bmp", patched(30, 4), O::kNotAnImage);
    add("bmp-info-size-8.bmp", patched(14, 8), O::kNotAnImage);
    add("bmp-pixels-past-the-end.bmp", patched(10, static_cast<std::uint32_t>(good24.size()) + 1),
        O::kNotAnImage);
    // Huge declared sizes in headers of a few dozen bytes.
    {
        QByteArray square = patched(18, 0x7fffffff, 54);
        Put32(square, 22, 0x7fffffff);
        Put16(square, 28, 32);
        add("bmp-2147483647-square-32bit.bmp", square, O::kOutOfMemory);
        QByteArray huge = patched(18, 60000, 54);
        Put32(huge, 22, 60000);
        add("bmp-60000-square.bmp", huge, O::kOutOfMemory);
    }
    add("jpeg-60000-square.jpg", LyingJpeg(60000), O::kOutOfMemory);
    add("png-60000-square.png", LyingPng(60000), O::kOutOfMemory);
    add("gif-60000-square.gif", Gif(60000).left(100), O::kOutOfMemory);
    add("jpeg-20000-square-truncated.jpg", LyingJpeg(20000), O::kNotAnImage);

    // Other formats, whole and truncated.
    QImage photo(kWidth * 5, kRows * 5, QImage::Format_RGB888);
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x) {
            photo.setPixel(x, y, qRgb(x * 4, y * 8, (x * y) & 0xff));
        }
    }
    photo.setDotsPerMeterX(5905); // 150 dpi: rounding to the nearest would give 5906
    photo.setDotsPerMeterY(5905);
    const QByteArray jpeg = Encoded(photo, "JPEG");
    add("jpeg.jpg", jpeg, O::kOpens,
        QImage::fromData(jpeg, "JPEG").convertToFormat(QImage::Format_RGB888));
    const QByteArray png = Encoded(IndexedPicture(256), "PNG");
    add("png.png", png, O::kOpens, IndexedPicture(256));
    add("png-palette.png", PalettePng(16), O::kOpens, IndexedPicture(16));
    const QByteArray gif = Gif();
    add("gif.gif", gif, O::kOpens, IndexedPicture(16));
    const std::pair<std::string, QByteArray> wholes[] = {
        {"bmp-8bit.bmp", indexed(8, 256)},
        {"bmp-24bit.bmp", good24},
        {"bmp-rle8.bmp", RunLengthBmp(true, RunLengthData(true, 256, kRows))},
        {"jpeg.jpg", jpeg},
        {"png.png", png},
        {"gif.gif", gif},
    };
    for (const auto& [name, bytes] : wholes) {
        for (const int percent : {10, 50, 90}) {
            add(std::to_string(percent) + "-percent-of-" + name,
                bytes.left(bytes.size() * percent / 100), O::kNotAnImage);
        }
    }
    add("jpeg-without-its-last-byte.jpg", jpeg.chopped(1), O::kNotAnImage);
    return files;
}
