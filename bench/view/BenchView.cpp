// The paint of one 1920 x 1080 viewport of a 20000 x 20000 map, as the view
// does it (MapPainter over the display bitmap and its reductions), at every
// zoom factor (and between two levels with the AVX2 row gather too, where the
// processor has a faster one), against a plain row-by-row copy of as many
// pixels out of the same map. The display at full size is the map's own
// 24-bit rows (Format_BGR888), its reductions in the screen's 32-bit format;
// a 32-bit display bitmap of the same map, as the view had before, is painted
// at a few zooms for comparison. Also the reductions' rebuild and update from
// either display against one copy of the whole 32-bit display bitmap.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "document/DisplayLevels.h"
#include "document/MapFiles.h"
#include "view/MapPainter.h"
#include "view/RowGather.h"

namespace {

constexpr int kViewWidth = 1920;
constexpr int kViewHeight = 1080;

// The display bitmaps, made once as the document makes them: the map's own
// rows at full size, the 32-bit bitmap of the same pixels, and the one reduced
// by 2 that a machine short of memory gets.
struct DisplayKey
{
    int side;
    bool bgr; // Format_BGR888, the map's rows
    bool operator<(const DisplayKey& other) const
    {
        return std::pair(side, bgr) < std::pair(other.side, other.bgr);
    }
};

const QImage& Display(int side, bool bgr = false)
{
    static std::map<DisplayKey, QImage> displays;
    QImage& display = displays[{side, bgr}];
    if (display.isNull()) {
        display = AllocateImage(side, side, bgr ? QImage::Format_BGR888 : QImage::Format_RGB32);
        for (int y = 0; y < side; ++y) {
            uchar* row = display.scanLine(y);
            for (int x = 0; x < side; ++x) {
                const std::uint32_t pixel = 0xff000000u | std::uint32_t((x * 7) & 0xff) << 16 |
                                            std::uint32_t((y * 13) & 0xff) << 8 |
                                            std::uint32_t((x ^ y) & 0xff);
                if (bgr) {
                    row[3 * x] = uchar(pixel);
                    row[3 * x + 1] = uchar(pixel >> 8);
                    row[3 * x + 2] = uchar(pixel >> 16);
                } else {
                    reinterpret_cast<std::uint32_t*>(row)[x] = pixel;
                }
            }
        }
    }
    return display;
}

// The reductions of each display bitmap, made once, 32-bit for both.
const DisplayLevels& Levels(int side, bool bgr = false)
{
    static std::map<DisplayKey, DisplayLevels> chains;
    DisplayLevels& levels = chains[{side, bgr}];
    if (levels.Count() == 0) {
        levels.Rebuild(Display(side, bgr), QImage::Format_RGB32);
    }
    return levels;
}

QImage& Target()
{
    static QImage target(kViewWidth, kViewHeight, QImage::Format_RGB32);
    return target;
}

// The baseline: the viewport's pixels copied row by row from the middle of
// the map, with no scaling.
void PlainCopy(benchmark::State& state)
{
    const QImage& display = Display(20000);
    QImage& target = Target();
    const int x0 = 9000;
    const int y0 = 9000;
    for (auto _ : state) {
        for (int y = 0; y < kViewHeight; ++y) {
            std::memcpy(target.scanLine(y), display.constScanLine(y0 + y) + std::size_t(x0) * 4,
                        std::size_t(kViewWidth) * 4);
        }
        benchmark::DoNotOptimize(target.constBits());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kViewWidth * kViewHeight * 4);
}

struct PaintCase
{
    int displaySide; // the display bitmap's side
    double zoom;     // of the 20000 x 20000 map
    bool levels;     // painted from the reductions where they serve
    bool bgr;        // the map's own rows, not a 32-bit bitmap
    RowGatherForm form = BestRowGatherForm();
};

// One paint of the whole viewport, the map scrolled to its middle.
void Paint(benchmark::State& state, PaintCase c)
{
    const QImage& display = Display(c.displaySide, c.bgr);
    const DisplayLevels none;
    const DisplayLevels& levels = c.levels ? Levels(c.displaySide, c.bgr) : none;
    QImage& target = Target();
    const int zoomedSide = int(c.zoom * 20000 + 0.5);
    const QSize zoomed(zoomedSide, zoomedSide);
    const QPoint origin(-(zoomedSide - kViewWidth) / 2, -(zoomedSide - kViewHeight) / 2);
    MapPainter painter;
    QPainter device(&target);
    UseRowGatherForm(c.form);
    for (auto _ : state) {
        painter.Paint(device, display, levels, origin, zoomed, target.rect());
        benchmark::DoNotOptimize(target.constBits());
        benchmark::ClobberMemory();
    }
    UseRowGatherForm(BestRowGatherForm());
    state.SetBytesProcessed(state.iterations() * kViewWidth * kViewHeight * 4);
}

// The baseline of the reductions: one copy of the whole display bitmap.
void DisplayCopy(benchmark::State& state)
{
    const QImage& display = Display(20000);
    QImage copy = AllocateImage(display.width(), display.height(), display.format());
    copy.fill(0); // its pages are had before the clock runs
    for (auto _ : state) {
        std::memcpy(copy.bits(), display.constBits(), std::size_t(display.sizeInBytes()));
        benchmark::DoNotOptimize(copy.constBits());
        benchmark::ClobberMemory();
    }
}

// Every reduction built from the whole display (into levels already
// allocated, as after a change of the map).
void LevelsRebuild(benchmark::State& state, bool bgr)
{
    const QImage& display = Display(20000, bgr);
    DisplayLevels levels;
    levels.Rebuild(display, QImage::Format_RGB32);
    for (auto _ : state) {
        levels.Rebuild(display, QImage::Format_RGB32);
        benchmark::DoNotOptimize(levels.Level(1).constBits());
        benchmark::ClobberMemory();
    }
}

// The reductions updated for one 800 x 600 capture merged inside the map.
void LevelsUpdate(benchmark::State& state, bool bgr)
{
    const QImage& display = Display(20000, bgr);
    DisplayLevels levels;
    levels.Rebuild(display, QImage::Format_RGB32);
    for (auto _ : state) {
        levels.Update(display, QRect(9001, 7003, 800, 600), QImage::Format_RGB32);
        benchmark::DoNotOptimize(levels.Level(1).constBits());
        benchmark::ClobberMemory();
    }
}

// The baseline each figure is reported against (none for the baselines).
std::string BaselineOf(const std::string& name)
{
    if (name.rfind("copy/", 0) == 0) {
        return {};
    }
    return name.rfind("levels/", 0) == 0 ? "copy/display" : "copy/plain";
}

// Prints each figure's time as a ratio to its baseline, as measured last
// before it: the baselines run again before every figure, so that a figure
// and its baseline see the same load on the machine.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) {
                continue;
            }
            const std::string name = run.run_name.function_name;
            const double seconds = run.real_accumulated_time / double(run.iterations);
            const std::string baseline = BaselineOf(name);
            if (baseline.empty()) {
                m_latest[name] = seconds;
                auto& range = m_baselineRange[name];
                range.first = range.first == 0 ? seconds : std::min(range.first, seconds);
                range.second = std::max(range.second, seconds);
                continue;
            }
            const auto base = m_latest.find(baseline);
            m_figures.push_back(
                {name, seconds, base == m_latest.end() ? 0 : seconds / base->second, baseline});
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-36s %10s %14s %14s\n", "benchmark", "ms", "x baseline", "baseline");
        for (const auto& [name, range] : m_baselineRange) {
            std::printf("%-36s %4.3f to %.3f\n", name.c_str(), range.first * 1e3,
                        range.second * 1e3);
        }
        for (const Figure& figure : m_figures) {
            std::printf("%-36s %10.3f %14.3g %14s\n", figure.name.c_str(), figure.seconds * 1e3,
                        figure.ratio, figure.baseline.c_str());
        }
    }

