// The document's pipeline on generated topographic maps: opening and saving
// a 100-megapixel map, one capture merged into maps of growing size and into
// one whose display is halved, and a sweep's merges with and without
// autosave, each
// against a baseline measured in the same run (Qt's own PNG writer, one pass
// over the map's bytes).
//
//   bench_document                      the benchmarks, then a table of ratios
//   bench_document --benchmark_filter=sweep   only the sweeps with and without autosave
//   bench_document --write-map=100:F    write a 100 MP map to the BMP file F
//   bench_document --peak=open:F        open F and exit
//   bench_document --peak=merge:F       open F, merge one capture inside it and exit
//   bench_document --peak=grow:F        the same with a capture that widens the map
//   bench_document --peak=save-png:F    open F and save it as PNG (save-bmp, save-jpeg)
// The --peak runs are meant for /usr/bin/time -v.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "document/DocMessages.h"
#include "document/TessalyDoc.h"
#include "raster/MapRaster.h"
#include "tools/mapgen/TopoMap.h"

namespace {

constexpr int kSide100 = 10000;
constexpr int kTileW = 800;
constexpr int kTileH = 600;
constexpr int kMove = 600; // exact hint between the two tile positions

std::map<std::string, double> g_seconds; // per iteration, by benchmark name
double g_lastSeconds = 0;                // per iteration, of the last Timed run
QString g_dir;

// Counts what the document posts; the events are consumed like a real
// receiver would.
class Receiver : public QObject
{
public:
    int shown = 0;        // 0x472 with a map
    int changed = 0;      // 0x474
    int redrawn = 0;      // 0x475
    int failed = 0;       // 0x473 0 or 1, 0x476
    int openFailure = -1; // the last 0x473's 0 (not an image) or 1 (out of memory)

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != DocMessageEvent::eventType()) {
            return QObject::event(event);
        }
        const auto* m = static_cast<DocMessageEvent*>(event);
        if (m->message() == WM_MAP_SHOWN && m->wParam() != 0) {
            ++shown;
        } else if (m->message() == WM_MAP_CHANGED) {
            ++changed;
        } else if (m->message() == WM_MAP_REDRAW) {
            ++redrawn;
        } else if ((m->message() == WM_MAP_OPEN_FAILED && m->wParam() != OPEN_STOPPED) ||
                   m->message() == WM_CAPTURE_NOT_PLACED || m->message() == WM_MERGE_FAILED) {
            ++failed;
            if (m->message() == WM_MAP_OPEN_FAILED) {
                openFailure = static_cast<int>(m->wParam());
            }
        }
        return true;
    }
};

void WaitFor(const int& counter, int above, const int& failures)
{
    const int failedBefore = failures;
    while (counter <= above) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (failures != failedBefore) {
            std::fprintf(stderr, "bench_document: the document reported a failure\n");
            std::exit(1);
        }
    }
}

struct Session
{
    Receiver view;
    Receiver bar;
    Receiver frame;
    CTessalyDoc doc;

    Session()
    {
        doc.SetView(&view);
        doc.SetStatusBar(&bar);
        doc.SetMainFrame(&frame);
        doc.ReplaceDisplayFormat(CreateScreenFormatBitmap());
    }
    ~Session() { doc.OnCloseDocument(); }

    void Open(const QString& path)
    {
        const int before = view.shown;
        doc.OnOpenDocument(path);
        WaitFor(view.shown, before, view.failed);
    }
    void StartWith(RasterPtr capture)
    {
        const int before = view.shown;
        doc.QueueCaptureImage(std::move(capture), 0, 0);
        WaitFor(view.shown, before, view.failed);
    }
    void Merge(RasterPtr capture, int hintX, int hintY = 0)
    {
        const int before = view.changed;
        doc.QueueCaptureImage(std::move(capture), hintX, hintY);
        WaitFor(view.changed, before, view.failed);
    }
};

const QImage& TopoMap()
{
    static const QImage map = [] {
        TopoMapOptions options;
        options.width = kSide100;
        options.height = kSide100;
        options.seed = 7;
        return GenerateTopoMap(options).convertToFormat(QImage::Format_RGB888);
    }();
    return map;
}

