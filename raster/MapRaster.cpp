#include "raster/MapRaster.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include <sys/mman.h>

#include "raster/RowMoves.h"

namespace {

constexpr std::int64_t kMaxFileSize = std::numeric_limits<std::uint32_t>::max();

// Blocks of at least this size get a mapping of their own.
constexpr std::size_t kMappedBlockBytes = std::size_t{16} << 20;

// What precedes every block: its usable size and where its memory comes from.
// Its 16 bytes keep the block aligned like the heap's own blocks.
struct alignas(16) BlockPrefix
{
    std::size_t capacity;
    bool mapped;
};

BlockPrefix* PrefixOf(unsigned char* raster)
{
    return reinterpret_cast<BlockPrefix*>(raster) - 1;
}

std::size_t StrideOf(const unsigned char* raster)
{
    return static_cast<std::size_t>(RasterStride(RasterWidth(raster)));
}

// Rewrites the fields that follow from the geometry.
void SetGeometry(unsigned char* raster, int width, int heightField)
{
    const std::int64_t rows = heightField < 0 ? -static_cast<std::int64_t>(heightField)
                                              : static_cast<std::int64_t>(heightField);
    const std::int64_t imageSize = RasterStride64(width) * rows;
    RasterSetInt(raster, RasterField::kWidth, width);
    RasterSetInt(raster, RasterField::kHeight, heightField);
    RasterSetInt(raster, RasterField::kImageSize, static_cast<std::int32_t>(imageSize));
    RasterSetInt(
        raster, RasterField::kFileSize,
        static_cast<std::int32_t>(static_cast<std::uint32_t>(imageSize + kRasterHeaderSize)));
}

bool ValidRectangle(int left, int top, int right, int bottom)
{
    return left >= 0 && top >= 0 && left < right && top < bottom;
}

} // namespace

std::int32_t RasterGetInt(const unsigned char* raster, int offset)
{
    const unsigned char* p = raster + offset;
    const std::uint32_t value =
        static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
        static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    return static_cast<std::int32_t>(value);
}

