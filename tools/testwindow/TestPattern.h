#pragma once

// The pixels of tessaly-testwindow (and of the images the X tests show in
// other viewers): every pixel tells where it lies and which pattern it
// belongs to, so a grab can be checked byte for byte and any shift found
// from a single pixel. Coordinates below 2048, patterns 0 to 3; only pixel
// (0, 0) of pattern 0 is pure black.

#include <cstdint>

#include <QImage>

struct PatternPoint
{
    int pattern = 0;
    int x = 0;
    int y = 0;
};

inline constexpr int kPatternSpan = 2048;

// 0xRRGGBB of the pixel at (x, y) of the given pattern.
inline std::uint32_t PatternColor(int pattern, int x, int y)
{
    return std::uint32_t(pattern & 3) << 22 | std::uint32_t(y & 2047) << 11 |
           std::uint32_t(x & 2047);
}

inline PatternPoint DecodePattern(std::uint32_t rgb)
{
    rgb &= 0xffffffu;
    return PatternPoint{int(rgb >> 22), int(rgb & 2047), int((rgb >> 11) & 2047)};
}

// A width x height image of the pattern whose top-left pixel is (x0, y0).
inline QImage PatternImage(int pattern, int width, int height, int x0 = 0, int y0 = 0)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            line[x] = 0xff000000u | PatternColor(pattern, x0 + x, y0 + y);
        }
    }
    return image;
}
