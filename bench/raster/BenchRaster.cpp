// Benchmarks of the pixel engine. Every figure is also reported as a ratio to
// one sequential pass over the same map's bytes (a memchr for a byte that
// never occurs), measured in the same run: that pass is the physical limit of
// any full search.
//
// The 400-megapixel maps (1.2 GB each) are benchmarked only with --large.
//
// A peer measured in the same run: OpenCV's template matching (squared
// differences, the best score taken as the place) locating the same capture
// in the same 25-megapixel map. OpenCV is a dependency of this benchmark only.

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <unistd.h>

#include "GeneratedMaps.h"
#include "raster/CaptureMasks.h"
#include "raster/CommonZone.h"
#include "raster/FixedOverlays.h"
#include "raster/Fusion.h"
#include "raster/MapRaster.h"
#include "raster/Placement.h"
#include "raster/ReducedLevels.h"
#include "raster/RowHalving.h"
#include "raster/RowScan.h"
#include "raster/SecondStage.h"
#include "raster/Verification.h"

namespace {

constexpr int kCaptureWidth = 1000;
constexpr int kCaptureHeight = 800;

// A web map's controls over a 1000 x 800 capture, as OpenLayers draws them by
// default: zoom buttons top left, a scale line bottom left, an attribution
// bottom right.
const std::vector<MaskRect> kWebMapMasks = {
    {8, 8, 40, 72}, {8, 770, 118, 792}, {782, 768, 992, 794}};
const MaskList kWebMapMaskList{kWebMapMasks.data(), static_cast<int>(kWebMapMasks.size())};

struct MapCase
{
    std::string name; // e.g. "textured/25MP"
    int width;
    int height;
    bool whiteBands;
};

// Maps are generated once, on first use, and kept for the whole run.
using HalveForm = void (*)(const unsigned char*, const unsigned char*, unsigned char*, int);

RasterPtr& MapSlot(const MapCase& c)
{
    static std::map<std::string, RasterPtr> maps;
    RasterPtr& slot = maps[c.name];
    if (!slot) {
        slot = GenerateMap(c.width, c.height, c.whiteBands);
    }
    return slot;
}

unsigned char* MapFor(const MapCase& c)
{
    return MapSlot(c).get();
}

RasterPtr Crop(const unsigned char* map, int left, int top, int width, int height)
{
    unsigned char* out = nullptr;
    if (!CropCopy(map, left, top, left + width, top + height, &out)) {
        std::abort();
    }
    return RasterPtr(out);
}

void SetBytes(benchmark::State& state, const unsigned char* map)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(PixelBytes(map)));
}

class NullProgress : public ProgressSink
{
public:
    void PostProgress(int, int) override {}
};

void OnePass(benchmark::State& state, const MapCase& c)
{
    const unsigned char* map = MapFor(c);
    for (auto _ : state) {
        if (OnePassFindsAbsentByte(map)) {
            state.SkipWithError("the absent byte occurs in the map");
        }
    }
    SetBytes(state, map);
}

// The full search of the capture whose top edge lies at top (-1: the capture
// in the middle of the map), with the capture's masks.
void FullSearch(benchmark::State& state, const MapCase& c, RowScanForm form, int top = -1,
                const MaskList& masks = {})
{
    if (!RowScanFormAvailable(form)) {
        state.SkipWithError("the processor does not run this row scan");
        return;
    }
    UseRowScanForm(form);
    unsigned char* map = MapFor(c);
    const int left = c.width / 2 - kCaptureWidth / 2;
    if (top < 0) {
        top = c.height / 2 - kCaptureHeight / 2;
    }
    const RasterPtr capture = Crop(map, left, top, kCaptureWidth, kCaptureHeight);
    NullProgress progress;
    for (auto _ : state) {
        int offset[2] = {};
        if (!FindCommonZone(map, capture.get(), offset, &progress, nullptr, 0, masks) ||
            offset[0] != left || offset[1] != top) {
            state.SkipWithError("capture not found at its place");
            break;
        }
    }
    UseRowScanForm(BestRowScanForm());
    SetBytes(state, map);
}