void RasterSetInt(unsigned char* raster, int offset, std::int32_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    unsigned char* p = raster + offset;
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

std::uint16_t RasterGetShort(const unsigned char* raster, int offset)
{
    return static_cast<std::uint16_t>(raster[offset] | raster[offset + 1] << 8);
}

int RasterWidth(const unsigned char* raster)
{
    return RasterGetInt(raster, RasterField::kWidth);
}

int RasterHeightField(const unsigned char* raster)
{
    return RasterGetInt(raster, RasterField::kHeight);
}

int RasterRows(const unsigned char* raster)
{
    const int height = RasterHeightField(raster);
    return height < 0 ? -height : height;
}

std::uint32_t RasterFileSize(const unsigned char* raster)
{
    return static_cast<std::uint32_t>(RasterGetInt(raster, RasterField::kFileSize));
}

unsigned char* RasterPixels(unsigned char* raster)
{
    return raster + kRasterHeaderSize;
}

const unsigned char* RasterPixels(const unsigned char* raster)
{
    return raster + kRasterHeaderSize;
}

unsigned char* RasterStoredRow(unsigned char* raster, int index)
{
    return RasterPixels(raster) + static_cast<std::size_t>(index) * StrideOf(raster);
}

const unsigned char* RasterStoredRow(const unsigned char* raster, int index)
{
    return RasterPixels(raster) + static_cast<std::size_t>(index) * StrideOf(raster);
}

std::int32_t DpiToPelsPerMeter(double dpi)
{
    const double value = std::trunc(dpi * 100.0 / 2.54);
    if (!(value >= std::numeric_limits<std::int32_t>::min() &&
          value <= std::numeric_limits<std::int32_t>::max())) {
        return 0;
    }
    return static_cast<std::int32_t>(value);
}

unsigned char* AllocateRaster(std::size_t bytes)
{
    unsigned char* raster = ResizeRaster(nullptr, bytes);
    if (raster == nullptr) {
        throw std::bad_alloc();
    }
    return raster;
}

void FreeRaster(unsigned char* raster)
{
    if (raster == nullptr) {
        return;
    }
    BlockPrefix* prefix = PrefixOf(raster);
    if (prefix->mapped) {
        munmap(prefix, prefix->capacity + sizeof(BlockPrefix));
    } else {
        std::free(prefix);
    }
}

unsigned char* ResizeRaster(unsigned char* raster, std::size_t bytes)
{
    if (bytes > std::numeric_limits<std::size_t>::max() - sizeof(BlockPrefix)) {
        return nullptr;
    }
    BlockPrefix* prefix = raster != nullptr ? PrefixOf(raster) : nullptr;
    if (prefix != nullptr && prefix->capacity >= bytes) {
        return raster;
    }
    const std::size_t total = bytes + sizeof(BlockPrefix);
    void* block = nullptr;
    if (prefix != nullptr && prefix->mapped) {
        block = mremap(prefix, prefix->capacity + sizeof(BlockPrefix), total, MREMAP_MAYMOVE);
        if (block == MAP_FAILED) {
            return nullptr;
        }
        madvise(block, total, MADV_HUGEPAGE);
    } else if (bytes < kMappedBlockBytes) {
        block = std::realloc(prefix, total);
        if (block == nullptr) {
            return nullptr;
        }
    } else {
        block = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) {
            return nullptr;
        }
        madvise(block, total, MADV_HUGEPAGE);
        // A heap block that outgrows the heap moves to a mapping once.
        if (prefix != nullptr) {
            std::memcpy(static_cast<BlockPrefix*>(block) + 1, raster, prefix->capacity);
            std::free(prefix);
        }
    }
    auto* grown = static_cast<BlockPrefix*>(block);
    grown->capacity = bytes;
    grown->mapped = bytes >= kMappedBlockBytes;
    return reinterpret_cast<unsigned char*>(grown + 1);
}

std::size_t RasterByteSize(std::int64_t width, std::int64_t rows, std::size_t spare)
{
    if (width < 0 || rows < 0 || width > std::numeric_limits<std::int32_t>::max() ||
        rows > std::numeric_limits<std::int32_t>::max()) {
        return 0;
    }
    const std::int64_t stride = RasterStride64(width);
    if (stride > std::numeric_limits<int>::max()) {
        return 0;
    }
    // stride < 2^31 and rows < 2^31, so the product fits in 64 bits.
    const std::int64_t fileSize = stride * rows + kRasterHeaderSize;
    if (fileSize > kMaxFileSize) {
        return 0;
    }
    const auto size = static_cast<std::size_t>(fileSize);
    if (spare > std::numeric_limits<std::size_t>::max() - size) {
        return 0;
    }
    return size + spare;
}

int CreateRaster(int width, int rows, std::int32_t pelsPerMeter, unsigned char fill,
                 unsigned char** out)
{
    const std::size_t bytes = RasterByteSize(width, rows);
    if (bytes == 0 || out == nullptr) {
        return 0;
    }
    unsigned char* raster = AllocateRaster(bytes);
    std::memset(raster, 0, kRasterHeaderSize);
    raster[0] = 'B';
    raster[1] = 'M';
    RasterSetInt(raster, RasterField::kPixelOffset, kRasterHeaderSize);
    RasterSetInt(raster, RasterField::kInfoSize, 40);
    raster[RasterField::kPlanes] = 1;
    raster[RasterField::kBitCount] = 24;
    RasterSetInt(raster, RasterField::kXPelsPerMeter, pelsPerMeter);
    RasterSetInt(raster, RasterField::kYPelsPerMeter, pelsPerMeter);
    SetGeometry(raster, width, -rows);
    std::memset(RasterPixels(raster), fill, bytes - kRasterHeaderSize);
    *out = raster;
    return 1;
}

