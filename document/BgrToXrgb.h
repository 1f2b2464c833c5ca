#pragma once

#include <cstdint>

// One row of 24-bit pixels stored blue, green, red (QImage::Format_BGR888)
// made 32-bit pixels 0xffRRGGBB (QImage::Format_RGB32): what drawing the row
// into an RGB32 image gives, pixel for pixel. The source holds width x 3
// bytes, the output width pixels; nothing past either is read or written.
//
// BgrToXrgbRow uses the fastest form the processor runs. Every form gives the
// same pixels; the others are exposed so that each can be checked against
// the portable one on any machine. Any thread.

enum class BgrToXrgbForm
{
    kPortable, // one pixel at a time, for any processor
    kSsse3,    // 4 pixels a shuffle, where the processor has SSSE3
    kAvx2,     // 8 pixels a shuffle, where it has AVX2
    kAvx512,   // 16 pixels a byte permute, where it has AVX-512 with VBMI
};

// True when this build has the form and the processor runs it.
bool BgrToXrgbFormAvailable(BgrToXrgbForm form);

// The best available form.
void BgrToXrgbRow(const unsigned char* bgr, std::uint32_t* out, int width);

// A given form, which must be available.
void BgrToXrgbRowWith(BgrToXrgbForm form, const unsigned char* bgr, std::uint32_t* out, int width);