// The second stage of the capture in the middle of the map, as the placement
// runs it when the full search gives up: every eligible block (63 here)
// looked up at all its places, the one offset found verified.
void SecondStage(benchmark::State& state, const MapCase& c)
{
    unsigned char* map = MapFor(c);
    const int left = c.width / 2 - kCaptureWidth / 2;
    const int top = c.height / 2 - kCaptureHeight / 2;
    const RasterPtr capture = Crop(map, left, top, kCaptureWidth, kCaptureHeight);
    NullProgress progress;
    for (auto _ : state) {
        const SecondStageOutcome outcome =
            FindCommonZoneSecondStage(map, capture.get(), &progress, nullptr, 0);
        if (outcome.result != SecondStageResult::Placed || outcome.dx != left ||
            outcome.dy != top) {
            state.SkipWithError("capture not placed at its place");
            break;
        }
    }
    SetBytes(state, map);
}

// The capture mirrored left to right: the map's colours and texture, found
// nowhere in it, so that every eligible block is looked up.
void FullSearchAbsent(benchmark::State& state, const MapCase& c)
{
    unsigned char* map = MapFor(c);
    const RasterPtr capture =
        Crop(map, c.width / 2 - kCaptureWidth / 2, c.height / 2 - kCaptureHeight / 2, kCaptureWidth,
             kCaptureHeight);
    for (int y = 0; y < kCaptureHeight; ++y) {
        unsigned char* row = RasterStoredRow(capture.get(), y);
        for (int x = 0; x < kCaptureWidth / 2; ++x) {
            std::swap_ranges(row + 3 * x, row + 3 * x + 3, row + 3 * (kCaptureWidth - 1 - x));
        }
    }
    NullProgress progress;
    for (auto _ : state) {
        int offset[2] = {};
        if (FindCommonZone(map, capture.get(), offset, &progress, nullptr, 0)) {
            state.SkipWithError("the mirrored capture was found");
            break;
        }
    }
    SetBytes(state, map);
}

// The fixed cost of every full search: the edge map of the capture.
void EdgeMap(benchmark::State& state, const MapCase& c)
{
    unsigned char* map = MapFor(c);
    const RasterPtr capture =
        Crop(map, c.width / 2 - kCaptureWidth / 2, c.height / 2 - kCaptureHeight / 2, kCaptureWidth,
             kCaptureHeight);
    for (auto _ : state) {
        unsigned char* edges = nullptr;
        if (!BuildEdgeMap(capture.get(), &edges)) {
            state.SkipWithError("no edge map");
            break;
        }
        FreeRaster(edges);
    }
    SetBytes(state, map);
}

// A top-down raster's pixels as an OpenCV matrix, without a copy.
cv::Mat PixelsAsMat(unsigned char* raster)
{
    return cv::Mat(RasterRows(raster), RasterWidth(raster), CV_8UC3, RasterPixels(raster),
                   static_cast<std::size_t>(RasterStride(RasterWidth(raster))));
}

void OpenCvTemplateMatch(benchmark::State& state, const MapCase& c)
{
    unsigned char* map = MapFor(c);
    const int left = c.width / 2 - kCaptureWidth / 2;
    const int top = c.height / 2 - kCaptureHeight / 2;
    const RasterPtr capture = Crop(map, left, top, kCaptureWidth, kCaptureHeight);
    const cv::Mat image = PixelsAsMat(map);
    const cv::Mat templ = PixelsAsMat(capture.get());
    cv::Mat scores;
    for (auto _ : state) {
        cv::matchTemplate(image, templ, scores, cv::TM_SQDIFF);
        cv::Point best;
        cv::minMaxLoc(scores, nullptr, nullptr, &best, nullptr);
        if (best.x != left || best.y != top) {
            state.SkipWithError("capture not found at its place");
            break;
        }
    }
    SetBytes(state, map);
}