bool IsRaster24(const unsigned char* raster)
{
    if (raster == nullptr || raster[0] != 'B' || raster[1] != 'M' ||
        RasterGetShort(raster, RasterField::kBitCount) != 24) {
        return false;
    }
    const int height = RasterHeightField(raster);
    if (height == std::numeric_limits<std::int32_t>::min()) {
        return false;
    }
    return RasterByteSize(RasterWidth(raster), height < 0 ? -height : height) != 0;
}

std::int64_t RasterStride64(std::int64_t width)
{
    return (width * 3 + 3) / 4 * 4;
}

int RasterStride(int width)
{
    if (width < 0) {
        return 0;
    }
    const std::int64_t stride = RasterStride64(width);
    return stride > std::numeric_limits<int>::max() ? 0 : static_cast<int>(stride);
}

int FlipRows(unsigned char* raster)
{
    if (!IsRaster24(raster)) {
        return 0;
    }
    const std::size_t stride = StrideOf(raster);
    const int rows = RasterRows(raster);
    // The rows are exchanged through a small fixed buffer, a piece at a time,
    // so flipping never allocates, whatever the width.
    unsigned char buffer[16384];
    for (int i = 0; i < rows / 2; ++i) {
        unsigned char* a = RasterStoredRow(raster, i);
        unsigned char* b = RasterStoredRow(raster, rows - 1 - i);
        for (std::size_t done = 0; done < stride; done += sizeof buffer) {
            const std::size_t n = stride - done < sizeof buffer ? stride - done : sizeof buffer;
            std::memcpy(buffer, a + done, n);
            std::memcpy(a + done, b + done, n);
            std::memcpy(b + done, buffer, n);
        }
    }
    RasterSetInt(raster, RasterField::kHeight, -RasterHeightField(raster));
    return 1;
}

void MakeTopDown(unsigned char* raster)
{
    if (IsRaster24(raster) && RasterHeightField(raster) > 0) {
        FlipRows(raster);
    }
}

int CropCopy(const unsigned char* raster, int left, int top, int right, int bottom,
             unsigned char** out)
{
    if (!IsRaster24(raster) || out == nullptr || !ValidRectangle(left, top, right, bottom)) {
        return 0;
    }
    const int width = RasterWidth(raster);
    const int height = RasterHeightField(raster);
    const int rows = RasterRows(raster);
    if (right > width || bottom > rows) {
        return 0;
    }
    const int newRows = bottom - top;
    const std::size_t size = RasterByteSize(right - left, newRows);
    if (left == 0 && top == 0 && right == width && bottom == rows) {
        unsigned char* copy = AllocateRaster(size);
        std::memcpy(copy, raster, size);
        *out = copy;
        return 1;
    }
    unsigned char* copy = AllocateRaster(size);
    std::memcpy(copy, raster, kRasterHeaderSize);
    SetGeometry(copy, right - left, height < 0 ? -newRows : newRows);
    const std::size_t rowBytes = static_cast<std::size_t>(right - left) * 3;
    const std::size_t newStride = StrideOf(copy);
    // A bottom-up source stores the picture's bottom line first, so the kept
    // rows start at stored row rows - bottom and keep that order.
    const int firstStored = height < 0 ? top : rows - bottom;
    for (int i = 0; i < newRows; ++i) {
        unsigned char* dst = RasterStoredRow(copy, i);
        std::memcpy(dst, RasterStoredRow(raster, firstStored + i) + left * std::size_t{3},
                    rowBytes);
        std::memset(dst + rowBytes, 0, newStride - rowBytes);
    }
    *out = copy;
    return 1;
}

