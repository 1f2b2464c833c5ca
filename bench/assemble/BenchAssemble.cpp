// The assembly mode's placement loop: 100 captures of 1000 x 800, shuffled,
// placed into a 100-megapixel map (an earlier assembly given as the first
// image), every one by a search over the whole map. Reported as a ratio to
// its baseline measured in the same run: one pass over the final map's bytes
// per capture (the memchr pass of bench_raster), the least any search of the
// whole map per capture can cost.
//
// Two maps: the textured map of bench_raster, and with --web the web-like
// map of the tests (flat fills, thin lines, a graticule), on which the full
// search often gives up and the second stage places the capture.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "GeneratedMaps.h"
#include "RealMap.h"
#include "assemble/MapAssembler.h"
#include "raster/MapRaster.h"

namespace {

constexpr int kMapSide = 10000;
constexpr int kCaptures = 100;
constexpr int kCaptureWidth = 1000;
constexpr int kCaptureHeight = 800;

// The web-like map as a top-down raster (the generator gives red first).
RasterPtr WebLikeMap()
{
    const RgbPicture picture = GenerateRealMap({kMapSide, kMapSide, 20261224, 300});
    unsigned char* block = nullptr;
    if (!CreateRaster(kMapSide, kMapSide, 3779, 0, &block)) {
        std::abort();
    }
    for (int y = 0; y < kMapSide; ++y) {
        unsigned char* row = RasterStoredRow(block, y);
        for (int x = 0; x < kMapSide; ++x) {
            const unsigned char* rgb = picture.Pixel(x, y);
            row[3 * x] = rgb[2];
            row[3 * x + 1] = rgb[1];
            row[3 * x + 2] = rgb[0];
        }
    }
    return RasterPtr(block);
}

bool g_web = false;

const unsigned char* SourceMap()
{
    static const RasterPtr map = g_web ? WebLikeMap() : GenerateMap(kMapSide, kMapSide, false);
    return map.get();
}

RasterPtr Copy(const unsigned char* raster, int left, int top, int width, int height)
{
    unsigned char* out = nullptr;
    if (!CropCopy(raster, left, top, left + width, top + height, &out)) {
        std::abort();
    }
    return RasterPtr(out);
}

// The first image, then the captures at random places of the map, in a
// random order.
std::vector<AssemblyCapture> Inputs()
{
    const unsigned char* map = SourceMap();
    std::vector<AssemblyCapture> inputs;
    inputs.push_back({Copy(map, 0, 0, kMapSide, kMapSide)});
    std::mt19937 random(20261224);
    std::uniform_int_distribution<int> x(0, kMapSide - kCaptureWidth);
    std::uniform_int_distribution<int> y(0, kMapSide - kCaptureHeight);
    for (int i = 0; i < kCaptures; ++i) {
        inputs.push_back({Copy(map, x(random), y(random), kCaptureWidth, kCaptureHeight)});
    }
    return inputs;
}

double g_assembleSeconds = 0;
double g_passesSeconds = 0;

void Assemble(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<AssemblyCapture> inputs = Inputs();
        MapAssembler assembler({});
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const std::vector<CaptureResult> results = assembler.Assemble(std::move(inputs), nullptr);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        total += elapsed.count();
        state.PauseTiming();
        const bool all = std::all_of(results.begin(), results.end(),
                                     [](const CaptureResult& r) { return r.placed; });
        const bool same =
            RasterWidth(assembler.Map()) == kMapSide && RasterRows(assembler.Map()) == kMapSide;
        state.ResumeTiming();
        if (!all || !same) {
            state.SkipWithError("a capture was not placed, or the map changed size");
            return;
        }
    }
    g_assembleSeconds = total / static_cast<double>(state.iterations());
}

// One memchr pass over the final map per capture.
void OnePassPerCapture(benchmark::State& state)
{
    const unsigned char* map = SourceMap();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < kCaptures; ++i) {
            if (OnePassFindsAbsentByte(map)) {
                state.SkipWithError("the absent byte occurs in the map");
                return;
            }
        }
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    g_passesSeconds = elapsed.count() / static_cast<double>(state.iterations());
}

} // namespace

int main(int argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--web") == 0) {
            g_web = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("baseline/one-pass-per-capture/100x100MP", OnePassPerCapture)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("assemble/100x1000x800/100MP", Assemble)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_assembleSeconds > 0 && g_passesSeconds > 0) {
        std::printf("\n%-52s %10.1f ms\n%-52s %10.1f ms\n%-52s %10.2f\n",
                    "assembly of 100 captures", g_assembleSeconds * 1e3,
                    "one pass over the final map per capture", g_passesSeconds * 1e3, "ratio",
                    g_assembleSeconds / g_passesSeconds);
    }
    return 0;
}
