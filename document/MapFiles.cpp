#include "document/MapFiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QIODevice>
#include <QImageReader>

#include "document/BmpDecoder.h"
#include "document/JpegDecoder.h"
#include "document/JpegErrors.h"
#include "document/OpenBudget.h"
#include "document/PixelMapping.h"
#include "raster/MapRaster.h"

namespace {

constexpr std::uint32_t kPixelOffset = 54;

std::int64_t DefaultDotsPerMeterY()
{
    // What Qt gives an image whose file said nothing about its resolution.
    return QImage(1, 1, QImage::Format_RGB32).dotsPerMeterY();
}

// True unless the bytes are a GIF whose first image ends before its data's
// terminating block: Qt's reader would return such a picture in part.
bool GifFirstImageComplete(const unsigned char* bytes, std::size_t size)
{
    if (size < 13 || std::memcmp(bytes, "GIF", 3) != 0) {
        return true;
    }
    // Sub-blocks from p on, up to their zero terminator; 0 when cut short.
    auto skipBlocks = [bytes, size](std::size_t p) -> std::size_t {
        while (p < size && bytes[p] != 0) {
            p += 1 + std::size_t{bytes[p]};
        }
        return p < size ? p + 1 : 0;
    };
    auto tableBytes = [](unsigned char flags) -> std::size_t {
        return (flags & 0x80) != 0 ? 3 * (std::size_t{2} << (flags & 7)) : 0;
    };
    std::size_t p = 13 + tableBytes(bytes[10]);
    while (p < size) {
        if (bytes[p] == 0x21) { // extension: label, then sub-blocks
            p = p + 2 <= size ? skipBlocks(p + 2) : 0;
        } else if (bytes[p] == 0x2c) { // image: descriptor, table, code size, data
            if (p + 10 > size) {
                return false;
            }
            p += 10 + tableBytes(bytes[p + 9]) + 1;
            return p <= size && skipBlocks(p) != 0;
        } else {
            return false;
        }
        if (p == 0) {
            return false;
        }
    }
    return false;
}

} // namespace

bool IsUsableRaster(const unsigned char* bytes, std::size_t size)
{
    if (bytes == nullptr || size < kRasterHeaderSize || bytes[0] != 'B' || bytes[1] != 'M') {
        return false;
    }
    const std::uint32_t fileSize = RasterFileSize(bytes);
    if (fileSize > size || RasterGetShort(bytes, RasterField::kBitCount) != 24 ||
        static_cast<std::uint32_t>(RasterGetInt(bytes, RasterField::kPixelOffset)) !=
            kPixelOffset ||
        RasterGetInt(bytes, RasterField::kInfoSize) != 40 ||
        RasterGetInt(bytes, RasterField::kCompression) != 0) {
        return false;
    }
    const std::int64_t width = RasterGetInt(bytes, RasterField::kWidth);
    const std::int64_t height = RasterGetInt(bytes, RasterField::kHeight);
    if (width <= 0 || height == 0 || height == INT32_MIN) {
        return false;
    }
    const std::int64_t rows = height < 0 ? -height : height;
    const std::int64_t stride = RasterStride64(width);
    if (stride > INT32_MAX) {
        return false;
    }
    // Rows must lie inside what the header claims and inside what was read,
    // so nothing downstream reads past the block.
    return kPixelOffset + stride * rows <= static_cast<std::int64_t>(fileSize);
}

namespace {

void SetResolutionFromRaster(QImage& image, const unsigned char* raster)
{
    const std::int32_t xPels = RasterGetInt(raster, RasterField::kXPelsPerMeter);
    const std::int32_t yPels = RasterGetInt(raster, RasterField::kYPelsPerMeter);
    if (xPels > 0) {
        image.setDotsPerMeterX(xPels);
    }
    if (yPels > 0) {
        image.setDotsPerMeterY(yPels);
    }
}

} // namespace

