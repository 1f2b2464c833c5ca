// The assembly mode on screenshots: feh shows a generated web-like map under
// a window manager, with a small palette window always above it; the screen
// is shot with ImageMagick's import at random pans of the map, the files are
// shuffled, and "tessaly --assemble", run without a display, must rebuild the
// region of the source the pans covered from them, its crop cutting away the
// desktop and feh's frame and its mask the palette.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>

#include "X11Driver.h"
#include "tests/support/Programs.h"
#include "tests/support/Sandbox.h"

namespace {

// feh's window, smaller than the map so that it can be panned every way.
const QString kViewerGeometry = QStringLiteral("1000x800+100+100");
const QSize kMapSize(3000, 2400);
// Pans on a 3 x 3 grid around the start, this far apart, each moved by up to
// kJitter more in both directions.
const QSize kStep(450, 350);
constexpr int kJitter = 40;
constexpr unsigned kPanSeed = 20261224;
// The palette over feh's client area, from its top-right corner.
const QSize kPaletteSize(160, 60);
const QPoint kPaletteFromTopRight(-200, 20);

ProgramRun Assemble(const QStringList& args)
{
    return RunWithoutDisplay(QStringLiteral(TESSALY_BINARY),
                             QStringList{QStringLiteral("--assemble")} + args, 600000);
}

// The window's client area on the screen, as the X server places it (inside
// the window manager's frame).
QRect ClientArea(const QString& window)
{
    const QString info = RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    auto field = [&info](const char* name) {
        const qsizetype at = info.indexOf(QLatin1String(name));
        return at < 0 ? -1
                      : info.mid(at + qsizetype(std::strlen(name)))
                            .section(QLatin1Char('\n'), 0, 0)
                            .trimmed()
                            .toInt();
    };
    return QRect(field("Absolute upper-left X:"), field("Absolute upper-left Y:"), field("Width:"),
                 field("Height:"));
}

struct Comparison
{
    int status = -1;    // 0 when every pixel but white canvas equals the source
    QPoint origin;      // where the map lies in the source
    qint64 canvas = -1; // white map pixels over source pixels that are not white
};

// tessaly-mapcompare's verdict on map against source, white canvas aside.
Comparison CompareWithSource(const QString& source, const QString& map)
{
    QByteArray output;
    Comparison comparison;
    comparison.status = RunProgram(QStringLiteral(TESSALY_MAPCOMPARE),
                                   {QStringLiteral("--canvas-aside"), source, map}, &output);
    const QString line = QString::fromUtf8(output);
    std::printf("%s", qPrintable(line));
    static const QRegularExpression form(
        QStringLiteral("source region \\((\\d+), (\\d+)\\).* (\\d+) more white canvas"));
    const QRegularExpressionMatch match = form.match(line);
    if (match.hasMatch()) {
        comparison.origin = QPoint(match.captured(1).toInt(), match.captured(2).toInt());
        comparison.canvas = match.captured(3).toLongLong();
    }
    return comparison;
}

class AssembleScreenshotsE2E : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_source = SandboxPath(QStringLiteral("carte-web.png"));
        ASSERT_EQ(RunProgram(QStringLiteral(TESSALY_MAPGEN),
                             {QStringLiteral("--kind"), QStringLiteral("real"),
                              QStringLiteral("--width"), QString::number(kMapSize.width()),
                              QStringLiteral("--height"), QString::number(kMapSize.height()),
                              QStringLiteral("--seed"), QStringLiteral("31"), s_source},
                             nullptr, 120000),
                  0);
        Start(QStringLiteral("feh"), {QStringLiteral("--geometry"), kViewerGeometry, s_source});
        const QString viewer = WaitForWindow(QStringLiteral("^feh "));
        ASSERT_FALSE(viewer.isEmpty());
        s_client = ClientArea(viewer);
        ASSERT_EQ(s_client.size(), QSize(1000, 800));
        const QPoint palette = QPoint(s_client.right() + 1, s_client.top()) + kPaletteFromTopRight;
        Start(QStringLiteral(TESSALY_TESTWINDOW),
              {QStringLiteral("--overlay"), QStringLiteral("--title"), QStringLiteral("Palette"),
               QStringLiteral("--pattern"), QStringLiteral("2"), QStringLiteral("--geometry"),
               QStringLiteral("%1x%2+%3+%4")
                   .arg(kPaletteSize.width())
                   .arg(kPaletteSize.height())
                   .arg(palette.x())
                   .arg(palette.y())});
        ASSERT_FALSE(WaitForWindow(QStringLiteral("^Palette$")).isEmpty());
        s_palette = QRect(palette - s_client.topLeft(), kPaletteSize);
        ASSERT_NO_FATAL_FAILURE(ShootPans());
    }

    static void TearDownTestSuite()
    {
        for (auto& process : s_processes) {
            process->kill();
            process->waitForFinished();
        }
        s_processes.clear();
    }

    static void Start(const QString& program, const QStringList& args)
    {
        s_processes.push_back(std::make_unique<QProcess>());
        s_processes.back()->setProcessChannelMode(QProcess::ForwardedChannels);
        s_processes.back()->start(program, args);
    }

    // Pans feh over the grid (a snake through its rows) and shoots the screen
    // at each pan into a file numbered in a shuffled order.
    static void ShootPans()
    {
        std::mt19937 random(kPanSeed);
        std::uniform_int_distribution<int> jitter(-kJitter, kJitter);
        std::vector<QPoint> pans;
        for (int row = -1; row <= 1; ++row) {
            for (int i = 0; i < 3; ++i) {
                const int column = row == 0 ? 1 - i : i - 1;
                pans.emplace_back(column * kStep.width() + jitter(random),
                                  row * kStep.height() + jitter(random));
            }
        }
        std::vector<int> numbers(pans.size());
        std::iota(numbers.begin(), numbers.end(), 1);
        std::shuffle(numbers.begin(), numbers.end(), random);
        s_shots = SandboxPath(QStringLiteral("captures"));
        ASSERT_TRUE(QDir().mkpath(s_shots));
        const QPoint centre = s_client.center();
        QPoint shown(0, 0); // the pan feh shows, from where it started
        QRect covered;
        for (std::size_t i = 0; i < pans.size(); ++i) {
            const QPoint move = pans[i] - shown;
            // Dragging the map by -move shows the part move further on.
            const QPoint from = centre + move / 2;
            DragMouse(from, from - move);
            shown = pans[i];
            ASSERT_TRUE(ScreenSettled());
            const QString shot = QDir(s_shots).filePath(
                QStringLiteral("capture-%1.png").arg(numbers[i], 2, 10, QLatin1Char('0')));
            ASSERT_EQ(RunProgram(QStringLiteral("import"),
                                 {QStringLiteral("-window"), QStringLiteral("root"), shot}),
                      0);
            covered |= QRect(pans[i], s_client.size());
        }
        s_pans = pans;
        s_covered = covered;
    }

    // Waits until two screenshots in a row are the same: feh has drawn the pan.
    static bool ScreenSettled()
    {
        QImage last;
        return WaitForScreen([&last](const QImage& screen) {
                   const bool same = screen == last;
                   last = screen;
                   return same;
               })
            .second;
    }

    // The pixels of the covered box that no capture brought to the map: out
    // of every capture, or under the palette in each that reached them, and
    // not white in the source (mapcompare counts white over white as equal).
    static qint64 ExpectedCanvas(QPoint origin)
    {
        const QImage source = QImage(s_source).convertToFormat(QImage::Format_RGB32);
        qint64 canvas = 0;
        for (int y = s_covered.top(); y <= s_covered.bottom(); ++y) {
            for (int x = s_covered.left(); x <= s_covered.right(); ++x) {
                const QPoint at(x, y);
                const bool brought = std::any_of(s_pans.begin(), s_pans.end(), [&](QPoint pan) {
                    return QRect(pan, s_client.size()).contains(at) &&
                           !s_palette.translated(pan).contains(at);
                });
                const QPoint inSource = origin + at - s_covered.topLeft();
                canvas += !brought && source.pixel(inSource) != 0xffffffff ? 1 : 0;
            }
        }
        return canvas;
    }

    // The map must be the source's region under the pans, pixel for pixel,
    // but for white where no capture brought anything.
    static void ExpectSourceRegion(const QString& map)
    {
        EXPECT_EQ(QImageReader(map).size(), s_covered.size());
        const Comparison comparison = CompareWithSource(s_source, map);
        EXPECT_EQ(comparison.status, 0);
        EXPECT_EQ(comparison.canvas, ExpectedCanvas(comparison.origin));
    }

    static QStringList CropAndMask()
    {
        return {QStringLiteral("--recadrage"),
                QStringLiteral("%1,%2,%3x%4")
                    .arg(s_client.left())
                    .arg(s_client.top())
                    .arg(s_client.width())
                    .arg(s_client.height()),
                QStringLiteral("--masque"),
                QStringLiteral("%1,%2,%3x%4")
                    .arg(s_palette.left())
                    .arg(s_palette.top())
                    .arg(s_palette.width())
                    .arg(s_palette.height())};
    }

    static inline std::vector<std::unique_ptr<QProcess>> s_processes;
    static inline QString s_source;
    static inline QString s_shots;
    static inline QRect s_client;             // feh's client area on the screen
    static inline QRect s_palette;            // the palette in the client area's coordinates
    static inline std::vector<QPoint> s_pans; // in the order shot
    static inline QRect s_covered;            // their bounding box, in the same coordinates
};

