// bench_capture_paths: the time from the Capture command to the capture in the
// document, on the two paths of a Wayland desktop: an X window (feh, on the X
// server) grabbed through X Composite, and a native Wayland window (imv, on the
// headless sway desktop) read from the desktop portal's PipeWire stream; both
// show the same generated map over a 1920 x 1080 screen. Each iteration is
// what the command does: the grab of the target (CaptureEx::CaptureWindow),
// the capture area cut out and queued (CTessalyDoc::QueueCapture), until the
// document posts the new map (0x472) to its view. Run it as (one line)
//   tests/support/test-env --wm --sway
//     --preload build/release/tests/support/libtessaly_portal_shm_format.so
//     -- build/release/bench/capture/bench_capture_paths
// It prints the Wayland path's time against the X11 path's.

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>

#include "capture/CaptureEx.h"
#include "document/DocMessages.h"
#include "document/TessalyDoc.h"
#include "platform/PerTargetWindowSystem.h"
#include "platform/X11WindowSystem.h"

namespace {

// The capture area, in the target's coordinates.
const DocRect kArea{300, 250, 1100, 850};

WindowSystem* g_windows = nullptr;
std::map<std::string, double> g_seconds;

// Counts the maps the document shows.
class MapShown : public QObject
{
public:
    int count = 0;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != DocMessageEvent::eventType()) {
            return QObject::event(event);
        }
        const auto* message = static_cast<DocMessageEvent*>(event);
        if (message->message() == WM_MAP_SHOWN && message->wParam() != 0) {
            ++count;
        }
        return true;
    }
};

// With afterMove, the pointer is moved over the target before each
// iteration, as the drags of automatic moving leave it: the portal path then
// also waits for the frame that shows it parked away.
void CaptureToDocument(benchmark::State& state, WindowHandle target, bool afterMove)
{
    g_windows->SetForegroundWindow(target);
    int step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (afterMove) {
            g_windows->SendMouseInput(
                MouseInput{MouseAction::MoveAbsolute, 900 + 10 * (++step % 2), 500});
            g_windows->WaitForInput(0);
        }
        MapShown view;
        MapShown bar;
        MapShown frame;
        auto doc = std::make_unique<CTessalyDoc>();
        doc->SetView(&view);
        doc->SetStatusBar(&bar);
        doc->SetMainFrame(&frame);
        doc->ReplaceDisplayFormat(CreateScreenFormatBitmap());
        doc->SetCaptureTarget(target, kArea);
        state.ResumeTiming();

        CaptureEx grabber(*g_windows);
        unsigned char* raw = nullptr;
        if (!grabber.CaptureWindow(target, &raw, true) || !doc->QueueCapture(RasterPtr(raw))) {
            state.SkipWithError("the capture failed");
            break;
        }
        QElapsedTimer deadline;
        deadline.start();
        while (view.count == 0 && deadline.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        }
        if (view.count == 0) {
            state.SkipWithError("the document did not show the capture");
            break;
        }

        state.PauseTiming();
        doc->OnCloseDocument();
        doc.reset();
        state.ResumeTiming();
    }
}

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
                g_seconds[run.run_name.function_name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const char* kind : {"", "-after-move"}) {
            const auto x11 = g_seconds.find(std::string("capture-to-document/x11") + kind);
            const auto wayland =
                g_seconds.find(std::string("capture-to-document/wayland-portal") + kind);
            if (x11 != g_seconds.end() && wayland != g_seconds.end() && x11->second > 0) {
                std::printf("Wayland portal path / X11 path%s: %.2f (%.1f ms / %.1f ms)\n", kind,
                            wayland->second / x11->second, wayland->second * 1e3,
                            x11->second * 1e3);
            }
        }
    }
};

std::optional<WindowHandle> WaitForWindow(WindowSystem& windows, const QString& titleStart)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000) {
        for (const WindowInfo& window : windows.ListWindows()) {
            if (window.title.startsWith(titleStart) && window.visible) {
                return window.handle;
            }
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    QGuiApplication app(argc, argv);

    std::unique_ptr<X11WindowSystem> x11 = X11WindowSystem::Open();
    std::unique_ptr<WaylandWindowSystem> wayland = WaylandWindowSystem::Open();
    if (!x11 || !wayland) {
        std::fprintf(stderr, "bench_capture_paths: it needs an X server and a Wayland desktop "
                             "with the screen-cast portal (tests/support/test-env --wm --sway)\n");
        return 1;
    }
    PerTargetWindowSystem windows(std::move(x11), std::move(wayland));
    g_windows = &windows;

    const QString map = QDir::temp().filePath(QStringLiteral("carte.png"));
    if (QProcess::execute(QStringLiteral(TESSALY_MAPGEN),
                          {QStringLiteral("--width"), QStringLiteral("3000"),
                           QStringLiteral("--height"), QStringLiteral("2200"),
                           QStringLiteral("--seed"), QStringLiteral("7"), map}) != 0) {
        std::fprintf(stderr, "bench_capture_paths: the map generator failed\n");
        return 1;
    }
    QProcess feh;
    feh.start(QStringLiteral("feh"),
              {QStringLiteral("--geometry"), QStringLiteral("1920x1080+0+0"), map});
    QProcess imv;
    imv.start(QStringLiteral("imv-wayland"), {QStringLiteral("-s"), QStringLiteral("none"), map});
    const std::optional<WindowHandle> fehWindow = WaitForWindow(windows, QStringLiteral("feh"));
    if (!fehWindow) {
        std::fprintf(stderr, "bench_capture_paths: feh did not start\n");
        return 1;
    }

    RatioReporter reporter;
    for (const bool afterMove : {false, true}) {
        const std::string kind = afterMove ? "-after-move" : "";
        const WindowHandle x11Target = *fehWindow;
        benchmark::RegisterBenchmark(
            ("capture-to-document/x11" + kind).c_str(),
            [=](benchmark::State& state) { CaptureToDocument(state, x11Target, afterMove); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("capture-to-document/wayland-portal" + kind).c_str(),
                                     [=](benchmark::State& state) {
                                         CaptureToDocument(
                                             state, WaylandWindowSystem::kSharedTarget, afterMove);
                                     })
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    feh.terminate();
    imv.terminate();
    feh.waitForFinished(20000);
    imv.waitForFinished(20000);
    return 0;
}