// A top-down raster of [x, x + w) x [y, y + h) of the generated map.
RasterPtr Cut(int x, int y, int w, int h)
{
    unsigned char* block = nullptr;
    if (!CreateRaster(w, h, DpiToPelsPerMeter(96), 0, &block)) {
        std::abort();
    }
    const QImage& map = TopoMap();
    const int stride = RasterStride(w);
    for (int r = 0; r < h; ++r) {
        const uchar* s = map.constScanLine(y + r) + 3 * static_cast<std::size_t>(x);
        unsigned char* d = RasterPixels(block) + static_cast<std::size_t>(r) * stride;
        for (int i = 0; i < w; ++i) {
            d[3 * i] = s[3 * i + 2];
            d[3 * i + 1] = s[3 * i + 1];
            d[3 * i + 2] = s[3 * i];
        }
    }
    return RasterPtr(block);
}

QString File(const char* name)
{
    return g_dir + QLatin1Char('/') + QLatin1String(name);
}

// The three map files, written once: BMP and JPEG by the document, PNG by Qt.
void WriteMapFiles()
{
    Session session;
    session.StartWith(Cut(0, 0, kSide100, kSide100));
    if (!session.doc.OnSaveDocument(File("map.bmp")) ||
        !session.doc.OnSaveDocument(File("map.jpg")) || !TopoMap().save(File("map.png"), "png")) {
        std::fprintf(stderr, "bench_document: cannot write the map files\n");
        std::exit(1);
    }
}

template <class Body> void Timed(benchmark::State& state, Body body)
{
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        body();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        total += elapsed.count();
    }
    g_lastSeconds = total / static_cast<double>(state.iterations());
}

void OpenFile(benchmark::State& state, const char* name)
{
    Session session;
    Timed(state, [&] { session.Open(File(name)); });
}

void SaveFile(benchmark::State& state, const char* name)
{
    Session session;
    session.StartWith(Cut(0, 0, kSide100, kSide100));
    Timed(state, [&] {
        if (!session.doc.OnSaveDocument(File(name))) {
            state.SkipWithError("save failed");
        }
    });
}

// Qt's own PNG writer with its defaults, on the document's decoded image.
void QtPngBaseline(benchmark::State& state)
{
    Session session;
    session.StartWith(Cut(0, 0, kSide100, kSide100));
    const QImage* image = session.doc.LockImage();
    const QImage copy = image->copy(); // the image shows the raster's rows
    session.doc.UnlockImage();
    Timed(state, [&] {
        if (!copy.save(File("qt.png"), "png")) {
            state.SkipWithError("save failed");
        }
    });
}

// One read of every byte of a map raster of that side.
void OnePass(benchmark::State& state, int width, int height)
{
    const RasterPtr raster = Cut(0, 0, width, height);
    const std::size_t words = RasterFileSize(raster.get()) / 8;
    std::vector<std::uint64_t> copy(words);
    std::memcpy(copy.data(), raster.get(), words * 8);
    Timed(state, [&] {
        std::uint64_t sum = 0;
        for (std::uint64_t w : copy) {
            sum += w;
        }
        benchmark::DoNotOptimize(sum);
    });
}

// One capture inside the map, alternately at two places 600 pixels apart,
// each with the exact displacement from the previous one: near search,
// fusion, reduced levels, image reload and the display's update.
void MergeOne(benchmark::State& state, int width, int height)
{
    Session session;
    session.StartWith(Cut(0, 0, width, height));
    const int y = height / 2 - kTileH / 2;
    const int left = width / 2 - kMove;
    session.Merge(Cut(left, y, kTileW, kTileH), 0); // places the last position
    bool right = true;
    Timed(state, [&] {
        session.Merge(Cut(right ? left + kMove : left, y, kTileW, kTileH), right ? kMove : -kMove);
        right = !right;
    });
}

// The same merges into a 100 MP map whose display the budget halves (room
// for the halved display and its reductions, not for the full one): the
// display is updated from the x2 level file. Its baseline is the whole
// halved display redrawn from that file (a new screen format).
constexpr std::int64_t kHalvedDisplayBudget = std::int64_t{200} << 20;