private:
    struct Figure
    {
        std::string name;
        double seconds;
        double ratio; // 0 when its baseline did not run
        std::string baseline;
    };
    std::map<std::string, double> m_latest;
    std::map<std::string, std::pair<double, double>> m_baselineRange; // fastest, slowest
    std::vector<Figure> m_figures;
};

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform: no display needed, QPainter on images only.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const auto registerFigure = [](const std::string& name, auto&& run, auto... args) {
        // Its baseline first, again (see RatioReporter).
        if (BaselineOf(name) == "copy/plain") {
            benchmark::RegisterBenchmark("copy/plain", PlainCopy)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        } else {
            benchmark::RegisterBenchmark("copy/display", DisplayCopy)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
        benchmark::RegisterBenchmark(name.c_str(), run, args...)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    };
    // Every zoom factor the view takes.
    const double zooms[] = {0.01, 0.02, 0.03, 0.05, 0.07, 0.1, 0.15, 0.2, 0.3,
                            0.5,  0.7,  1,    1.5,  2,    3,   5,    7,   10};
    for (const double zoom : zooms) {
        char name[48];
        std::snprintf(name, sizeof name, "paint/zoom-%g", zoom);
        registerFigure(name, Paint, PaintCase{20000, zoom, true, true});
    }
    // The same map from a 32-bit display bitmap, as before it shared the
    // map's rows.
    for (const double zoom : {0.01, 0.1, 0.5, 0.7, 1.0, 2.0, 10.0}) {
        char name[48];
        std::snprintf(name, sizeof name, "paint/rgb32/zoom-%g", zoom);
        registerFigure(name, Paint, PaintCase{20000, zoom, true, false});
    }
    // Zoomed out from the display alone, as without its reductions.
    for (const double zoom : {0.5, 0.1}) {
        char name[48];
        std::snprintf(name, sizeof name, "paint/display-only/zoom-%g", zoom);
        registerFigure(name, Paint, PaintCase{20000, zoom, false, true});
    }
    // Between two levels with the AVX2 gather, where the best form is another.
    if (BestRowGatherForm() != RowGatherForm::kAvx2 &&
        RowGatherFormAvailable(RowGatherForm::kAvx2)) {
        for (const double zoom : {0.15, 0.3, 0.7}) {
            char name[48];
            std::snprintf(name, sizeof name, "paint/avx2/zoom-%g", zoom);
            registerFigure(name, Paint, PaintCase{20000, zoom, true, true, RowGatherForm::kAvx2});
        }
    }
    registerFigure("paint/reduced-display/zoom-1", Paint, PaintCase{10000, 1, true, false});
    registerFigure("levels/rebuild", LevelsRebuild, true);
    registerFigure("levels/update-800x600", LevelsUpdate, true);
    registerFigure("levels/rgb32/rebuild", LevelsRebuild, false);
    registerFigure("levels/rgb32/update-800x600", LevelsUpdate, false);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
