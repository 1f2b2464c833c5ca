#pragma once

#include <cstdint>
#include <vector>

// A generated map that looks like the maps people capture from web map sites:
// large flat fills (sea, land, forest) with outlined edges, thin contour
// lines, rivers, roads (the minor ones pure white), labels drawn in a pixel
// font and a periodic graticule with its coordinates. Nothing is smoothed, so
// the same options always give the same pixels on any machine; tests
// regenerate the source they cut captures from.
struct RealMapOptions
{
    int width = 2526;
    int height = 2708;
    std::uint32_t seed = 1;
    int gridSpacing = 300; // pixels between graticule lines
};

// Red, green, blue bytes per pixel, top row first, rows without padding.
struct RgbPicture
{
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    unsigned char* Pixel(int x, int y)
    {
        return rgb.data() + 3 * (static_cast<std::size_t>(y) * width + x);
    }
    const unsigned char* Pixel(int x, int y) const
    {
        return rgb.data() + 3 * (static_cast<std::size_t>(y) * width + x);
    }
};

// The map for the options; width and height must be positive.
RgbPicture GenerateRealMap(const RealMapOptions& options);
