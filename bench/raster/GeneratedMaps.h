#pragma once

// The generated maps of the engine benchmarks and the baseline every figure
// is measured against: one sequential pass over a map's pixel bytes, the
// physical limit of any full search.

#include <cstddef>

#include "raster/MapRaster.h"

// A byte the generated maps never hold.
inline constexpr unsigned char kAbsentByte = 1;

// A textured map like a topographic one: blobs of 24 colours, 6 pixels across,
// with one pixel in eight of a random palette colour. With white bands over
// half of its rows when asked, as a map with gaps in its canvas. The same
// arguments give the same pixels.
RasterPtr GenerateMap(int width, int height, bool whiteBands);

// The bytes after the raster's header.
std::size_t PixelBytes(const unsigned char* raster);

// The baseline: a memchr over the raster's pixel bytes for kAbsentByte. True
// when the byte was found, which a generated map never allows.
bool OnePassFindsAbsentByte(const unsigned char* raster);