// The peer as a practical user of OpenCV would locate a capture: on a pyramid.
// The map and the capture reduced 16 times (area averaging), the best place of
// the normalised cross-correlation at that level, then squared differences at
// full size within two coarse pixels of it. The map's reduction is part of
// every call, since every fusion changes the map.
void OpenCvPyramidMatch(benchmark::State& state, const MapCase& c)
{
    constexpr int kFactor = 16;
    constexpr int kMargin = 2 * kFactor;
    unsigned char* map = MapFor(c);
    const int left = c.width / 2 - kCaptureWidth / 2;
    const int top = c.height / 2 - kCaptureHeight / 2;
    const RasterPtr capture = Crop(map, left, top, kCaptureWidth, kCaptureHeight);
    const cv::Mat image = PixelsAsMat(map);
    const cv::Mat templ = PixelsAsMat(capture.get());
    cv::Mat smallImage;
    cv::Mat smallTempl;
    cv::Mat scores;
    for (auto _ : state) {
        const double scale = 1.0 / kFactor;
        cv::resize(image, smallImage, cv::Size(), scale, scale, cv::INTER_AREA);
        cv::resize(templ, smallTempl, cv::Size(), scale, scale, cv::INTER_AREA);
        cv::matchTemplate(smallImage, smallTempl, scores, cv::TM_CCORR_NORMED);
        cv::Point coarse;
        cv::minMaxLoc(scores, nullptr, nullptr, nullptr, &coarse);
        const int x0 = std::max(0, coarse.x * kFactor - kMargin);
        const int y0 = std::max(0, coarse.y * kFactor - kMargin);
        const int x1 = std::min(c.width, coarse.x * kFactor + kMargin + kCaptureWidth);
        const int y1 = std::min(c.height, coarse.y * kFactor + kMargin + kCaptureHeight);
        cv::matchTemplate(image(cv::Rect(x0, y0, x1 - x0, y1 - y0)), templ, scores, cv::TM_SQDIFF);
        cv::Point fine;
        cv::minMaxLoc(scores, nullptr, nullptr, &fine, nullptr);
        if (x0 + fine.x != left || y0 + fine.y != top) {
            state.SkipWithError("capture not found at its place");
            break;
        }
    }
    SetBytes(state, map);
}

void NearSearch(benchmark::State& state, const MapCase& c, int hintError)
{
    unsigned char* map = MapFor(c);
    const int lastX = c.width / 2 - kCaptureWidth / 2;
    const int lastY = c.height / 2 - kCaptureHeight / 2;
    const int move = kCaptureWidth - 200; // automatic moving's step
    const RasterPtr capture = Crop(map, lastX + move, lastY, kCaptureWidth, kCaptureHeight);
    NullProgress progress;
    for (auto _ : state) {
        int offset[2] = {};
        if (!FindCommonZoneNear(map, capture.get(), lastX, lastY, move + hintError, 0, offset,
                                &progress, nullptr, 0) ||
            offset[0] != lastX + move || offset[1] != lastY) {
            state.SkipWithError("capture not found at its place");
            break;
        }
    }
    SetBytes(state, map);
}

// The check every placement passes before it is fused: the capture against
// the map over their whole overlap.
void Verify(benchmark::State& state, const MapCase& c, const MaskList& masks = {})
{
    const unsigned char* map = MapFor(c);
    const int left = c.width / 2 - kCaptureWidth / 2;
    const int top = c.height / 2 - kCaptureHeight / 2;
    const RasterPtr capture = Crop(map, left, top, kCaptureWidth, kCaptureHeight);
    for (auto _ : state) {
        if (VerifyPlacement(map, capture.get(), left, top, masks).result !=
            PlacementCheckResult::Verified) {
            state.SkipWithError("capture not verified at its place");
            break;
        }
    }
    SetBytes(state, map);
}