void MergeReduced(benchmark::State& state)
{
    Session session;
    session.doc.SetDisplayMemoryBudget(kHalvedDisplayBudget);
    session.StartWith(Cut(0, 0, kSide100, kSide100));
    if (!session.doc.IsReducedDisplay()) {
        state.SkipWithError("the display is not reduced");
    }
    const int y = kSide100 / 2 - kTileH / 2;
    const int left = kSide100 / 2 - kMove;
    session.Merge(Cut(left, y, kTileW, kTileH), 0);
    bool right = true;
    Timed(state, [&] {
        session.Merge(Cut(right ? left + kMove : left, y, kTileW, kTileH), right ? kMove : -kMove);
        right = !right;
    });
}

void RebuildReducedDisplay(benchmark::State& state)
{
    Session session;
    session.doc.SetDisplayMemoryBudget(kHalvedDisplayBudget);
    session.StartWith(Cut(0, 0, kSide100, kSide100));
    if (!session.doc.IsReducedDisplay()) {
        state.SkipWithError("the display is not reduced");
    }
    Timed(state, [&] {
        const int before = session.view.redrawn;
        session.doc.RequestDisplay();
        WaitFor(session.view.redrawn, before, session.view.failed);
    });
}

// One capture that widens a map of 9800 x 10000 pixels by 200 columns on
// its right (overlapping it by 600), with its exact displacement from the
// map's corner: the map and its display grow to 100 MP. A fresh map for each
// iteration; only the merge is timed.
constexpr int kWiden = 200;

void MergeWidening(benchmark::State& state)
{
    const int width = kSide100 - kWiden;
    const int x = width - (kTileW - kWiden);
    const int y = kSide100 / 2;
    double total = 0;
    for (auto _ : state) {
        Session session;
        session.StartWith(Cut(0, 0, width, kSide100));
        RasterPtr capture = Cut(x, y, kTileW, kTileH);
        const auto start = std::chrono::steady_clock::now();
        session.Merge(std::move(capture), x, y);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        total += elapsed.count();
        if (session.doc.GetMapWidth() != kSide100) {
            state.SkipWithError("the map did not widen");
        }
    }
    g_lastSeconds = total / static_cast<double>(state.iterations());
}

// A sweep as automatic moving makes one: kSweepRows rows of kSweepCols
// captures, each kMove pixels right of the last with its exact hint, the
// first of each row kSweepDown pixels below the row before (searched over the
// whole map). With autosave the document is told of each change as the view
// tells it (SyncModifiedFlag), with the autosave interval at 0, so that only
// the throttle on the writes' own cost holds them back; without, it is never
// told. Each iteration times the merges of one sweep on a fresh document.
constexpr int kSweepCols = 5;
constexpr int kSweepRows = 4;
constexpr int kSweepDown = 300;

void Sweep(benchmark::State& state, bool autosave)
{
    std::vector<RasterPtr> tiles;
    double total = 0;
    int writes = 0;
    for (auto _ : state) {
        for (int row = 0; row < kSweepRows; ++row) {
            for (int col = 0; col < kSweepCols; ++col) {
                tiles.push_back(Cut(col * kMove, row * kSweepDown, kTileW, kTileH));
            }
        }
        Session session;
        session.doc.Autosave().SetInterval(std::chrono::milliseconds(0));
        session.StartWith(std::move(tiles.front()));
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 1; i < tiles.size(); ++i) {
            session.Merge(std::move(tiles[i]), i % kSweepCols == 0 ? 0 : kMove);
            if (autosave) {
                session.doc.SyncModifiedFlag();
            }
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        total += elapsed.count();
        writes += session.doc.Autosave().WriteCount();
        tiles.clear();
    }
    g_lastSeconds = total / static_cast<double>(state.iterations());
    state.counters["autosaves"] =
        static_cast<double>(writes) / static_cast<double>(state.iterations());
}

// The display bitmap rebuilt for the map as it is (a new screen format).
void RebuildDisplay(benchmark::State& state)
{
    Session session;
    session.StartWith(Cut(0, 0, kSide100, kSide100));
    Timed(state, [&] {
        const int before = session.view.redrawn;
        session.doc.RequestDisplay();
        WaitFor(session.view.redrawn, before, session.view.failed);
    });
}

