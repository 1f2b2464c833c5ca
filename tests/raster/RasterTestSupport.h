#pragma once

// Small helpers shared by the engine tests: building rasters pixel by pixel,
// reading them back in picture coordinates, and recording what the engine
// reports while it works.

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "RealMap.h"
#include "raster/EngineSignals.h"
#include "raster/MapRaster.h"

struct Bgr
{
    unsigned char b = 0;
    unsigned char g = 0;
    unsigned char r = 0;
    bool operator==(const Bgr&) const = default;
};

inline constexpr Bgr kWhite{255, 255, 255};

// A plain picture: width x height pixels, top line first, no padding. The
// tests build their inputs and expected results as pictures and turn them
// into rasters only at the engine's door.
struct Picture
{
    Picture() = default;
    Picture(int w, int h, Bgr fill = {}) : width(w), height(h), pixels(std::size_t(w) * h, fill) {}
    Bgr& At(int x, int y) { return pixels[std::size_t(y) * width + x]; }
    const Bgr& At(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // [left, left + w) x [top, top + h); pixels outside this picture take fill.
    Picture Cut(int left, int top, int w, int h, Bgr fill = kWhite) const;
    bool operator==(const Picture&) const = default;

    int width = 0;
    int height = 0;
    std::vector<Bgr> pixels;
};

// Copies from into into with its top-left corner at (left, top), clipped.
void Paste(Picture& into, const Picture& from, int left, int top);

// A fresh top-down raster holding the picture (padding bytes set to padding),
// with both resolution fields set to pelsPerMeter.
RasterPtr ToRaster(const Picture& picture, std::int32_t pelsPerMeter = 0,
                   unsigned char padding = 0);
// The same, stored bottom-up.
RasterPtr ToBottomUpRaster(const Picture& picture, std::int32_t pelsPerMeter = 0);
// Reads a raster in either row order, straight from its header fields.
Picture FromRaster(const unsigned char* raster);
// A copy of the whole block (54 + stride x rows bytes).
RasterPtr CopyRaster(const unsigned char* raster);
std::vector<unsigned char> RasterBytes(const unsigned char* raster);

// Records every (total, done) pair posted.
class RecordingProgress : public ProgressSink
{
public:
    void PostProgress(int total, int done) override { posts.emplace_back(total, done); }
    std::vector<std::pair<int, int>> posts;
};

// A manual-reset event that becomes signalled after a given number of polls
// (never with -1, at once with 0) and counts how often it was polled.
class CountingEvent : public PollableEvent
{
public:
    explicit CountingEvent(int signalAfter = -1) : m_signalAfter(signalAfter) {}
    bool IsSignalled() const override
    {
        ++polls;
        return m_signalAfter >= 0 && polls > m_signalAfter;
    }
    mutable int polls = 0;

private:
    int m_signalAfter;
};

// The seed of the generated cases: TESSALY_TEST_SEED when set, otherwise a
// fixed one. Printed by the tests so a failure can be replayed.
std::uint32_t TestSeed();

// Noise of a few colours laid out in blobs of about blobSize pixels, with a
// fine grain so that every 100 x 100 block of it is textured and unique.
Picture TexturedPicture(int width, int height, std::mt19937& random, int colours = 8,
                        int blobSize = 6);

// The web-like generated map (flat fills, thin lines, labels, graticule) as a
// picture: the same options always give the same pixels.
Picture RealMapPicture(const RealMapOptions& options);