// What the document runs for a capture of automatic moving: the near search
// with the exact displacement, then the verification.
void PlaceWithExactHint(benchmark::State& state, const MapCase& c, const MaskList& masks = {})
{
    unsigned char* map = MapFor(c);
    const int lastX = c.width / 2 - kCaptureWidth / 2;
    const int lastY = c.height / 2 - kCaptureHeight / 2;
    const int move = kCaptureWidth - 200;
    const RasterPtr capture = Crop(map, lastX + move, lastY, kCaptureWidth, kCaptureHeight);
    NullProgress progress;
    for (auto _ : state) {
        const PlacementOutcome outcome = PlaceCapture(map, capture.get(), true, lastX, lastY, move,
                                                      0, &progress, nullptr, 0, masks);
        if (!outcome.Placed() || outcome.dx != lastX + move || outcome.dy != lastY) {
            state.SkipWithError("capture not placed at its place");
            break;
        }
    }
    SetBytes(state, map);
}

void FuseInPlace(benchmark::State& state, const MapCase& c, const MaskList& masks = {})
{
    RasterPtr& map = MapSlot(c);
    const unsigned char* block = map.get();
    const int left = c.width / 2;
    const int top = c.height / 2;
    const RasterPtr capture = Crop(map.get(), left, top, kCaptureWidth, kCaptureHeight);
    for (auto _ : state) {
        int position[2];
        if (!FuseImages(map, capture.get(), left, top, position, masks) || map.get() != block) {
            state.SkipWithError("not fused in place");
            break;
        }
    }
    SetBytes(state, map.get());
}

void FuseGrown(benchmark::State& state, const MapCase& c)
{
    unsigned char* map = MapFor(c);
    const RasterPtr capture = Crop(map, 0, 0, kCaptureWidth, kCaptureHeight);
    for (auto _ : state) {
        // A fresh copy of the map each time (its pages touched), not timed.
        state.PauseTiming();
        RasterPtr grown = Crop(map, 0, 0, c.width, c.height);
        state.ResumeTiming();
        int position[2];
        // Past the right edge by 200 pixels: the map's block grows.
        if (!FuseImages(grown, capture.get(), c.width - kCaptureWidth + 200, c.height / 2,
                        position) ||
            RasterWidth(grown.get()) != c.width + 200) {
            state.SkipWithError("the canvas did not grow");
            break;
        }
        state.PauseTiming();
        grown.reset();
        state.ResumeTiming();
    }
    SetBytes(state, map);
}

// "Détecter" once its captures are taken: the map's shift measured in two
// pairs of 1000 x 800 captures (moved 80 pixels right, then down), and the
// fixed overlays found from both.
void DetectOverlays(benchmark::State& state, const MapCase& c)
{
    const unsigned char* map = MapFor(c);
    const int left = c.width / 2;
    const int top = c.height / 2;
    const RasterPtr start = Crop(map, left, top, kCaptureWidth, kCaptureHeight);
    const RasterPtr right = Crop(map, left - 80, top, kCaptureWidth, kCaptureHeight);
    const RasterPtr down = Crop(map, left - 80, top - 80, kCaptureWidth, kCaptureHeight);
    for (auto _ : state) {
        int across[2] = {};
        int downward[2] = {};
        if (!MeasureMapShift(start.get(), right.get(), 80, 0, 40, across) ||
            !MeasureMapShift(right.get(), down.get(), 0, 80, 40, downward) || across[0] != 80 ||
            downward[1] != 80) {
            state.SkipWithError("shift not measured");
            break;
        }
        const std::vector<MaskRect> found =
            FindFixedOverlays({{start.get(), right.get(), across[0], across[1]},
                               {right.get(), down.get(), downward[0], downward[1]}});
        if (!found.empty()) {
            state.SkipWithError("an overlay found on a map without any");
            break;
        }
    }
    SetBytes(state, map);
}

