#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include <QSize>

// The memory an open of a map file will hold, known from the file's header
// before any pixel is decoded. Pure functions: any thread.

// Picture size the bytes declare: BMP and JPEG headers read here, PNG and GIF
// through Qt's reader (which reads only their headers for this). nullopt
// when the bytes are none of these formats or their header is unreadable.
std::optional<QSize> DeclaredImageSize(const unsigned char* bytes, std::size_t size);

// Bytes an open of a width x height picture from a file of fileBytes holds
// at once: the file, the decoded picture (3 bytes a pixel), the map raster
// (3) and the display bitmap (4). Saturates at INT64_MAX for any arguments.
std::int64_t OpenPeakBytes(std::int64_t width, std::int64_t height, std::int64_t fileBytes);

// False when the picture the bytes declare would take the open past
// limitBytes; true otherwise, also when no size can be read (the decoder
// then refuses the file itself).
bool OpenFitsBudget(const unsigned char* bytes, std::size_t size, std::int64_t limitBytes);
