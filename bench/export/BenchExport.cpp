// The map's exports on two generated 100-megapixel maps (the shaded
// topographic one and the web-like one of flat fills and thin lines): PNG by
// Tessaly's writer and by Qt's own with its defaults (the baseline), JPEG at
// the map's quality, each through a QSaveFile as the program writes them.
// The summary gives Qt's time over Tessaly's, the PNG sizes against Qt's,
// and the JPEG export's megapixels a second. Tessaly's PNG files are read
// back by Qt and compared with the map, pixel for pixel.
//
//   bench_export                 the benchmarks, then the summary
//   bench_export --side=4000     smaller maps (the default side is 10000)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "document/MapFileSave.h"
#include "tools/mapgen/RealMap.h"
#include "tools/mapgen/TopoMap.h"

namespace {

int g_side = 10000;
QString g_dir;
std::map<std::string, double> g_seconds; // per iteration, by benchmark name
std::map<std::string, qint64> g_bytes;   // file size, by benchmark name
double g_lastSeconds = 0;
qint64 g_lastBytes = 0;

QImage WithResolution(QImage image)
{
    image.setDotsPerMeterX(11811); // 300 dpi
    image.setDotsPerMeterY(11811);
    return image;
}

const QImage& Map(const std::string& name)
{
    static std::map<std::string, QImage> maps;
    auto it = maps.find(name);
    if (it == maps.end()) {
        QImage image;
        if (name == "topo") {
            TopoMapOptions options;
            options.width = options.height = g_side;
            image = GenerateTopoMap(options).convertToFormat(QImage::Format_BGR888);
        } else {
            RealMapOptions options;
            options.width = options.height = g_side;
            const RgbPicture picture = GenerateRealMap(options);
            image = QImage(picture.rgb.data(), picture.width, picture.height, picture.width * 3,
                           QImage::Format_RGB888)
                        .convertToFormat(QImage::Format_BGR888);
        }
        it = maps.emplace(name, WithResolution(std::move(image))).first;
    }
    return it->second;
}

QString File(const std::string& name)
{
    return g_dir + QLatin1Char('/') + QString::fromStdString(name);
}

template <class Save> void Timed(benchmark::State& state, const QString& path, Save save)
{
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!save(path)) {
            state.SkipWithError("save failed");
            return;
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        total += elapsed.count();
    }
    g_lastSeconds = total / static_cast<double>(state.iterations());
    g_lastBytes = QFileInfo(path).size();
    state.counters["MB"] = static_cast<double>(g_lastBytes) / 1e6;
}

void QtPng(benchmark::State& state, const std::string& map)
{
    const QImage& image = Map(map);
    Timed(state, File("qt-" + map + ".png"), [&](const QString& path) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            return false;
        }
        QImageWriter writer(&file, "png");
        return writer.write(image) && file.commit();
    });
}

void Export(benchmark::State& state, const std::string& map, MapFileFormat format)
{
    const QImage& image = Map(map);
    const char* suffix = format == MapFileFormat::Png ? ".png" : ".jpg";
    Timed(state, File(map + suffix), [&](const QString& path) {
        return SaveMapImage(path, image, format) == MapSaveResult::Saved;
    });
}

// Tessaly's PNG of map decoded by Qt equals the map.
bool SamePixels(const std::string& map)
{
    const QImage read = QImage(File(map + ".png")).convertToFormat(QImage::Format_BGR888);
    return read == Map(map).convertToFormat(QImage::Format_BGR888);
}

void PrintSummary()
{
    const double megapixels = static_cast<double>(g_side) * g_side / 1e6;
    std::printf("\nTessaly's exports against Qt's PNG writer, %d x %d maps\n", g_side, g_side);
    for (const char* map : {"topo", "web"}) {
        const std::string qt = std::string("baseline/qt-png/") + map;
        const std::string ours = std::string("png/") + map;
        if (g_seconds.count(qt) == 0 || g_seconds.count(ours) == 0) {
            continue;
        }
        std::printf("  PNG %-4s: Qt %.2f s / Tessaly %.3f s = %6.1f, size %.3f x Qt's (%.1f MB), "
                    "pixels %s\n",
                    map, g_seconds[qt], g_seconds[ours], g_seconds[qt] / g_seconds[ours],
                    static_cast<double>(g_bytes[ours]) / static_cast<double>(g_bytes[qt]),
                    static_cast<double>(g_bytes[ours]) / 1e6,
                    SamePixels(map) ? "identical" : "DIFFERENT");
    }
    for (const char* map : {"topo", "web"}) {
        const std::string jpeg = std::string("jpeg/") + map;
        if (g_seconds.count(jpeg) != 0) {
            std::printf("  JPEG %-4s: %.3f s, %.0f Mpx/s\n", map, g_seconds[jpeg],
                        megapixels / g_seconds[jpeg]);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--side=", 7) == 0) {
            g_side = std::atoi(argv[i] + 7);
        }
    }
    if (g_side <= 0) {
        std::fprintf(stderr, "bench_export: --side must be positive\n");
        return 2;
    }
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/tessaly-bench-XXXXXX"));
    if (!root.isValid()) {
        return 1;
    }
    g_dir = root.path();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    QImageReader::setAllocationLimit(4096);

    auto add = [](const std::string& name, auto function) {
        benchmark::RegisterBenchmark(name.c_str(),
                                     [name, function](benchmark::State& state) {
                                         function(state);
                                         g_seconds[name] = g_lastSeconds;
                                         g_bytes[name] = g_lastBytes;
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
    };
    for (const std::string map : {"topo", "web"}) {
        add("baseline/qt-png/" + map, [map](benchmark::State& s) { QtPng(s, map); });
        add("png/" + map, [map](benchmark::State& s) { Export(s, map, MapFileFormat::Png); });
        add("jpeg/" + map, [map](benchmark::State& s) { Export(s, map, MapFileFormat::Jpeg); });
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    return 0;
}