// Progress as the document receives it: each pair queued for a reader on
// another thread, woken for it as an event loop is for a posted event.
class QueuedProgress : public ProgressSink
{
public:
    QueuedProgress() : m_reader([this] { Read(); }) {}
    QueuedProgress(const QueuedProgress&) = delete;
    QueuedProgress& operator=(const QueuedProgress&) = delete;
    ~QueuedProgress()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_posted.notify_one();
        m_reader.join();
    }
    void PostProgress(int total, int done) override
    {
        {
            const std::lock_guard lock(m_mutex);
            m_pairs.emplace_back(total, done);
        }
        m_posted.notify_one();
    }

private:
    void Read()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_posted.wait(lock, [this] { return !m_pairs.empty() || m_stopping; });
            if (m_pairs.empty()) {
                return;
            }
            m_pairs.pop_front();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<std::pair<int, int>> m_pairs;
    bool m_stopping = false;
    std::thread m_reader;
};

void Levels(benchmark::State& state, const MapCase& c, bool queuedProgress)
{
    unsigned char* map = MapFor(c);
    std::unique_ptr<QueuedProgress> progress;
    if (queuedProgress) {
        progress = std::make_unique<QueuedProgress>();
    }
    for (auto _ : state) {
        if (!BuildReducedLevels(map, PixelBytes(map), progress.get())) {
            state.SkipWithError("levels not built");
            break;
        }
    }
    SetBytes(state, map);
}

// One form of the row halving over every pair of map rows into a band of 32
// rows, as the x2 level is made, without the smaller levels and the files:
// the averaging's own cost.
void HalveRows(benchmark::State& state, const MapCase& c, HalveForm halve)
{
    unsigned char* map = MapFor(c);
    const int width = RasterWidth(map) / 2;
    const std::size_t stride = static_cast<std::size_t>(RasterStride(RasterWidth(map)));
    const std::size_t outStride = static_cast<std::size_t>(RasterStride(width));
    std::vector<unsigned char> band(32 * outStride);
    const unsigned char* pixels = RasterPixels(map);
    for (auto _ : state) {
        for (int y = 0; y < RasterRows(map) / 2; ++y) {
            const unsigned char* upper = pixels + 2 * static_cast<std::size_t>(y) * stride;
            halve(upper, upper + stride, band.data() + static_cast<std::size_t>(y % 32) * outStride,
                  width);
        }
        benchmark::DoNotOptimize(band.data());
    }
    SetBytes(state, map);
}

// The levels after an 800 x 600 capture merged inside the map, at a place
// that no level's grid divides: only that part of each level is redone.
void LevelsUpdate(benchmark::State& state, const MapCase& c)
{
    unsigned char* map = MapFor(c);
    const LevelRect changed{c.width / 2 + 1, c.height / 2 + 3, c.width / 2 + 801,
                            c.height / 2 + 603};
    if (!BuildReducedLevels(map, PixelBytes(map), nullptr)) {
        state.SkipWithError("levels not built");
    }
    for (auto _ : state) {
        if (!UpdateReducedLevels(map, changed, nullptr)) {
            state.SkipWithError("levels not updated");
            break;
        }
    }
    SetBytes(state, map);
}

void Flip(benchmark::State& state, const MapCase& c)
{
    unsigned char* map = MapFor(c);
    for (auto _ : state) {
        FlipRows(map);
    }
    MakeTopDown(map);
    SetBytes(state, map);
}