TEST_F(AssembleScreenshotsE2E, ShuffledScreenshotsCroppedAndMaskedAssembleTheSourceRegion)
{
    const QString map = SandboxPath(QStringLiteral("assemblee.png"));
    const QString report = SandboxPath(QStringLiteral("rapport.tsv"));
    const ProgramRun run =
        Assemble(CropAndMask() + QStringList{s_shots, QStringLiteral("-o"), map,
                                             QStringLiteral("--rapport"), report});
    std::printf("%s", qPrintable(run.errors));
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("Résumé : 9 images placées sur 9, 0 refusées")));
    ExpectSourceRegion(map);
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString lines = QString::fromUtf8(file.readAll());
    EXPECT_EQ(lines.count(QStringLiteral("\tplacée\t")), 9);
}

TEST_F(AssembleScreenshotsE2E, WithoutTheMaskThePaletteSpoilsTheMap)
{
    // The palette stands at the same place of every screenshot: unmasked, it
    // is searched and fused as if it were map.
    const QStringList crop = CropAndMask().mid(0, 2);
    const QString map = SandboxPath(QStringLiteral("sans-masque.png"));
    const ProgramRun run = Assemble(crop + QStringList{s_shots, QStringLiteral("-o"), map});
    std::printf("%s", qPrintable(run.errors));
    ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.exitCode;
    EXPECT_NE(CompareWithSource(s_source, map).status, 0);
}

