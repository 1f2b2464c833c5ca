// Benchmarks of printing a map to PDF through the print helper, each reported
// as a ratio to the same run's baseline: Qt's PDF engine given the whole map
// as one image on one page (the cost of getting the pixels into a PDF once).
// The settings and temporary files go to a private directory.

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include "document/TessalyDoc.h"
#include "print/PrintCommands.h"
#include "print/PrintLayout.h"
#include "print/PrintSettings.h"

namespace {

struct MapCase
{
    std::string name;
    int width;
    int height;
};

QString g_strOutputDir;
std::map<std::string, std::unique_ptr<CTessalyDoc>> g_docs;

// Blocks of 8 x 8 pixels of hashed colours with a fine grain: neither flat
// (which compresses to nothing) nor pure noise.
QImage GeneratedMap(int width, int height)
{
    QImage map(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar* row = map.scanLine(y);
        for (int x = 0; x < width; ++x) {
            unsigned h = static_cast<unsigned>((x / 8) * 73856093u ^ (y / 8) * 19349663u);
            h ^= h >> 13;
            h *= 0x5bd1e995u;
            const unsigned grain = static_cast<unsigned>((x * 7 + y * 13) & 7);
            row[3 * x] = static_cast<uchar>((h & 0xc0) + grain);
            row[3 * x + 1] = static_cast<uchar>(((h >> 8) & 0xc0) + grain);
            row[3 * x + 2] = static_cast<uchar>(((h >> 16) & 0xc0) + grain);
        }
    }
    map.setDotsPerMeterX(3780);
    map.setDotsPerMeterY(3780);
    return map;
}

CTessalyDoc& DocumentFor(const MapCase& c)
{
    std::unique_ptr<CTessalyDoc>& doc = g_docs[c.name];
    if (doc == nullptr) {
        const QString path =
            g_strOutputDir + QStringLiteral("/map-%1x%2.bmp").arg(c.width).arg(c.height);
        GeneratedMap(c.width, c.height).save(path, "BMP");
        doc = std::make_unique<CTessalyDoc>();
        doc->ReplaceDisplayFormat(CreateScreenFormatBitmap());
        doc->OnOpenDocument(path);
        doc->SetPathName(path);
        doc->UpdateTitle();
        if (!QTest::qWaitFor([&]() { return doc->IsMapShown() && !doc->IsWorkerBusy(); }, 600000)) {
            std::fprintf(stderr, "bench_print: the map did not open\n");
            std::exit(1);
        }
    }
    return *doc;
}

void UsePdf(QPrinter& printer, const QString& name)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(g_strOutputDir + QLatin1Char('/') + name);
    printer.setResolution(600);
    printer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
}

void OneImagePdf(benchmark::State& state, const MapCase& c)
{
    CTessalyDoc& doc = DocumentFor(c);
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        UsePdf(printer, QStringLiteral("baseline.pdf"));
        QPainter painter(&printer);
        painter.setRenderHint(QPainter::LosslessImageRendering, true);
        const QImage* image = doc.LockImage();
        painter.drawImage(QRectF(0, 0, printer.width(), printer.height()), *image);
        doc.UnlockImage();
        painter.end();
    }
}

void PrintInMode(benchmark::State& state, const MapCase& c, int mode)
{
    CTessalyDoc& doc = DocumentFor(c);
    SetPrintScaleMode(mode);
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        UsePdf(printer, QStringLiteral("print.pdf"));
        if (!PrintMap(doc, printer, nullptr)) {
            state.SkipWithError("printing failed");
            break;
        }
    }
    SetPrintScaleMode(PrintAtMapScale);
}

// Prints each benchmark's time per iteration as a ratio to its baseline once
// every run is in.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void Expect(const std::string& name, const std::string& baseline) { m_base[name] = baseline; }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
                std::string name = run.benchmark_name();
                const std::string suffix = "/real_time";
                if (name.size() > suffix.size() &&
                    name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
                    name.resize(name.size() - suffix.size());
                }
                m_seconds[name] = run.real_accumulated_time / static_cast<double>(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nRatios to the one-image PDF of the same map:\n");
        for (const auto& [name, base] : m_base) {
            const auto a = m_seconds.find(name);
            const auto b = m_seconds.find(base);
            if (a != m_seconds.end() && b != m_seconds.end() && name != base && b->second > 0) {
                std::printf("  %-32s %6.2f\n", name.c_str(), a->second / b->second);
            }
        }
    }

private:
    std::map<std::string, std::string> m_base;
    std::map<std::string, double> m_seconds;
};

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir sandbox;
    if (!sandbox.isValid()) {
        return 1;
    }
    g_strOutputDir = sandbox.path();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(sandbox.path() + QStringLiteral("/config")));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);

    // At 96 DPI, 1:25000 and A4 600 DPI: 3000 x 2000 is 4 x 2 pages, 6000 x 4000 is 8 x 4.
    const MapCase maps[] = {{"6MP", 3000, 2000}, {"24MP", 6000, 4000}};
    RatioReporter reporter;
    for (const MapCase& c : maps) {
        const std::string base = "one-image-pdf/" + c.name;
        benchmark::RegisterBenchmark(base.c_str(), OneImagePdf, c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        const std::string scale = "print/map-scale/" + c.name;
        benchmark::RegisterBenchmark(scale.c_str(), PrintInMode, c, PrintAtMapScale)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        reporter.Expect(scale, base);
        const std::string fit = "print/fit-page/" + c.name;
        benchmark::RegisterBenchmark(fit.c_str(), PrintInMode, c, PrintFitToPage)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        reporter.Expect(fit, base);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (auto& [name, doc] : g_docs) {
        doc->OnCloseDocument();
    }
    g_docs.clear();
    return 0;
}
