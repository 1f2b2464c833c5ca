// The paint of one 1920 x 1080 viewport of a 20000 x 20000 map, as the view
// does it (MapPainter over the display bitmap, in the screen's 32-bit
// format), at several zoom factors, against a plain row-by-row copy of as
// many pixels out of the same map.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "view/MapPainter.h"

namespace {

constexpr int kViewWidth = 1920;
constexpr int kViewHeight = 1080;

// The display bitmaps, made once: the full-size one and the one reduced by 2
// that a machine short of memory gets.
const QImage& Display(int side)
{
    static std::map<int, QImage> displays;
    QImage& display = displays[side];
    if (display.isNull()) {
        display = QImage(side, side, QImage::Format_RGB32);
        for (int y = 0; y < side; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(display.scanLine(y));
            for (int x = 0; x < side; ++x) {
                row[x] = 0xff000000u | std::uint32_t((x * 7) & 0xff) << 16 |
                         std::uint32_t((y * 13) & 0xff) << 8 | std::uint32_t((x ^ y) & 0xff);
            }
        }
    }
    return display;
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
};

// One paint of the whole viewport, the map scrolled to its middle.
void Paint(benchmark::State& state, PaintCase c)
{
    const QImage& display = Display(c.displaySide);
    QImage& target = Target();
    const int zoomedSide = int(c.zoom * 20000 + 0.5);
    const QSize zoomed(zoomedSide, zoomedSide);
    const QPoint origin(-(zoomedSide - kViewWidth) / 2, -(zoomedSide - kViewHeight) / 2);
    MapPainter painter;
    QPainter device(&target);
    for (auto _ : state) {
        painter.Paint(device, display, origin, zoomed, target.rect());
        benchmark::DoNotOptimize(target.constBits());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kViewWidth * kViewHeight * 4);
}

// Prints each paint's time as a ratio to the plain copy.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
                const std::string name = run.run_name.function_name;
                if (m_seconds.find(name) == m_seconds.end()) {
                    m_order.push_back(name);
                }
                m_seconds[name] = run.real_accumulated_time / double(run.iterations);
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto base = m_seconds.find("copy/plain");
        if (base == m_seconds.end()) {
            return;
        }
        std::printf("\n%-36s %10s %14s\n", "benchmark", "ms", "x plain copy");
        for (const std::string& name : m_order) {
            std::printf("%-36s %10.3f %14.2f\n", name.c_str(), m_seconds[name] * 1e3,
                        m_seconds[name] / base->second);
        }
    }

private:
    std::vector<std::string> m_order;
    std::map<std::string, double> m_seconds;
};

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform: no display needed, QPainter on images only.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    benchmark::RegisterBenchmark("copy/plain", PlainCopy)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    const struct
    {
        const char* name;
        PaintCase c;
    } cases[] = {
        {"paint/zoom-1", {20000, 1}},     {"paint/zoom-10", {20000, 10}},
        {"paint/zoom-1.5", {20000, 1.5}}, {"paint/zoom-0.5", {20000, 0.5}},
        {"paint/zoom-0.1", {20000, 0.1}}, {"paint/reduced-display/zoom-1", {10000, 1}},
    };
    for (const auto& entry : cases) {
        benchmark::RegisterBenchmark(entry.name, Paint, entry.c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