// --write-map=<MP>:<path> writes a generated map as a BMP file;
// --peak=open:<path> opens it, --peak=merge:<path> opens it and merges one
// capture cut from its middle, --peak=grow:<path> one that widens it,
// --peak=save-<bmp,png,jpeg>:<path> opens it and saves it in that format.
// Run under /usr/bin/time -v, the --peak runs give the peak memory of each,
// without the generator's own memory.
int WriteMapRun(const char* spec)
{
    const std::string text(spec);
    const auto colon = text.find(':');
    if (colon == std::string::npos) {
        return 2;
    }
    const int megapixels = std::atoi(text.c_str());
    const int side = megapixels == 4 ? 2000 : megapixels == 25 ? 5000 : kSide100;
    Session session;
    session.StartWith(Cut(0, 0, side, side));
    return session.doc.OnSaveDocument(QString::fromStdString(text.substr(colon + 1))) ? 0 : 1;
}

int PeakRun(const char* spec)
{
    const std::string text(spec);
    const auto colon = text.find(':');
    if (colon == std::string::npos) {
        return 2;
    }
    const std::string mode = text.substr(0, colon);
    const bool merge = mode == "merge" || mode == "grow";
    Session session;
    session.Open(QString::fromStdString(text.substr(colon + 1)));
    if (mode.rfind("save-", 0) == 0) {
        const QString format = QString::fromStdString(mode.substr(5));
        const QString target = g_dir + QStringLiteral("/peak.") + format;
        const unsigned char* raster = session.doc.LockRaster();
        const std::size_t bytes = RasterByteSize(RasterWidth(raster), RasterRows(raster));
        session.doc.UnlockRaster();
        if (format != "bmp" && format != "png" && format != "jpeg") {
            return 2;
        }
        if (!session.doc.OnSaveDocument(target)) {
            return 1;
        }
        std::printf("map bytes: %lld\n", static_cast<long long>(bytes));
        return 0;
    }
    const unsigned char* map = session.doc.LockRaster();
    const int width = RasterWidth(map);
    const int rows = RasterRows(map);
    unsigned char* tile = nullptr;
    // grow: the capture ends at the map's right edge and is then shifted
    // left by 200 pixels, so that it widens the map by 200 white columns.
    const int left = mode == "grow" ? width - kTileW : width / 2;
    const bool cut = CropCopy(map, left, rows / 2, left + kTileW, rows / 2 + kTileH, &tile);
    session.doc.UnlockRaster();
    if (!cut) {
        return 1;
    }
    RasterPtr capture(tile);
    if (mode == "grow") {
        const int stride = RasterStride(kTileW);
        for (int r = 0; r < kTileH; ++r) {
            unsigned char* row = RasterPixels(capture.get()) + static_cast<std::size_t>(r) * stride;
            std::memmove(row, row + 3 * 200, 3 * (kTileW - 200));
            std::memset(row + 3 * (kTileW - 200), 255, 3 * 200);
        }
    }
    if (merge) {
        session.Merge(std::move(capture), 0);
    }
    std::printf("map bytes: %lld\n", static_cast<long long>(RasterByteSize(width, rows)));
    return 0;
}

// Opens a file the document must refuse and prints how long the refusal took
// and which message it posted. 0 when refused, 1 when the file opened.
int RefuseRun(const char* path)
{
    Session session;
    const auto start = std::chrono::steady_clock::now();
    session.doc.OnOpenDocument(QString::fromLocal8Bit(path));
    while (session.view.failed == 0 && session.view.shown == 0) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (session.view.shown != 0) {
        std::printf("opened in %.3f s\n", elapsed.count());
        return 1;
    }
    std::printf("refused in %.3f s with 0x473 %d (%s)\n", elapsed.count(), session.view.openFailure,
                session.view.openFailure == 1 ? "out of memory" : "not an image");
    return 0;
}

