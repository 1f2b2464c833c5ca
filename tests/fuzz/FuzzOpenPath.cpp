// The open path from a file's bytes: the raster check, decoding, conversion
// to a raster. Properties checked on every input: a raster that passes the
// check is valid for every operation and writes back to the same pixels; a
// decoded picture has the size its header declares, fits the budget, and
// its raster written as BMP reopens to the same pixels.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <QBuffer>
#include <QByteArray>

#include "document/MapFiles.h"
#include "document/OpenBudget.h"
#include "raster/MapRaster.h"

namespace {

constexpr std::int64_t kLimit = std::int64_t{256} << 20;

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

QByteArray WrittenBmp(const unsigned char* raster)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    Require(buffer.open(QIODevice::WriteOnly));
    Require(WriteRasterBmp(raster, &buffer));
    return bytes;
}

const unsigned char* Bytes(const QByteArray& bytes)
{
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

void CheckUsableRaster(const std::uint8_t* data, std::size_t size)
{
    RasterPtr raster(AllocateRaster(size));
    std::memcpy(raster.get(), data, size);
    Require(IsRaster24(raster.get()));
    const int width = RasterWidth(raster.get());
    const int rows = RasterRows(raster.get());
    if (OpenPeakBytes(width, rows, static_cast<std::int64_t>(size)) > kLimit) {
        return;
    }
    const QImage picture = ImageFromRaster(raster.get(), kLimit);
    Require(picture.width() == width && picture.height() == rows);

    const QByteArray written = WrittenBmp(raster.get());
    Require(IsUsableRaster(Bytes(written), static_cast<std::size_t>(written.size())));
    Require(ImageFromRaster(Bytes(written), kLimit) == picture);

    unsigned char* whole = nullptr;
    Require(CropCopy(raster.get(), 0, 0, width, rows, &whole) == 1);
    const RasterPtr copy(whole);
    Require(FlipRows(raster.get()) == 1 && FlipRows(raster.get()) == 1);
    Require(std::memcmp(raster.get(), data, size) == 0);
    Require(RegionsEqual(raster.get(), copy.get(), 0, 0, 0, 0, width, rows) == 1);
}

void CheckDecoded(const std::uint8_t* data, std::size_t size, const QImage& picture)
{
    const std::optional<QSize> declared = DeclaredImageSize(data, size);
    Require(declared && *declared == picture.size());
    Require(OpenFitsBudget(data, size, kLimit));
    Require(picture.format() == QImage::Format_BGR888);

    unsigned char* block = nullptr;
    Require(CreateRaster(picture.width(), picture.height(), 0, 0, &block) == 1);
    const RasterPtr raster(block);
    const auto stride = static_cast<std::size_t>(RasterStride(picture.width()));
    for (int y = 0; y < picture.height(); ++y) {
        std::memcpy(RasterPixels(block) + static_cast<std::size_t>(y) * stride,
                    picture.constScanLine(y), static_cast<std::size_t>(picture.width()) * 3);
    }
    const QByteArray written = WrittenBmp(block);
    const QImage reopened =
        DecodeImageBytes(Bytes(written), static_cast<std::size_t>(written.size()), kLimit);
    Require(reopened.size() == picture.size());
    for (int y = 0; y < picture.height(); ++y) {
        Require(std::memcmp(reopened.constScanLine(y), picture.constScanLine(y),
                            static_cast<std::size_t>(picture.width()) * 3) == 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (IsUsableRaster(data, size)) {
        CheckUsableRaster(data, size);
    }
    const QImage picture = DecodeImageBytes(data, size, kLimit);
    if (!picture.isNull()) {
        CheckDecoded(data, size, picture);
    }
    return 0;
}
