#pragma once

#include <cstddef>
#include <cstdint>

#include "document/WriteProgress.h"

class QIODevice;

// Rows of 24-bit pixels, blue, green, red: the byte order of the map raster
// and of the decoded map image.
struct BgrRows
{
    const unsigned char* top = nullptr; // first byte of the top row
    std::ptrdiff_t stride = 0;          // bytes from a row to the one below (negative bottom-up)
    int width = 0;
    int height = 0;
};

// Writes rows as an 8-bit RGB PNG: IHDR; pHYs with the pixels per metre
// (left out unless both are positive); the image data, each row filtered Up,
// in bands of about 2 MiB compressed at once by libdeflate at level 2 on up
// to 8 threads, one IDAT chunk per band, the bands joined into the one zlib
// stream PNG asks for; IEND. Extra memory: two bands' worth per thread (at
// least one row each) and one row of zeros. progress gets (rows written,
// height) after each band. False on an empty or inconsistent rows, a write
// error or memory refused; the device may then hold part of a file. Any
// thread; rows must stay unchanged until it returns.
bool WritePng(const BgrRows& rows, std::int32_t pelsPerMeterX, std::int32_t pelsPerMeterY,
              QIODevice* device, const WriteProgress& progress = {});
