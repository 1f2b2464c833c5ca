#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include <QImage>
#include <QSize>

// Decoding JPEG files with libjpeg directly, so that a damaged file is
// refused instead of shown half grey: every warning the library gives (data
// ending early, corrupt entropy data, extraneous bytes) fails the decode like
// an error. Pure functions: any thread.

// True when the bytes start with a JPEG start-of-image marker.
bool LooksLikeJpeg(const unsigned char* bytes, std::size_t size);

// Width and height from the frame header, read without decoding any pixel;
// nullopt when the header cannot be read.
std::optional<QSize> JpegDeclaredSize(const unsigned char* bytes, std::size_t size);

// The picture as Format_BGR888 (greyscale and CMYK converted), carrying the
// JFIF density as dots per metre when the file gives it in dots per inch or
// per centimetre. libjpeg's own working memory is held to workLimitBytes.
// Null on any warning or error, or when the picture cannot be allocated.
QImage DecodeJpeg(const unsigned char* bytes, std::size_t size, std::int64_t workLimitBytes);