TEST_F(AssembleScreenshotsE2E, ForeignAndTruncatedImagesAreRefusedAndTheRestAssembled)
{
    const QString folder = SandboxPath(QStringLiteral("melange"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QStringList inputs = {s_shots};
    // Two screens' worth of other maps, sharing nothing with the one shot.
    for (int seed : {7, 8}) {
        const QString other = QDir(folder).filePath(QStringLiteral("autre-%1.png").arg(seed));
        ASSERT_EQ(
            RunProgram(QStringLiteral(TESSALY_MAPGEN),
                       {QStringLiteral("--kind"), QStringLiteral("topo"), QStringLiteral("--width"),
                        QStringLiteral("1920"), QStringLiteral("--height"), QStringLiteral("1080"),
                        QStringLiteral("--seed"), QString::number(seed), other},
                       nullptr, 120000),
            0);
        inputs.append(other);
    }
    // A screenshot cut short, as a copy interrupted half-way leaves it.
    QFile whole(QDir(s_shots).filePath(QStringLiteral("capture-05.png")));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QString truncated = QDir(folder).filePath(QStringLiteral("tronquee.png"));
    QFile cut(truncated);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    ASSERT_EQ(cut.write(bytes.left(bytes.size() / 2)), bytes.size() / 2);
    cut.close();
    inputs.insert(1, truncated);

    const QString map = SandboxPath(QStringLiteral("melange.png"));
    const ProgramRun run =
        Assemble(CropAndMask() + inputs + QStringList{QStringLiteral("-o"), map});
    std::printf("%s", qPrintable(run.errors));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(
        run.errors.contains(QStringLiteral("Résumé : 9 images placées sur 12, 3 refusées")));
    EXPECT_TRUE(run.errors.contains(
        QStringLiteral("  tronquee.png : refusée, n'est pas une image valide ou est endommagée")));
    for (const char* other : {"autre-7.png", "autre-8.png"}) {
        EXPECT_TRUE(run.errors.contains(
            QStringLiteral("  %1 : refusée, aucune zone commune avec la carte").arg(other)));
    }
    ExpectSourceRegion(map);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
