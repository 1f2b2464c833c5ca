// bench_platform: one window grab of Tessaly (CaptureWindow: five renderings or
// more, each converted to 24-bit rows and scanned for black pixels) against one
// plain XGetImage of the same 1920 x 1080 window, on an X server of its own:
//   tests/support/test-env --x11 -- build/release/bench/platform/bench_platform
// It starts tools/tessaly-testwindow over the whole screen and grabs it.

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "capture/CaptureEx.h"
#include "platform/X11WindowSystem.h"
#include "raster/MapRaster.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

X11WindowSystem* gWindows = nullptr;
WindowHandle gWindow = 0;

void CaptureWindowGrab(benchmark::State& state, bool makeImage)
{
    CaptureEx grabber(*gWindows);
    for (auto _ : state) {
        unsigned char* raw = nullptr;
        if (!grabber.CaptureWindow(gWindow, &raw, makeImage)) {
            state.SkipWithError("the grab failed");
            break;
        }
        RasterPtr image(raw);
        benchmark::DoNotOptimize(grabber.Pixels().data());
    }
}

void RenderOnce(benchmark::State& state, X11WindowSystem& windows)
{
    ScreenPixels pixels;
    for (auto _ : state) {
        if (!windows.RenderWindow(gWindow, kWidth, kHeight, pixels)) {
            state.SkipWithError("the rendering failed");
            break;
        }
        benchmark::DoNotOptimize(pixels.pixels.data());
    }
}

// The baseline: the bare library call, on a connection of its own.
void PlainGetImage(benchmark::State& state)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        XImage* image =
            XGetImage(display, Window(gWindow), 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
        if (!image) {
            state.SkipWithError("XGetImage failed");
            break;
        }
        benchmark::DoNotOptimize(image->data);
        XDestroyImage(image);
    }
    XCloseDisplay(display);
}

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
                m_seconds[run.run_name.function_name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
                m_order.push_back(run.run_name.function_name);
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto baseline = m_seconds.find("xgetimage");
        if (baseline == m_seconds.end() || baseline->second <= 0) {
            return;
        }
        std::printf("\n%-28s %10s %14s\n", "benchmark", "ms", "x XGetImage");
        for (const std::string& name : m_order) {
            const double seconds = m_seconds[name];
            std::printf("%-28s %10.2f %14.2f\n", name.c_str(), seconds * 1e3,
                        seconds / baseline->second);
        }
    }

private:
    std::map<std::string, double> m_seconds;
    std::vector<std::string> m_order;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv);

    // Opened first, as the program does, so the window is kept from its creation.
    std::unique_ptr<X11WindowSystem> windows = X11WindowSystem::Open();
    std::unique_ptr<X11WindowSystem> plain = X11WindowSystem::Open(nullptr, X11Options{false});
    if (!windows || !plain) {
        std::fprintf(stderr, "bench_platform: no X server (run it under tests/support/test-env "
                             "--x11)\n");
        return 1;
    }
    const QRect screen = windows->ScreenRect();
    if (screen.width() < kWidth || screen.height() < kHeight) {
        std::fprintf(stderr, "bench_platform: the screen must be at least %dx%d\n", kWidth,
                     kHeight);
        return 1;
    }

    QProcess testWindow;
    testWindow.start(QStringLiteral(TESSALY_TEST_WINDOW),
                     {"--title", "bench", "--pattern", "1", "--geometry",
                      QStringLiteral("%1x%2+0+0").arg(kWidth).arg(kHeight)});
    QByteArray announced;
    while (!announced.contains('\n') && testWindow.waitForReadyRead(20000)) {
        announced += testWindow.readAllStandardOutput();
    }
    bool ok = false;
    gWindow = announced.trimmed().split(' ').value(1).toULongLong(&ok, 0);
    if (!announced.startsWith("ready") || !ok) {
        std::fprintf(stderr, "bench_platform: the test window did not start\n");
        return 1;
    }
    gWindows = windows.get();

    RatioReporter reporter;
    const auto add = [](const char* name, auto function) {
        benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond);
    };
    add("xgetimage", PlainGetImage);
    add("render/shm", [&](benchmark::State& state) { RenderOnce(state, *windows); });
    add("render/getimage", [&](benchmark::State& state) { RenderOnce(state, *plain); });
    add("capturewindow", [](benchmark::State& state) { CaptureWindowGrab(state, false); });
    add("capturewindow+image", [](benchmark::State& state) { CaptureWindowGrab(state, true); });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    testWindow.terminate();
    testWindow.waitForFinished(20000);
    return 0;
}