int CropInPlace(unsigned char* raster, int left, int top, int right, int bottom)
{
    if (!IsRaster24(raster)) {
        return 0;
    }
    const int width = RasterWidth(raster);
    const int height = RasterHeightField(raster);
    const int rows = RasterRows(raster);
    right = right < width ? right : width;
    bottom = bottom < rows ? bottom : rows;
    if (left == 0 && top == 0 && right == width && bottom == rows) {
        return 1;
    }
    if (!ValidRectangle(left, top, right, bottom)) {
        return 0;
    }
    const int newRows = bottom - top;
    const std::size_t stride = StrideOf(raster);
    const std::size_t rowBytes = static_cast<std::size_t>(right - left) * 3;
    const std::size_t newStride = static_cast<std::size_t>(RasterStride(right - left));
    const int firstStored = height < 0 ? top : rows - bottom;
    unsigned char* pixels = RasterPixels(raster);
    // Destinations never pass their sources (newStride <= stride), so moving
    // the rows in ascending order never overwrites a row still to be moved.
    for (int i = 0; i < newRows; ++i) {
        unsigned char* dst = pixels + static_cast<std::size_t>(i) * newStride;
        std::memmove(dst,
                     pixels + static_cast<std::size_t>(firstStored + i) * stride +
                         left * std::size_t{3},
                     rowBytes);
        std::memset(dst + rowBytes, 0, newStride - rowBytes);
    }
    SetGeometry(raster, right - left, height < 0 ? -newRows : newRows);
    return 1;
}

int RegionsEqual(unsigned char* a, unsigned char* b, int ax, int ay, int bx, int by, int w, int h)
{
    if (!IsRaster24(a) || !IsRaster24(b)) {
        return 0;
    }
    MakeTopDown(a);
    MakeTopDown(b);
    if (ax < 0 || ay < 0 || bx < 0 || by < 0 || w < 0 || h < 0) {
        return 0;
    }
    const std::int64_t w64 = w;
    const std::int64_t h64 = h;
    if (ax + w64 > RasterWidth(a) || bx + w64 > RasterWidth(b) || ay + h64 > RasterRows(a) ||
        by + h64 > RasterRows(b)) {
        return 0;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(w) * 3;
    for (int i = 0; i < h; ++i) {
        if (std::memcmp(RasterStoredRow(a, ay + i) + ax * std::size_t{3},
                        RasterStoredRow(b, by + i) + bx * std::size_t{3}, rowBytes) != 0) {
            return 0;
        }
    }
    return 1;
}

int GrowInPlace(RasterPtr& raster, int left, int top, int width, int rows, unsigned char fill,
                std::size_t spare)
{
    unsigned char* block = raster.get();
    if (!IsRaster24(block) || left < 0 || top < 0) {
        return 0;
    }
    MakeTopDown(block);
    const int oldWidth = RasterWidth(block);
    const int oldRows = RasterRows(block);
    if (static_cast<std::int64_t>(left) + oldWidth > width ||
        static_cast<std::int64_t>(top) + oldRows > rows) {
        return 0;
    }
    const std::size_t bytes = RasterByteSize(width, rows, spare);
    if (bytes == 0) {
        return 0;
    }
    unsigned char* grown = ResizeRaster(block, bytes);
    if (grown == nullptr) {
        return 0;
    }
    // The old address is gone when the block moved.
    static_cast<void>(raster.release());
    raster.reset(grown);

    const std::size_t oldStride = StrideOf(grown);
    SetGeometry(grown, width, -rows);
    const std::size_t stride = StrideOf(grown);
    const std::size_t before = 3 * static_cast<std::size_t>(left);
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(oldWidth);
    unsigned char* pixels = RasterPixels(grown);
    // The rows below the picture lie past all of the old ones, the rows above
    // it over the first old ones: those are filled once they have moved.
    std::memset(pixels + static_cast<std::size_t>(top + oldRows) * stride, fill,
                static_cast<std::size_t>(rows - top - oldRows) * stride);
    MoveRowsDown({pixels, oldRows, oldStride, static_cast<std::size_t>(top) * stride, stride,
                  before, rowBytes},
                 fill);
    std::memset(pixels, fill, static_cast<std::size_t>(top) * stride);
    return 1;
}