QImage ImageFromRaster(const unsigned char* raster, std::int64_t limitBytes)
{
    const int width = RasterWidth(raster);
    const int rows = RasterRows(raster);
    const int stride = RasterStride(width);
    if (static_cast<std::int64_t>(stride) * rows > limitBytes) {
        return {};
    }
    QImage image = AllocateImage(width, rows, QImage::Format_BGR888);
    if (image.isNull()) {
        return {};
    }
    const bool topDown = RasterHeightField(raster) < 0;
    const unsigned char* pixels = RasterPixels(raster);
    if (topDown && image.bytesPerLine() == stride) {
        std::memcpy(image.bits(), pixels, static_cast<std::size_t>(stride) * rows);
    } else {
        for (int y = 0; y < rows; ++y) {
            const int stored = topDown ? y : rows - 1 - y;
            std::memcpy(image.scanLine(y), pixels + static_cast<std::size_t>(stored) * stride,
                        static_cast<std::size_t>(width) * 3);
        }
    }
    SetResolutionFromRaster(image, raster);
    return image;
}

QImage RasterImage(unsigned char* raster)
{
    if (RasterHeightField(raster) > 0) {
        return {};
    }
    QImage image(RasterPixels(raster), RasterWidth(raster), RasterRows(raster),
                 RasterStride(RasterWidth(raster)), QImage::Format_BGR888);
    SetResolutionFromRaster(image, raster);
    return image;
}

QImage DecodeImageBytes(const unsigned char* bytes, std::size_t size, std::int64_t limitBytes)
{
    const std::optional<QSize> declared = DeclaredImageSize(bytes, size);
    if (!declared || OpenPeakBytes(declared->width(), declared->height(), 0) > limitBytes) {
        return {};
    }
    if (bytes[0] == 'B') {
        return DecodeBmp(bytes, size);
    }
    if (LooksLikeJpeg(bytes, size)) {
        return DecodeJpeg(bytes, size, limitBytes);
    }
    // PNG and GIF: Qt's reader fails on damaged PNG data (a bad checksum,
    // data ending early) instead of returning part of the picture; a GIF cut
    // inside its first image is refused before it gets there.
    if (!GifFirstImageComplete(bytes, size)) {
        return {};
    }
    QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly)) {
        return {};
    }
    QImageReader reader(&buffer);
    QImage decoded;
    if (!reader.read(&decoded) || decoded.isNull() || decoded.size() != *declared) {
        return {};
    }
    if (decoded.format() == QImage::Format_BGR888) {
        return decoded;
    }
    if (decoded.hasAlphaChannel()) {
        // The map keeps each pixel's colour and drops its transparency:
        // unpremultiplied colours, alpha byte ignored.
        decoded = decoded.convertToFormat(QImage::Format_ARGB32);
        if (decoded.isNull()) {
            return {};
        }
        const QImage opaque(decoded.constBits(), decoded.width(), decoded.height(),
                            decoded.bytesPerLine(), QImage::Format_RGB32);
        QImage converted = opaque.convertToFormat(QImage::Format_BGR888);
        converted.setDotsPerMeterX(decoded.dotsPerMeterX());
        converted.setDotsPerMeterY(decoded.dotsPerMeterY());
        return converted;
    }
    return decoded.convertToFormat(QImage::Format_BGR888);
}

double ReportedVerticalDpi(const QImage& image)
{
    if (image.dotsPerMeterY() == DefaultDotsPerMeterY()) {
        return 96.0;
    }
    return image.dotsPerMeterY() * 0.0254;
}

double ReportedVerticalDpi(std::int32_t pelsPerMeter)
{
    return pelsPerMeter <= 0 ? 96.0 : pelsPerMeter * 0.0254;
}

unsigned InitialDpi(double reported, int lastDpi)
{
    const double x = reported + 0.5;
    double dpi;
    if (x == 96.5) {
        dpi = lastDpi;
    } else if (x < 96.5) {
        dpi = 96;
    } else if (x <= 100) {
        dpi = std::trunc(x);
    } else {
        const double y = x / 10;
        const double low = std::floor(y);
        const double high = std::ceil(y);
        dpi = (y - low <= high - y) ? 10 * low : 10 * high;
    }
    const auto result = dpi < 0 ? 0u : static_cast<unsigned>(dpi);
    return result == 0 ? 72u : result;
}

