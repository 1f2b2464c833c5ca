#pragma once

// The map raster: one heap block holding a complete 24-bit BMP file image,
// the 14-byte file header, the 40-byte information header and the pixel rows
// from byte 54 (blue, green, red; rows padded to a multiple of 4 bytes). The
// sign of the height field gives the row order: negative is top-down (the
// engine's working order), positive is bottom-up (the order of BMP files).
//
// Blocks are allocated with AllocateRaster, resized with ResizeRaster and
// released with FreeRaster. Allocation failure raises std::bad_alloc, the way
// the framework's allocator does; the operations that the document expects to
// survive it (fusion, reduced levels) catch it themselves.
//
// Every operation takes raw raster pointers, returns 1 for success and 0 for
// failure, writes its results through out-pointers, never frees its inputs
// (but GrowInPlace, which resizes its block), and leaves its outputs untouched
// when it fails. No operation keeps state or takes a lock: a raster may be
// used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>

// Header field offsets inside a raster block.
namespace RasterField {
inline constexpr int kFileSize = 2;
inline constexpr int kPixelOffset = 10;
inline constexpr int kInfoSize = 14;
inline constexpr int kWidth = 18;
inline constexpr int kHeight = 22;
inline constexpr int kPlanes = 26;
inline constexpr int kBitCount = 28;
inline constexpr int kCompression = 30;
inline constexpr int kImageSize = 34;
inline constexpr int kXPelsPerMeter = 38;
inline constexpr int kYPelsPerMeter = 42;
} // namespace RasterField

inline constexpr int kRasterHeaderSize = 54;

// Little-endian field access; the block need not be aligned.
std::int32_t RasterGetInt(const unsigned char* raster, int offset);
void RasterSetInt(unsigned char* raster, int offset, std::int32_t value);
std::uint16_t RasterGetShort(const unsigned char* raster, int offset);

// Geometry read from the header of a valid raster.
int RasterWidth(const unsigned char* raster);
int RasterHeightField(const unsigned char* raster); // signed: < 0 top-down
int RasterRows(const unsigned char* raster);        // abs(height field)
std::uint32_t RasterFileSize(const unsigned char* raster);
unsigned char* RasterPixels(unsigned char* raster);
const unsigned char* RasterPixels(const unsigned char* raster);

// Start of stored row index (0 = first row in the block, whatever the row
// order) of a valid raster. For a top-down raster it is picture row index.
unsigned char* RasterStoredRow(unsigned char* raster, int index);
const unsigned char* RasterStoredRow(const unsigned char* raster, int index);

// Pixels per metre for a resolution in dots per inch: trunc(dpi x 100 / 2.54).
std::int32_t DpiToPelsPerMeter(double dpi);

// Allocates an uninitialised block of the given size (throws std::bad_alloc);
// FreeRaster releases it (null is accepted). Large blocks (map-sized ones)
// get a private anonymous mapping of their own with huge pages asked for, so
// that their first touch costs few page faults and ResizeRaster can grow them
// without copying their bytes; smaller ones come from the heap.
unsigned char* AllocateRaster(std::size_t bytes);
void FreeRaster(unsigned char* raster);

// Gives the block at least bytes, keeping its first bytes as they were (a
// block is never shrunk). Returns the block's address, which may have changed
// (the old one is then no longer valid), or null when memory runs out, the
// block staying as it was at its address.
unsigned char* ResizeRaster(unsigned char* raster, std::size_t bytes);

struct RasterDeleter
{
    void operator()(unsigned char* raster) const { FreeRaster(raster); }
};
using RasterPtr = std::unique_ptr<unsigned char, RasterDeleter>;

// Byte size of a raster of width x rows pixels: 54 + RasterStride(width) x rows,
// plus spare bytes. Returns 0 when the size cannot be represented in the file
// size field (32-bit unsigned) or in size_t, or when width or rows is negative,
// so callers can fail the request like an allocation that fails.
std::size_t RasterByteSize(std::int64_t width, std::int64_t rows, std::size_t spare = 0);

// Builds a fresh raster: "BM", file size 54 + stride x rows, reserved 0, pixel
// offset 54, header size 40, the width, -rows (top-down), 1 plane, 24 bits,
// no compression, image size stride x rows, both resolutions pelsPerMeter,
// colours 0. The pixel bytes (padding included) are all set to fill.
// Returns 1 and stores the block through out, or 0 when the size cannot be
// represented (nothing stored). Throws std::bad_alloc when memory runs out.
int CreateRaster(int width, int rows, std::int32_t pelsPerMeter, unsigned char fill,
                 unsigned char** out);

// True when raster is not null, starts with "BM" and has 24 bits per pixel,
// and its header describes a geometry whose sizes can be represented: width
// >= 0, a height field other than INT32_MIN, a stride that fits an int and
// 54 + stride x rows within the 32-bit file size field. The last conditions
// keep every offset computed from the header free of overflow.
bool IsRaster24(const unsigned char* raster);

// The bytes of one row of width 24-bit pixels, padded to a multiple of 4:
// (width x 3 + 3) / 4 x 4, computed in 64 bits so that every width a header
// can hold gives its exact stride. width >= 0 and width <= INT64_MAX / 3.
std::int64_t RasterStride64(std::int64_t width);

// RasterStride64(width), or 0 for a negative width or one whose stride does
// not fit an int.
int RasterStride(int width);

// Reverses the row order in place and negates the height field. Returns 0 when
// the raster is not valid.
int FlipRows(unsigned char* raster);

// FlipRows when the height field is positive; top-down rasters are left alone.
void MakeTopDown(unsigned char* raster);

// New raster holding [left, right) x [top, bottom) of raster (coordinates from
// the picture's top line), in the same row order as the source. Returns 0
// (nothing stored through out) when the source is invalid, when right > width
// or bottom > rows, or when the rectangle is empty or negative.
int CropCopy(const unsigned char* raster, int left, int top, int right, int bottom,
             unsigned char** out);

// Shrinks raster to [left, right) x [top, bottom) inside its own block, keeping
// its row order. right and bottom are first clamped to the width and rows.
// Returns 1 (also when nothing changes), or 0 when the raster is invalid or the
// rectangle (after clamping) is empty or negative.
int CropInPlace(unsigned char* raster, int left, int top, int right, int bottom);

// Grows raster, inside its own block, to a top-down canvas of width x rows
// pixels holding its picture with the top-left pixel at (left, top): the
// block is resized (ResizeRaster, with spare bytes after the rows that are
// left as they come), then the rows are moved down to their places in place
// (MoveRowsDown, on several threads for a large map, with at most an eighth
// of the picture's bytes copied aside), and every other byte of the canvas's
// rows (padding included) is set to fill. The header keeps its other fields. raster is made
// top-down first. Returns 1, or 0 when the raster is invalid, the canvas does
// not contain the picture or its size cannot be represented, or memory runs
// out: raster then still holds its picture, top-down, at the same address.
int GrowInPlace(RasterPtr& raster, int left, int top, int width, int rows, unsigned char fill,
                std::size_t spare = 0);

// 1 when the w x h rectangle at (ax, ay) in a is byte for byte equal to the one
// at (bx, by) in b. Both rasters are first made top-down. 0 when a raster is
// invalid or a rectangle does not fit.
int RegionsEqual(unsigned char* a, unsigned char* b, int ax, int ay, int bx, int by, int w, int h);