void PrintRatios()
{
    auto ratio = [](const std::string& a, const std::string& b) {
        const auto x = g_seconds.find(a);
        const auto y = g_seconds.find(b);
        return x == g_seconds.end() || y == g_seconds.end() || y->second == 0
                   ? -1.0
                   : x->second / y->second;
    };
    std::printf("\nRatios to the baselines of this run\n");
    const char* files[] = {"bmp", "png", "jpeg"};
    for (const char* f : files) {
        std::printf("  open %-4s 100 MP : %7.2f x Qt PNG save\n", f,
                    ratio(std::string("open/") + f + "/100MP", "baseline/qt-png-save/100MP"));
    }
    for (const char* f : files) {
        std::printf("  save %-4s 100 MP : %7.2f x Qt PNG save\n", f,
                    ratio(std::string("save/") + f + "/100MP", "baseline/qt-png-save/100MP"));
    }
    std::printf("  sweep of %d captures  : %7.3f x the same sweep without autosave\n",
                kSweepCols * kSweepRows, ratio("sweep/autosave", "sweep/without-autosave"));
    std::printf("  display rebuild 100 MP: %7.1f x one pass over the map\n",
                ratio("display/100MP", "baseline/pass/100MP"));
    for (const char* size : {"4MP", "25MP", "100MP"}) {
        const std::string merge = std::string("merge/") + size;
        const auto it = g_seconds.find(merge);
        std::printf("  merge one capture, %-5s: %8.1f ms, %7.1f x one pass over the map\n", size,
                    it == g_seconds.end() ? -1.0 : it->second * 1000,
                    ratio(merge, std::string("baseline/pass/") + size));
    }
    const auto reduced = g_seconds.find("merge-reduced/100MP");
    std::printf("  merge, halved display : %8.1f ms, %7.1f x one pass over the map,"
                " %5.2f x the halved display redrawn whole\n",
                reduced == g_seconds.end() ? -1.0 : reduced->second * 1000,
                ratio("merge-reduced/100MP", "baseline/pass/100MP"),
                ratio("merge-reduced/100MP", "display-reduced/100MP"));
    const auto widening = g_seconds.find("merge-widening/100MP");
    std::printf("  widening merge, 100MP: %8.1f ms, %7.1f x one pass over the map\n",
                widening == g_seconds.end() ? -1.0 : widening->second * 1000,
                ratio("merge-widening/100MP", "baseline/pass/100MP"));
}

} // namespace

int main(int argc, char** argv)
{
    // Private settings, runtime (level files) and temporary directories, and
    // no display needed.
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/tessaly-bench-XXXXXX"));
    if (!root.isValid()) {
        return 1;
    }
    g_dir = root.path();
    QDir(g_dir).mkpath("runtime");
    QDir(g_dir).mkpath("config");
    QFile::setPermissions(g_dir + "/runtime",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", (g_dir + "/runtime").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (g_dir + "/config").toLocal8Bit());
    qputenv("XDG_STATE_HOME", (g_dir + "/state").toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);

    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--peak=", 7) == 0) {
            return PeakRun(argv[i] + 7);
        }
        if (std::strncmp(argv[i], "--refuse=", 9) == 0) {
            return RefuseRun(argv[i] + 9);
        }
        if (std::strncmp(argv[i], "--write-map=", 12) == 0) {
            return WriteMapRun(argv[i] + 12);
        }
    }

    WriteMapFiles();
    auto add = [](const std::string& name, auto function) {
        benchmark::RegisterBenchmark(name.c_str(),
                                     [name, function](benchmark::State& state) {
                                         function(state);
                                         g_seconds[name] = g_lastSeconds;
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
    };
    add("sweep/without-autosave", [](benchmark::State& s) { Sweep(s, false); });
    add("sweep/autosave", [](benchmark::State& s) { Sweep(s, true); });
    add("baseline/qt-png-save/100MP", QtPngBaseline);
    add("open/bmp/100MP", [](benchmark::State& s) { OpenFile(s, "map.bmp"); });
    add("open/png/100MP", [](benchmark::State& s) { OpenFile(s, "map.png"); });
    add("open/jpeg/100MP", [](benchmark::State& s) { OpenFile(s, "map.jpg"); });
    add("save/bmp/100MP", [](benchmark::State& s) { SaveFile(s, "out.bmp"); });
    add("save/png/100MP", [](benchmark::State& s) { SaveFile(s, "out.png"); });
    add("save/jpeg/100MP", [](benchmark::State& s) { SaveFile(s, "out.jpg"); });
    add("display/100MP", RebuildDisplay);
    const std::pair<const char*, int> sizes[] = {{"4MP", 2000}, {"25MP", 5000}, {"100MP", 10000}};
    for (const auto& [name, side] : sizes) {
        const int s = side;
        add(std::string("baseline/pass/") + name,
            [s](benchmark::State& state) { OnePass(state, s, s); });
        add(std::string("merge/") + name, [s](benchmark::State& state) { MergeOne(state, s, s); });
    }
    add("merge-widening/100MP", MergeWidening);
    add("display-reduced/100MP", RebuildReducedDisplay);
    add("merge-reduced/100MP", MergeReduced);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintRatios();
    return 0;
}