// Collects the time per iteration of every run, then prints each benchmark's
// ratio to the one-pass baseline of its map.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void Expect(const std::string& name, const std::string& baseline)
    {
        m_order.push_back(name);
        m_baseline[name] = baseline;
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
                m_seconds[run.run_name.function_name] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-44s %12s %12s\n", "benchmark", "ms", "x one pass");
        for (const std::string& name : m_order) {
            const auto it = m_seconds.find(name);
            const auto base = m_seconds.find(m_baseline[name]);
            if (it == m_seconds.end() || base == m_seconds.end()) {
                continue;
            }
            std::printf("%-44s %12.3f %12.2f\n", name.c_str(), it->second * 1e3,
                        it->second / base->second);
        }
        Ratio("edge map of the capture / full search", "edges/textured/25MP", "full/textured/25MP");
        Ratio("near search, exact hint / full search", "near/exact/textured/100MP",
              "full/textured/100MP");
        Ratio("near search, wrong hint / full search", "near/wrong/textured/100MP",
              "full/textured/100MP");
        Ratio("near search and verification / near search", "place/exact-hint/textured/100MP",
              "near/exact/textured/100MP");
        Ratio("full search, web map masks / none", "full-masked/textured/25MP",
              "full/textured/25MP");
        Ratio("verification, web map masks / none", "verify-masked/textured/100MP",
              "verify/textured/100MP");
        Ratio("placement, web map masks / none", "place/exact-hint-masked/textured/100MP",
              "place/exact-hint/textured/100MP");
        Ratio("fusion in place, web map masks / none", "fuse/in-place-masked/textured/25MP",
              "fuse/in-place/textured/25MP");
        Ratio("overlay detection / placement, exact hint", "detect/textured/100MP",
              "place/exact-hint/textured/100MP");
        Ratio("OpenCV template matching / full search", "peer/opencv-match/textured/25MP",
              "full/textured/25MP");
        Ratio("OpenCV pyramid matching / full search", "peer/opencv-pyramid/textured/100MP",
              "full/textured/100MP");
    }

private:
    void Ratio(const char* what, const std::string& a, const std::string& b)
    {
        const auto x = m_seconds.find(a);
        const auto y = m_seconds.find(b);
        if (x != m_seconds.end() && y != m_seconds.end()) {
            std::printf("%-44s %25.5f\n", what, x->second / y->second);
        }
    }

    std::vector<std::string> m_order;
    std::map<std::string, std::string> m_baseline;
    std::map<std::string, double> m_seconds;
};

// The level files go to a private runtime directory of this run, so that a
// running Tessaly's own levels are left alone: inside the session's runtime
// directory when there is one (where Tessaly writes them, a tmpfs on most
// desktops), otherwise in the temporary directory.
class PrivateRuntimeDirectory
{
public:
    PrivateRuntimeDirectory()
    {
        const char* base = std::getenv("XDG_RUNTIME_DIR");
        if (base == nullptr || base[0] != '/') {
            base = std::getenv("TMPDIR");
        }
        std::string pattern = std::string(base != nullptr && base[0] == '/' ? base : "/tmp") +
                              "/tessaly-bench.XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
            ::setenv("XDG_RUNTIME_DIR", m_path.c_str(), 1);
        }
    }
    ~PrivateRuntimeDirectory()
    {
        if (!m_path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
    }

private:
    std::string m_path;
};

} // namespace

