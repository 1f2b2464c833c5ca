#include "GeneratedMaps.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <benchmark/benchmark.h>

namespace {

std::uint32_t Mix(std::uint32_t h)
{
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

struct Colour
{
    unsigned char b, g, r;
};

} // namespace

RasterPtr GenerateMap(int width, int height, bool whiteBands)
{
    Colour palette[24];
    for (int i = 0; i < 24; ++i) {
        const std::uint32_t h = Mix(0x51ed27u + i);
        // Bytes kept within 2..254, so kAbsentByte never occurs (nor white).
        palette[i] = {static_cast<unsigned char>(2 + h % 253),
                      static_cast<unsigned char>(2 + (h >> 8) % 253),
                      static_cast<unsigned char>(2 + (h >> 16) % 253)};
    }
    unsigned char* block = nullptr;
    if (!CreateRaster(width, height, 3779, 0, &block)) {
        std::abort();
    }
    for (int y = 0; y < height; ++y) {
        unsigned char* row = RasterStoredRow(block, y);
        const bool white = whiteBands && ((y >= height / 8 && y < 3 * height / 8) ||
                                          (y >= 5 * height / 8 && y < 7 * height / 8));
        if (white) {
            std::memset(row, 255, std::size_t(width) * 3);
            continue;
        }
        const std::uint32_t cellRow = static_cast<std::uint32_t>(y / 6) * 1000003u;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t grain = Mix(static_cast<std::uint32_t>(y) * 2654435761u ^
                                            static_cast<std::uint32_t>(x) * 40503u);
            const std::uint32_t index = (grain & 7) == 0
                                            ? (grain >> 3) % 24
                                            : Mix(cellRow + static_cast<std::uint32_t>(x / 6)) % 24;
            std::memcpy(row + 3 * std::size_t(x), &palette[index], 3);
        }
    }
    return RasterPtr(block);
}

std::size_t PixelBytes(const unsigned char* raster)
{
    return RasterFileSize(raster) - kRasterHeaderSize;
}

bool OnePassFindsAbsentByte(const unsigned char* raster)
{
    const void* found = std::memchr(RasterPixels(raster), kAbsentByte, PixelBytes(raster));
    benchmark::DoNotOptimize(found);
    return found != nullptr;
}