namespace {

// Compressed bytes go to the device in 64 KiB pieces.
struct JpegDestination
{
    jpeg_destination_mgr pub;
    QIODevice* device;
    unsigned char* buffer;
    std::size_t bufferSize;
    bool failed;
};

void JpegInitDestination(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<JpegDestination*>(cinfo->dest);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = dest->bufferSize;
}

boolean JpegEmptyBuffer(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<JpegDestination*>(cinfo->dest);
    if (dest->device->write(reinterpret_cast<const char*>(dest->buffer),
                            static_cast<qint64>(dest->bufferSize)) !=
        static_cast<qint64>(dest->bufferSize)) {
        dest->failed = true;
    }
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = dest->bufferSize;
    return TRUE;
}

void JpegTermDestination(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<JpegDestination*>(cinfo->dest);
    const std::size_t used = dest->bufferSize - dest->pub.free_in_buffer;
    if (used > 0 && dest->device->write(reinterpret_cast<const char*>(dest->buffer),
                                        static_cast<qint64>(used)) != static_cast<qint64>(used)) {
        dest->failed = true;
    }
}

// An EXIF APP1 body: little-endian TIFF header and one IFD holding the
// Software tag (ASCII, counted with its terminating zero).
std::vector<unsigned char> ExifSoftwareSegment(const char* software)
{
    const std::uint32_t count = static_cast<std::uint32_t>(std::strlen(software)) + 1;
    std::vector<unsigned char> seg = {'E', 'x', 'i', 'f', 0, 0};
    auto put16 = [&seg](std::uint16_t v) {
        seg.push_back(static_cast<unsigned char>(v & 0xff));
        seg.push_back(static_cast<unsigned char>(v >> 8));
    };
    auto put32 = [&put16](std::uint32_t v) {
        put16(static_cast<std::uint16_t>(v & 0xffff));
        put16(static_cast<std::uint16_t>(v >> 16));
    };
    seg.push_back('I');
    seg.push_back('I');
    put16(42);
    put32(8);      // IFD0 right after the header
    put16(1);      // one entry
    put16(0x0131); // Software
    put16(2);      // ASCII
    put32(count);
    constexpr std::uint32_t valueOffset = 8 + 2 + 12 + 4;
    if (count <= 4) {
        std::uint32_t inline_value = 0;
        std::memcpy(&inline_value, software, count);
        put32(inline_value);
    } else {
        put32(valueOffset);
    }
    put32(0); // no next IFD
    if (count > 4) {
        seg.insert(seg.end(), software, software + count);
    }
    return seg;
}

struct JpegJob
{
    const QImage* image;
    J_COLOR_SPACE space;
    int quality;
    const unsigned char* exif;
    unsigned exifSize;
    JpegDestination* dest;
    const WriteProgress& progress;
};

constexpr JDIMENSION kJpegRowsPerReport = 256;

bool WriteJpegRows(const JpegJob& job)
{
    jpeg_compress_struct cinfo;
    JpegErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = JpegErrorExit;
    err.pub.output_message = JpegSilentMessage;
    if (setjmp(err.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    cinfo.dest = &job.dest->pub;
    cinfo.image_width = static_cast<JDIMENSION>(job.image->width());
    cinfo.image_height = static_cast<JDIMENSION>(job.image->height());
    cinfo.input_components = 3;
    cinfo.in_color_space = job.space;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, job.quality, TRUE);
    cinfo.density_unit = 1; // dots per inch
    cinfo.X_density = static_cast<UINT16>(
        std::clamp(static_cast<int>(std::lround(job.image->dotsPerMeterX() * 0.0254)), 1, 65535));
    cinfo.Y_density = static_cast<UINT16>(
        std::clamp(static_cast<int>(std::lround(job.image->dotsPerMeterY() * 0.0254)), 1, 65535));
    jpeg_start_compress(&cinfo, TRUE);
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, job.exif, job.exifSize);
    while (cinfo.next_scanline < cinfo.image_height && !job.dest->failed) {
        JSAMPROW row =
            const_cast<JSAMPROW>(job.image->constScanLine(static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
        if (job.progress && cinfo.next_scanline % kJpegRowsPerReport == 0) {
            job.progress(cinfo.next_scanline, cinfo.image_height);
        }
    }
    if (job.dest->failed) {
        jpeg_abort_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return !job.dest->failed;
}

} // namespace

bool WriteJpeg(const QImage& image, QIODevice* device, int quality, const char* software,
               const WriteProgress& progress)
{
    if (image.isNull() || device == nullptr) {
        return false;
    }
    QImage converted;
    const QImage* source = &image;
    J_COLOR_SPACE space = JCS_EXT_BGR;
    if (image.format() == QImage::Format_RGB888) {
        space = JCS_RGB;
    } else if (image.format() != QImage::Format_BGR888) {
        converted = image.convertToFormat(QImage::Format_BGR888);
        if (converted.isNull()) {
            return false;
        }
        source = &converted;
    }
    const std::vector<unsigned char> exif = ExifSoftwareSegment(software);
    std::vector<unsigned char> buffer(64 * 1024);
    JpegDestination dest{};
    dest.pub.init_destination = JpegInitDestination;
    dest.pub.empty_output_buffer = JpegEmptyBuffer;
    dest.pub.term_destination = JpegTermDestination;
    dest.device = device;
    dest.buffer = buffer.data();
    dest.bufferSize = buffer.size();
    dest.failed = false;
    const JpegJob job{source, space,   quality, exif.data(), static_cast<unsigned>(exif.size()),
                      &dest,  progress};
    return WriteJpegRows(job);
}

bool WriteRasterBmp(const unsigned char* raster, QIODevice* device, const WriteProgress& progress)
{
    if (!IsRaster24(raster) || device == nullptr) {
        return false;
    }
    const int rows = RasterRows(raster);
    const std::size_t stride = static_cast<std::size_t>(RasterStride(RasterWidth(raster)));
    const std::size_t pixelBytes = stride * static_cast<std::size_t>(rows);
    const std::size_t fileSize = RasterFileSize(raster);
    unsigned char header[kRasterHeaderSize];
    std::memcpy(header, raster, kRasterHeaderSize);
    const bool topDown = RasterHeightField(raster) < 0;
    if (topDown) {
        RasterSetInt(header, RasterField::kHeight, rows);
    }
    std::size_t pixelsWritten = 0;
    auto write = [device](const unsigned char* data, std::size_t n) {
        return device->write(reinterpret_cast<const char*>(data), static_cast<qint64>(n)) ==
               static_cast<qint64>(n);
    };
    auto writePixels = [&](const unsigned char* data, std::size_t n) {
        if (!write(data, n)) {
            return false;
        }
        pixelsWritten += n;
        if (progress) {
            progress(static_cast<std::int64_t>(pixelsWritten),
                     static_cast<std::int64_t>(pixelBytes));
        }
        return true;
    };
    if (!write(header, kRasterHeaderSize)) {
        return false;
    }
    const unsigned char* pixels = RasterPixels(raster);
    // About 1 MiB at a time, rows gathered bottom-up when the raster holds
    // them top-down.
    const std::size_t rowsPerChunk = std::max<std::size_t>(1, (1u << 20) / stride);
    if (!topDown) {
        for (std::size_t at = 0; at < pixelBytes; at += rowsPerChunk * stride) {
            if (!writePixels(pixels + at, std::min(rowsPerChunk * stride, pixelBytes - at))) {
                return false;
            }
        }
    } else {
        std::vector<unsigned char> chunk(rowsPerChunk * stride);
        for (int row = rows - 1; row >= 0;) {
            std::size_t filled = 0;
            for (; row >= 0 && filled < chunk.size(); --row, filled += stride) {
                std::memcpy(chunk.data() + filled, pixels + static_cast<std::size_t>(row) * stride,
                            stride);
            }
            if (!writePixels(chunk.data(), filled)) {
                return false;
            }
        }
    }
    const std::size_t written = kRasterHeaderSize + pixelBytes;
    if (fileSize > written && !write(raster + written, fileSize - written)) {
        return false;
    }
    return true;
}

namespace {

void DeleteMapping(void* info)
{
    delete static_cast<PixelMapping*>(info);
}

} // namespace

QImage AllocateImage(int width, int height, QImage::Format format)
{
    if (width <= 0 || height <= 0) {
        return {};
    }
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    const std::int64_t bytesPerLine = (static_cast<std::int64_t>(width) * depth + 31) / 32 * 4;
    const std::int64_t bytes = bytesPerLine * height;
    if (bytes < kImageMappedFrom || bytesPerLine > INT32_MAX) {
        return QImage(width, height, format);
    }
    auto mapping = std::make_unique<PixelMapping>();
    if (!mapping->Map(static_cast<std::size_t>(bytes))) {
        return {};
    }
    uchar* pixels = mapping->Data();
    QImage image(pixels, width, height, static_cast<qsizetype>(bytesPerLine), format, DeleteMapping,
                 mapping.get());
    if (!image.isNull()) {
        mapping.release();
    }
    return image;
}

std::int64_t PhysicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
        return std::int64_t{256} << 20;
    }
    return static_cast<std::int64_t>(pages) * pageSize;
}
