#include "RasterTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

std::int32_t ReadInt(const unsigned char* p, int offset)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = v << 8 | p[offset + i];
    }
    return static_cast<std::int32_t>(v);
}

} // namespace

Picture Picture::Cut(int left, int top, int w, int h, Bgr fill) const
{
    Picture out(w, h, fill);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (Contains(left + x, top + y)) {
                out.At(x, y) = At(left + x, top + y);
            }
        }
    }
    return out;
}

void Paste(Picture& into, const Picture& from, int left, int top)
{
    for (int y = 0; y < from.height; ++y) {
        for (int x = 0; x < from.width; ++x) {
            if (into.Contains(left + x, top + y)) {
                into.At(left + x, top + y) = from.At(x, y);
            }
        }
    }
}

RasterPtr ToRaster(const Picture& picture, std::int32_t pelsPerMeter, unsigned char padding)
{
    unsigned char* block = nullptr;
    if (!CreateRaster(picture.width, picture.height, pelsPerMeter, padding, &block)) {
        throw std::runtime_error("picture too large for a raster");
    }
    const std::size_t stride = static_cast<std::size_t>(RasterStride(picture.width));
    for (int y = 0; y < picture.height; ++y) {
        unsigned char* row = block + 54 + std::size_t(y) * stride;
        for (int x = 0; x < picture.width; ++x) {
            const Bgr& p = picture.At(x, y);
            row[3 * x] = p.b;
            row[3 * x + 1] = p.g;
            row[3 * x + 2] = p.r;
        }
    }
    return RasterPtr(block);
}

RasterPtr ToBottomUpRaster(const Picture& picture, std::int32_t pelsPerMeter)
{
    Picture flipped(picture.width, picture.height);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            flipped.At(x, y) = picture.At(x, picture.height - 1 - y);
        }
    }
    RasterPtr raster = ToRaster(flipped, pelsPerMeter);
    RasterSetInt(raster.get(), RasterField::kHeight, picture.height);
    return raster;
}

Picture FromRaster(const unsigned char* raster)
{
    const int width = ReadInt(raster, 18);
    const int height = ReadInt(raster, 22);
    const int rows = height < 0 ? -height : height;
    const std::size_t stride = static_cast<std::size_t>(RasterStride(width));
    Picture picture(width, rows);
    for (int y = 0; y < rows; ++y) {
        const int stored = height < 0 ? y : rows - 1 - y;
        const unsigned char* row = raster + 54 + std::size_t(stored) * stride;
        for (int x = 0; x < width; ++x) {
            picture.At(x, y) = {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
        }
    }
    return picture;
}

std::vector<unsigned char> RasterBytes(const unsigned char* raster)
{
    const int width = ReadInt(raster, 18);
    const int height = ReadInt(raster, 22);
    const std::size_t size = 54 + static_cast<std::size_t>(RasterStride(width)) *
                                      std::size_t(height < 0 ? -height : height);
    return std::vector<unsigned char>(raster, raster + size);
}

RasterPtr CopyRaster(const unsigned char* raster)
{
    const std::vector<unsigned char> bytes = RasterBytes(raster);
    unsigned char* block = AllocateRaster(bytes.size());
    std::memcpy(block, bytes.data(), bytes.size());
    return RasterPtr(block);
}

std::uint32_t TestSeed()
{
    if (const char* text = std::getenv("TESSALY_TEST_SEED")) {
        return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10));
    }
    return 20240611u;
}

Picture TexturedPicture(int width, int height, std::mt19937& random, int colours, int blobSize)
{
    std::vector<Bgr> palette(static_cast<std::size_t>(colours));
    for (Bgr& c : palette) {
        c = {static_cast<unsigned char>(random()), static_cast<unsigned char>(random()),
             static_cast<unsigned char>(random())};
    }
    // A coarse grid of palette indices, each cell blobSize pixels, with
    // every pixel flipping to a random colour now and then.
    const int cellsX = width / blobSize + 1;
    const int cellsY = height / blobSize + 1;
    std::vector<int> cells(std::size_t(cellsX) * cellsY);
    std::uniform_int_distribution<int> pick(0, colours - 1);
    for (int& c : cells) {
        c = pick(random);
    }
    std::uniform_int_distribution<int> grain(0, 7);
    Picture picture(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int cell = cells[std::size_t(y / blobSize) * cellsX + x / blobSize];
            picture.At(x, y) = palette[std::size_t(grain(random) == 0 ? pick(random) : cell)];
        }
    }
    return picture;
}

Picture RealMapPicture(const RealMapOptions& options)
{
    const RgbPicture map = GenerateRealMap(options);
    Picture picture(map.width, map.height);
    for (int y = 0; y < map.height; ++y) {
        for (int x = 0; x < map.width; ++x) {
            const unsigned char* p = map.Pixel(x, y);
            picture.At(x, y) = Bgr{p[2], p[1], p[0]};
        }
    }
    return picture;
}
