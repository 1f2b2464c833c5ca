#include "document/OpenBudget.h"

#include <algorithm>
#include <limits>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include "document/BmpDecoder.h"
#include "document/JpegDecoder.h"

namespace {

constexpr std::int64_t kBytesPerPixel = 3 + 3 + 4; // picture, raster, display

bool LooksLikePngOrGif(const unsigned char* bytes, std::size_t size)
{
    static constexpr unsigned char kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (size >= sizeof kPng && std::equal(kPng, kPng + sizeof kPng, bytes)) {
        return true;
    }
    return size >= 6 && bytes[0] == 'G' && bytes[1] == 'I' && bytes[2] == 'F' && bytes[3] == '8' &&
           (bytes[4] == '7' || bytes[4] == '9') && bytes[5] == 'a';
}

} // namespace

std::optional<QSize> DeclaredImageSize(const unsigned char* bytes, std::size_t size)
{
    if (bytes == nullptr || size == 0) {
        return std::nullopt;
    }
    if (bytes[0] == 'B') {
        return BmpDeclaredSize(bytes, size);
    }
    if (LooksLikeJpeg(bytes, size)) {
        return JpegDeclaredSize(bytes, size);
    }
    if (!LooksLikePngOrGif(bytes, size)) {
        return std::nullopt;
    }
    QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QSize declared = QImageReader(&buffer).size();
    if (!declared.isValid() || declared.isEmpty()) {
        return std::nullopt;
    }
    return declared;
}

std::int64_t OpenPeakBytes(std::int64_t width, std::int64_t height, std::int64_t fileBytes)
{
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    if (width <= 0 || height <= 0) {
        return fileBytes > 0 ? fileBytes : 0;
    }
    std::int64_t pixels = 0;
    std::int64_t pixelBytes = 0;
    std::int64_t total = 0;
    if (__builtin_mul_overflow(width, height, &pixels) ||
        __builtin_mul_overflow(pixels, kBytesPerPixel, &pixelBytes) ||
        __builtin_add_overflow(pixelBytes, fileBytes > 0 ? fileBytes : 0, &total)) {
        return kMax;
    }
    return total;
}

bool OpenFitsBudget(const unsigned char* bytes, std::size_t size, std::int64_t limitBytes)
{
    const std::optional<QSize> declared = DeclaredImageSize(bytes, size);
    if (!declared) {
        return true;
    }
    return OpenPeakBytes(declared->width(), declared->height(), static_cast<std::int64_t>(size)) <=
           limitBytes;
}