int main(int argc, char** argv)
{
    bool large = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--large") == 0) {
            large = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    const PrivateRuntimeDirectory runtime;

    std::vector<MapCase> maps = {{"textured/25MP", 5000, 5000, false},
                                 {"white/25MP", 5000, 5000, true},
                                 {"textured/100MP", 10000, 10000, false},
                                 {"white/100MP", 10000, 10000, true}};
    if (large) {
        maps.push_back({"textured/400MP", 20000, 20000, false});
        maps.push_back({"white/400MP", 20000, 20000, true});
    }

    RatioReporter reporter;
    auto add = [&](const std::string& name, const MapCase& c, auto function) {
        benchmark::RegisterBenchmark(name.c_str(), function, c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        reporter.Expect(name, "pass/" + c.name);
    };
    for (const MapCase& c : maps) {
        add("pass/" + c.name, c, OnePass);
        add("full/" + c.name, c,
            [](benchmark::State& s, const MapCase& m) { FullSearch(s, m, BestRowScanForm()); });
    }
    for (const MapCase& c : maps) {
        if (c.name == "textured/25MP") {
            add("full-masked/" + c.name, c, [](benchmark::State& s, const MapCase& m) {
                FullSearch(s, m, BestRowScanForm(), -1, kWebMapMaskList);
            });
            add("fuse/in-place-masked/" + c.name, c,
                [](benchmark::State& s, const MapCase& m) { FuseInPlace(s, m, kWebMapMaskList); });
            add("edges/" + c.name, c, EdgeMap);
            add("peer/opencv-match/" + c.name, c, OpenCvTemplateMatch);
        }
        if (c.name == "textured/100MP") {
            add("peer/opencv-pyramid/" + c.name, c, OpenCvPyramidMatch);
            add("full-absent/" + c.name, c, FullSearchAbsent);
            add("second/" + c.name, c, SecondStage);
            add("full-portable-scan/" + c.name, c, [](benchmark::State& s, const MapCase& m) {
                FullSearch(s, m, RowScanForm::kPortable);
            });
            add("near/exact/" + c.name, c,
                [](benchmark::State& s, const MapCase& m) { NearSearch(s, m, 0); });
            add("near/wrong/" + c.name, c,
                [](benchmark::State& s, const MapCase& m) { NearSearch(s, m, 10); });
            add("verify/" + c.name, c, [](benchmark::State& s, const MapCase& m) { Verify(s, m); });
            add("verify-masked/" + c.name, c,
                [](benchmark::State& s, const MapCase& m) { Verify(s, m, kWebMapMaskList); });
            add("place/exact-hint/" + c.name, c,
                [](benchmark::State& s, const MapCase& m) { PlaceWithExactHint(s, m); });
            add("place/exact-hint-masked/" + c.name, c, [](benchmark::State& s, const MapCase& m) {
                PlaceWithExactHint(s, m, kWebMapMaskList);
            });
            add("detect/" + c.name, c, DetectOverlays);
        }
        if (c.name == "white/100MP") {
            add("second/" + c.name, c, SecondStage);
            // Across the lower edge of the first white band, its first
            // blocks 41 rows of white over textured ones.
            add("full-band-edge/" + c.name, c, [](benchmark::State& s, const MapCase& m) {
                FullSearch(s, m, BestRowScanForm(), 3 * m.height / 8 - 740);
            });
        }
        if (!c.whiteBands) {
            add("fuse/in-place/" + c.name, c,
                [](benchmark::State& s, const MapCase& m) { FuseInPlace(s, m); });
            add("fuse/grown/" + c.name, c, FuseGrown);
            add("levels/" + c.name, c,
                [](benchmark::State& s, const MapCase& m) { Levels(s, m, false); });
            add("levels/queued-progress/" + c.name, c,
                [](benchmark::State& s, const MapCase& m) { Levels(s, m, true); });
            add("levels/update-800x600/" + c.name, c, LevelsUpdate);
            if (c.name == "textured/100MP") {
                const std::pair<const char*, HalveForm> forms[] = {
                    {"portable", HalveRowPortable},
                    {"ssse3", HalveRowSsse3Available() ? HalveRowSsse3 : nullptr},
                    {"avx2", HalveRowAvx2Available() ? HalveRowAvx2 : nullptr},
                    {"avx512", HalveRowAvx512Available() ? HalveRowAvx512 : nullptr}};
                for (const auto& [form, halve] : forms) {
                    if (halve != nullptr) {
                        add(std::string("halve/") + form + "/" + c.name, c,
                            [halve](benchmark::State& st, const MapCase& m) {
                                HalveRows(st, m, halve);
                            });
                    }
                }
            }
            add("flip/" + c.name, c, Flip);
        }
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
