#pragma once

#include <cstddef>
#include <optional>

#include <QImage>
#include <QSize>

// Decoding BMP files in full, so that every pixel of the picture comes from
// the file: information headers of 12 (OS/2 1.x), 16 and 64 (OS/2 2.x), 40,
// 52, 56, 108 and 124 bytes; 1, 2, 4, 8, 16, 24 and 32 bits a pixel; colour
// tables of 3- or 4-byte entries; bit-field masks; RLE8 and RLE4; top-down
// and bottom-up rows. Pure functions: any thread.
//
// A file is refused (null picture) when anything the picture needs is
// missing or contradicts itself: a pixel row that ends past the bytes, a
// palette index beyond the colour table (so an indexed file without a table
// is refused), a mask that is not one run of bits, run-length data that
// stops before its end-of-bitmap code, an unknown compression. Pixels that
// well-formed run-length data skips (a delta, an early end of line or of the
// bitmap) are white: the file says they are background. Runs reaching past
// the right edge or the last row are clipped there.

// Width and number of rows a BMP header declares, read without decoding;
// nullopt when the bytes do not start with a BMP header this decoder reads.
std::optional<QSize> BmpDeclaredSize(const unsigned char* bytes, std::size_t size);

// The picture as Format_BGR888, top row first, with the header's
// pixels-per-metre fields when they are positive; alpha is dropped. Null
// when the file is refused (see above) or the picture cannot be allocated.
QImage DecodeBmp(const unsigned char* bytes, std::size_t size);
