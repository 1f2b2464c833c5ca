#pragma once

#include <cstddef>
#include <cstdint>

#include <QImage>

#include "document/WriteProgress.h"

class QIODevice;

// Reading and writing map images. Pure functions on their arguments: any
// thread, no locks.

// True when bytes (size bytes long) can serve as the map raster as they are:
// a 24-bit uncompressed BMP file image with a 40-byte information header and
// its pixels at byte 54, a positive width, a non-zero height, and every pixel
// row inside both the file-size field and the bytes at hand (the file-size
// field itself not beyond them).
bool IsUsableRaster(const unsigned char* bytes, std::size_t size);

// The picture of a usable raster as a Format_BGR888 image (the raster's byte
// order), top row first whatever the raster's row order, carrying the
// raster's pixels-per-metre fields when they are set: a copy of its pixels.
// Null when the picture exceeds limitBytes or cannot be allocated.
QImage ImageFromRaster(const unsigned char* raster, std::int64_t limitBytes);

// The picture of a usable top-down raster as a Format_BGR888 image over the
// raster's own pixel rows (the raster's stride, no copy), carrying its
// pixels-per-metre fields when they are set. The image reads and writes the
// raster's memory: the raster must outlive it and every copy of it that was
// not detached (a deep copy, or a write to a shared copy, detaches). Null for
// a bottom-up raster.
QImage RasterImage(unsigned char* raster);

// Decodes a BMP (BmpDecoder), JPEG (JpegDecoder), PNG or GIF file (first
// frame, through Qt) as Format_BGR888. Null when the bytes are none of these
// or are damaged, when the open of the declared picture would exceed
// limitBytes (OpenPeakBytes, refused before anything is allocated for it),
// or when memory runs out. Every pixel of a picture returned comes from the
// file.
QImage DecodeImageBytes(const unsigned char* bytes, std::size_t size, std::int64_t limitBytes);

// Vertical resolution in DPI as the image reports it: exactly 96 when the
// file carried none.
double ReportedVerticalDpi(const QImage& image);
// The same for a raster's vertical pixels-per-metre field (0: none).
double ReportedVerticalDpi(std::int32_t pelsPerMeter);

// The resolution a newly loaded map takes from the resolution r its file
// reports: lastDpi (the user's last one) when r is exactly 96, 96 below that,
// trunc(r + 0.5) up to 100, otherwise r + 0.5 to the nearest ten (halves
// down). 0 becomes 72.
unsigned InitialDpi(double reported, int lastDpi);

// Writes image (any format; converted row by row) as a baseline JPEG of the
// given quality with a JFIF header carrying the image's resolution and an
// EXIF APP1 segment holding tag 0x0131 Software = software. progress gets
// (rows written, height) every 256 rows. False on a write error.
bool WriteJpeg(const QImage& image, QIODevice* device, int quality, const char* software,
               const WriteProgress& progress = {});

// Writes a valid raster as a BMP file: bottom-up rows, every other byte
// (headers, padding, trailing bytes up to the file-size field) as in the
// raster. The raster itself is not modified. progress gets (pixel bytes
// written, pixel bytes) about every MiB. False on a write error.
bool WriteRasterBmp(const unsigned char* raster, QIODevice* device,
                    const WriteProgress& progress = {});

// A new image of that size and format, or null when its memory is refused.
// Images of kImageMappedFrom bytes or more get a PixelMapping of their own:
// filling them then costs a fraction of the page faults of ordinary memory.
inline constexpr std::int64_t kImageMappedFrom = std::int64_t{32} << 20;
QImage AllocateImage(int width, int height, QImage::Format format);

// Physical memory of the machine in bytes (at least 256 MiB is assumed when
// it cannot be read).
std::int64_t PhysicalMemoryBytes();
