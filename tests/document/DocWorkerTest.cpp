// The worker's jobs driven through the document's queues: first capture,
// capture batches, searches that fail or land away from their hint, edits,
// the display build at full and reduced size, zoom, scale and resolution.

#include <cmath>
#include <cstring>
#include <memory>

#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

#include "DocTestSupport.h"
#include "document/CommandIds.h"
#include "document/DisplayLevels.h"
#include "document/DocMessages.h"
#include "document/ProgramSettings.h"
#include "raster/ReducedLevels.h"

namespace {

constexpr int kTileW = 400;
constexpr int kTileH = 300;
constexpr int kStep = 200; // tiles overlap by 200 pixels, as in automatic moving

QRgb DisplayPixel(const CTessalyDoc& doc, int x, int y)
{
    const QImage* display = doc.LockDisplayBitmap();
    const QRgb rgb = display != nullptr ? display->pixel(x, y) : 0;
    doc.UnlockDisplayBitmap();
    return rgb;
}

// True when the document's display levels are those of its display bitmap
// as it is now (not of an earlier one), in the levels' format.
bool LevelsMatchDisplay(const CTessalyDoc& doc)
{
    const QImage* display = doc.LockDisplayBitmap();
    if (display == nullptr) {
        return false;
    }
    const DisplayLevels& levels = doc.GetDisplayLevels();
    DisplayLevels expected;
    if (levels.Count() > 0) {
        expected.Rebuild(*display, levels.Level(1).format());
    }
    bool same = expected.Count() > 0 && levels.Count() == expected.Count();
    for (int k = 1; same && k <= expected.Count(); ++k) {
        same = levels.Level(k) == expected.Level(k);
    }
    doc.UnlockDisplayBitmap();
    return same;
}

std::unique_ptr<QSettings> MapSettings()
{
    auto settings = std::make_unique<QSettings>(kSettingsOrganization, kSettingsApplication);
    settings->beginGroup(QStringLiteral("MapSettings"));
    return settings;
}

class Worker : public testing::Test
{
protected:
    DocHarness h;
};

TEST_F(Worker, FirstCaptureBecomesTheMapWithoutSearch)
{
    const RasterPtr source = NoiseRaster(kTileW, kTileH, 1);
    h.OpenCapture(Cut(source.get(), 0, 0, kTileW, kTileH));

    const Message* shown = h.view.Last(WM_MAP_SHOWN);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->wParam, kTileW);
    EXPECT_EQ(shown->lParam, kTileH);
    EXPECT_TRUE(h.doc->IsMapShown());
    EXPECT_EQ(h.doc->GetMapWidth(), kTileW);
    EXPECT_EQ(h.doc->GetLastPos(), QPoint(0, 0));
    EXPECT_EQ(h.doc->GetResolution(), 96.0);
    EXPECT_EQ(h.bar.Count(WM_PHASE, PHASE_SEARCH), 0);
    EXPECT_EQ(h.bar.Count(WM_PHASE, PHASE_REDUCTION), 1);

    const RasterPtr map = h.RasterCopy();
    EXPECT_TRUE(SameAsRegion(map.get(), source.get(), 0, 0));
    EXPECT_EQ(DisplayPixel(*h.doc, 17, 250) | 0xff000000u, RasterPixel(source.get(), 17, 250));
    EXPECT_FALSE(h.doc->IsReducedDisplay());
    EXPECT_EQ(h.doc->GetDisplayWidth(), static_cast<unsigned>(kTileW));

    // The last progress of the job closes the bar.
    const Message* progress = h.bar.Last(WM_PROGRESS);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->wParam, progress->lParam);

    h.doc->UpdateTitle();
    EXPECT_EQ(h.doc->GetTitle(), QStringLiteral("Carte non enregistrée"));
}

// Thirteen tiles along a strip; the first becomes the map, the twelve others
// are queued while the worker is held at the map raster, so the batches are
// exactly eleven and one.
TEST_F(Worker, TwelveQueuedCapturesMergeInBatchesOfElevenThenOne)
{
    const int width = kTileW + 12 * kStep;
    const RasterPtr source = NoiseRaster(width, kTileH, 2);
    h.OpenCapture(Cut(source.get(), 0, 0, kTileW, kTileH));
    h.bar.Clear();
    const int changed = h.view.Count(WM_MAP_CHANGED);

    h.doc->LockRaster();
    for (int i = 1; i <= 12; ++i) {
        h.doc->QueueCaptureImage(Cut(source.get(), i * kStep, 0, kTileW, kTileH), 0, 0);
    }
    h.doc->UnlockRaster();
    ASSERT_TRUE(
        WaitFor([&] { return h.view.Count(WM_MAP_CHANGED) >= changed + 2; }, kWorkerWaitMs));

    std::vector<int> phases;
    for (const Message& m : h.bar.messages) {
        if (m.message == WM_PHASE && (m.wParam == PHASE_SEARCH || m.wParam == PHASE_FUSION)) {
            phases.push_back(static_cast<int>(m.wParam));
        }
    }
    std::vector<int> expected(11, PHASE_SEARCH);
    expected.push_back(PHASE_FUSION);
    expected.push_back(PHASE_SEARCH);
    expected.push_back(PHASE_FUSION);
    EXPECT_EQ(phases, expected);
    // Levels: the eleventh of the first batch and the last capture.
    EXPECT_EQ(h.bar.Count(WM_PHASE, PHASE_REDUCTION), 2);

    const Message* last = h.view.Last(WM_MAP_CHANGED);
    EXPECT_EQ(last->wParam, width);
    EXPECT_EQ(last->lParam, kTileH);
    EXPECT_EQ(h.view.Count(WM_CAPTURE_NOT_PLACED), 0);
    EXPECT_EQ(h.doc->GetLastPos(), QPoint(12 * kStep, 0));
    const RasterPtr map = h.RasterCopy();
    ASSERT_EQ(RasterWidth(map.get()), width);
    EXPECT_TRUE(SameAsRegion(map.get(), source.get(), 0, 0));

    // The assembled map survives a BMP save and a reopen unchanged.
    const QString path = SandboxPath("strip.bmp");
    ASSERT_TRUE(h.doc->OnSaveDocument(path));
    const int shown = h.view.Count(WM_MAP_SHOWN);
    h.doc->OnOpenDocument(path);
    ASSERT_TRUE(WaitFor(
        [&] {
            const Message* m = h.view.Last(WM_MAP_SHOWN);
            return h.view.Count(WM_MAP_SHOWN) > shown + 1 && m->wParam != 0;
        },
        kWorkerWaitMs));
    const RasterPtr reopened = h.RasterCopy();
    EXPECT_TRUE(SameAsRegion(reopened.get(), source.get(), 0, 0));
    EXPECT_EQ(RasterWidth(reopened.get()), width);
}

// Three tiles along a strip, each with a button and an attribution drawn at
// the same place, as a web map draws them over its map: with the masks the
// worker places every tile and the map gets none of the overlays' pixels,
// white where no tile showed the map.
TEST_F(Worker, MaskedOverlaysNeverReachTheMap)
{
    const int width = kTileW + 2 * kStep;
    const RasterPtr source = NoiseRaster(width, kTileH, 11);
    const std::vector<MaskRect> masks = {{10, 10, 40, 70},
                                         {kTileW - 150, kTileH - 20, kTileW, kTileH}};
    const unsigned char overlay[3] = {40, 40, 200};
    auto tile = [&](int i) {
        RasterPtr capture = Cut(source.get(), i * kStep, 0, kTileW, kTileH);
        for (const MaskRect& m : masks) {
            FillRegion(capture.get(), m.left, m.top, m.right - m.left, m.bottom - m.top, overlay);
        }
        return capture;
    };
    const int shown = h.view.Count(WM_MAP_SHOWN);
    h.doc->QueueCaptureImage(tile(0), 0, 0, masks);
    ASSERT_NE(h.WaitView(WM_MAP_SHOWN, shown), nullptr);
    for (int i = 1; i <= 2; ++i) {
        const int changed = h.view.Count(WM_MAP_CHANGED);
        h.doc->QueueCaptureImage(tile(i), kStep, 0, masks);
        ASSERT_NE(h.WaitView(WM_MAP_CHANGED, changed), nullptr);
    }
    EXPECT_EQ(h.view.Count(WM_CAPTURE_NOT_PLACED), 0);
    EXPECT_EQ(h.doc->GetLastPos(), QPoint(2 * kStep, 0));

    // The first tile's button and the last one's attribution lie where no
    // other tile reaches: white; everything else is the source's.
    const RasterPtr expected = Cut(source.get(), 0, 0, width, kTileH);
    const unsigned char white[3] = {255, 255, 255};
    FillRegion(expected.get(), 10, 10, 30, 60, white);
    FillRegion(expected.get(), 2 * kStep + kTileW - 150, kTileH - 20, 150, 20, white);
    const RasterPtr map = h.RasterCopy();
    ASSERT_EQ(RasterWidth(map.get()), width);
    EXPECT_TRUE(SameAsRegion(map.get(), expected.get(), 0, 0));
}

TEST_F(Worker, CaptureThatCannotBeLocatedIsDroppedAndStopsAutomaticMoving)
{
    const RasterPtr source = NoiseRaster(kTileW + kStep, kTileH, 3);
    h.OpenCapture(Cut(source.get(), 0, 0, kTileW, kTileH));
    h.doc->SetAutoMove(true);

    const RasterPtr stranger = NoiseRaster(kTileW, kTileH, 77);
    h.doc->QueueCaptureImage(Cut(stranger.get(), 0, 0, kTileW, kTileH), kStep, 0);
    const Message* lost = h.WaitView(WM_CAPTURE_NOT_PLACED, 0);
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(lost->wParam, 1);
    EXPECT_EQ(h.doc->GetLastPos(), QPoint(CTessalyDoc::kUnknownPos, CTessalyDoc::kUnknownPos));
    EXPECT_FALSE(h.doc->IsAutoMove());
    EXPECT_EQ(h.view.Count(WM_AUTOMOVE_STOPPED), 1);
    EXPECT_EQ(h.view.Count(WM_MAP_CHANGED), 0);
    EXPECT_TRUE(SameAsRegion(h.RasterCopy().get(), source.get(), 0, 0));

    // With the position unknown the next capture is searched over the whole
    // map, so a wrong hint neither hides it nor raises the moved notice.
    h.doc->QueueCaptureImage(Cut(source.get(), kStep, 0, kTileW, kTileH), 5000, 5000);
    ASSERT_NE(h.WaitView(WM_MAP_CHANGED, 0), nullptr);
    EXPECT_EQ(h.view.Count(WM_CAPTURE_MOVED), 0);
    EXPECT_EQ(h.doc->GetLastPos(), QPoint(kStep, 0));
    const RasterPtr map = h.RasterCopy();
    EXPECT_EQ(RasterWidth(map.get()), kTileW + kStep);
    EXPECT_TRUE(SameAsRegion(map.get(), source.get(), 0, 0));
}

TEST_F(Worker, CaptureFoundAwayFromItsHintIsMergedWhereFound)
{
    const RasterPtr source = NoiseRaster(kTileW + 2 * kStep, kTileH, 4);
    h.OpenCapture(Cut(source.get(), 0, 0, kTileW, kTileH));

    h.doc->QueueCaptureImage(Cut(source.get(), kStep, 0, kTileW, kTileH), kStep - 50, 0);
    ASSERT_NE(h.WaitView(WM_MAP_CHANGED, 0), nullptr);
    EXPECT_EQ(h.view.Count(WM_CAPTURE_MOVED), 1);
    EXPECT_EQ(h.doc->GetLastPos(), QPoint(kStep, 0));

    // An exact hint raises no notice.
    h.doc->QueueCaptureImage(Cut(source.get(), 2 * kStep, 0, kTileW, kTileH), kStep, 0);
    ASSERT_NE(h.WaitView(WM_MAP_CHANGED, 1), nullptr);
    EXPECT_EQ(h.view.Count(WM_CAPTURE_MOVED), 1);
    EXPECT_EQ(h.doc->GetLastPos(), QPoint(2 * kStep, 0));
    const RasterPtr map = h.RasterCopy();
    EXPECT_EQ(RasterWidth(map.get()), kTileW + 2 * kStep);
    EXPECT_TRUE(SameAsRegion(map.get(), source.get(), 0, 0));
}

TEST_F(Worker, CropAndEraseRebuildThroughTheEditJob)
{
    const RasterPtr source = NoiseRaster(kTileW, kTileH, 5);
    h.OpenCapture(Cut(source.get(), 0, 0, kTileW, kTileH));

    EXPECT_TRUE(LevelsMatchDisplay(*h.doc));
    h.doc->CropMap({50, 40, 350, 240});
    const Message* cropped = h.WaitView(WM_MAP_CHANGED, 0);
    ASSERT_NE(cropped, nullptr);
    EXPECT_EQ(cropped->wParam, 300);
    EXPECT_EQ(cropped->lParam, 200);
    EXPECT_EQ(h.doc->GetMapWidth(), 300);
    EXPECT_EQ(h.bar.Count(WM_PHASE, PHASE_UPDATE), 1);
    EXPECT_TRUE(SameAsRegion(h.RasterCopy().get(), source.get(), 50, 40));

    h.doc->EraseZone({10, 20, 60, 45});
    ASSERT_NE(h.WaitView(WM_MAP_CHANGED, 1), nullptr);
    const RasterPtr map = h.RasterCopy();
    EXPECT_EQ(RasterWidth(map.get()), 300);
    for (int y = 0; y < 200; y += 3) {
        for (int x = 0; x < 300; x += 3) {
            const bool erased = x >= 10 && x < 60 && y >= 20 && y < 45;
            ASSERT_EQ(RasterPixel(map.get(), x, y),
                      erased ? qRgb(255, 255, 255) : RasterPixel(source.get(), x + 50, y + 40))
                << x << "," << y;
        }
    }
    EXPECT_EQ(DisplayPixel(*h.doc, 30, 30), qRgb(255, 255, 255));
    // The display's reductions follow the crop and the erased zone.
    EXPECT_TRUE(LevelsMatchDisplay(*h.doc));
}

TEST_F(Worker, ReducedDisplayIsDrawnFromTheLevelFileAndCapsTheZoom)
{
    const RasterPtr source = NoiseRaster(800 + kStep, 600, 6);
    // Room for a half-size display (400 x 300 x 4 bytes), not a full one.
    h.doc->SetDisplayMemoryBudget(1 << 20);
    h.OpenCapture(Cut(source.get(), 0, 0, 800, 600));

    EXPECT_TRUE(h.doc->IsReducedDisplay());
    EXPECT_EQ(h.doc->GetDisplayWidth(), 400u);
    EXPECT_EQ(h.doc->GetDisplayHeight(), 300u);
    EXPECT_EQ(h.doc->GetMapWidth(), 800);
    ASSERT_TRUE(WaitFor([&] { return h.frame.Count(WM_COMMAND_MESSAGE) > 0; }, kWorkerWaitMs));
    EXPECT_EQ(h.frame.Count(WM_COMMAND_MESSAGE, ID_REDUCED_DISPLAY), 1);

    QFile levelFile(QString::fromStdString(ReducedLevelPath(0).string()));
    ASSERT_TRUE(levelFile.open(QIODevice::ReadOnly));
    const QByteArray level = levelFile.readAll();
    const QImage levelPicture = ImageOfRaster(reinterpret_cast<const unsigned char*>(level.data()));
    ASSERT_EQ(levelPicture.size(), QSize(400, 300));
    {
        const QImage* display = h.doc->LockDisplayBitmap();
        ASSERT_NE(display, nullptr);
        EXPECT_EQ(display->convertToFormat(QImage::Format_RGB888), levelPicture);
        h.doc->UnlockDisplayBitmap();
    }

    // The map grows: the display is rebuilt, still reduced, announced once.
    h.doc->QueueCaptureImage(Cut(source.get(), kStep, 0, 800, 600), 0, 0);
    ASSERT_NE(h.WaitView(WM_MAP_CHANGED, 0), nullptr);
    EXPECT_EQ(h.doc->GetDisplayWidth(), 500u);
    EXPECT_EQ(h.frame.Count(WM_COMMAND_MESSAGE, ID_REDUCED_DISPLAY), 1);

    const double ups[] = {1.5, 2, 3, 3, 3};
    for (double expected : ups) {
        h.doc->ZoomIn();
        EXPECT_EQ(h.doc->GetZoom(), expected);
    }

    // Without a level file of the right size the display is the full image
    // averaged down.
    RemoveReducedLevels();
    const int redraws = h.view.Count(WM_MAP_REDRAW);
    h.doc->SetDisplayFormat(QImage(1, 1, QImage::Format_RGB16));
    ASSERT_NE(h.WaitView(WM_MAP_REDRAW, redraws), nullptr);
    EXPECT_EQ(h.bar.Count(WM_PHASE, PHASE_RECOMPUTE), 1);
    const QImage* display = h.doc->LockDisplayBitmap();
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->format(), QImage::Format_RGB16);
    const QImage rgb = display->convertToFormat(QImage::Format_RGB888);
    h.doc->UnlockDisplayBitmap();
    const RasterPtr map = h.RasterCopy();
    int far = 0;
    for (int y = 10; y < 290; y += 37) {
        for (int x = 10; x < 490; x += 41) {
            int sum = 0;
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    sum += qGreen(RasterPixel(map.get(), 2 * x + dx, 2 * y + dy));
                }
            }
            // RGB16 keeps 6 bits of green.
            far += std::abs(qGreen(rgb.pixel(x, y)) - sum / 4) > 8;
        }
    }
    EXPECT_EQ(far, 0);
}

QByteArray LevelFileBytes(int level)
{
    QFile file(QString::fromStdString(ReducedLevelPath(level).string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every change of the map leaves the level files as a full build of the map
// makes them; a change inside the map (an erased zone, its undo and redo,
// captures merged where the map already is) rewrites only its part of them:
// a byte of the x2 file far from it, spoilt before, stays spoilt. A merge
// that widens the map builds them whole.
TEST_F(Worker, LevelFilesFollowEveryChangeOfTheMapAndOnlyItsPart)
{
    const RasterPtr source = NoiseRaster(1000, 600, 9);
    h.OpenCapture(Cut(source.get(), 0, 0, 800, 600));
    // The last pixel of x2 (400 x 300), stored first in its bottom-up file.
    constexpr qint64 kSpoilt = 54 + 3 * 399;
    int changes = 0;
    const auto checkAfter = [&](auto change, bool whole) {
        {
            QFile x2(QString::fromStdString(ReducedLevelPath(0).string()));
            ASSERT_TRUE(x2.open(QIODevice::ReadWrite));
            ASSERT_TRUE(x2.seek(kSpoilt));
            ASSERT_EQ(x2.write("\x5a\xa5\x5a", 3), 3);
        }
        change();
        ASSERT_NE(h.WaitView(WM_MAP_CHANGED, changes++), nullptr);
        // The job ends after its message; the next change needs it ended.
        ASSERT_TRUE(WaitFor([&] { return !h.doc->IsWorkerBusy(); }, kWorkerWaitMs));
        std::vector<QByteArray> updated;
        for (int level = 0; level < 4; ++level) {
            updated.push_back(LevelFileBytes(level));
        }
        ASSERT_GT(updated[0].size(), kSpoilt + 3);
        EXPECT_EQ(updated[0].mid(kSpoilt, 3) == QByteArray("\x5a\xa5\x5a", 3), !whole);
        const RasterPtr map = h.RasterCopy();
        ASSERT_EQ(BuildReducedLevels(map.get(), 0, nullptr), 1);
        for (int level = 0; level < 4; ++level) {
            QByteArray full = LevelFileBytes(level);
            if (level == 0 && !whole) {
                full.replace(kSpoilt, 3, QByteArray("\x5a\xa5\x5a", 3));
            }
            EXPECT_EQ(updated[level], full) << kReducedLevelFileNames[level];
        }
    };
    checkAfter([&] { h.doc->EraseZone({101, 99, 203, 180}); }, false);
    checkAfter([&] { h.doc->OnEditUndo(); }, false);
    checkAfter([&] { h.doc->OnEditRedo(); }, false);
    // Two captures inside the map, away from the erased zone, merged in one
    // batch.
    checkAfter(
        [&] {
            h.doc->LockRaster();
            h.doc->QueueCaptureImage(Cut(source.get(), 300, 200, 400, 300), 300, 200);
            h.doc->QueueCaptureImage(Cut(source.get(), 450, 50, 300, 200), 150, -150);
            h.doc->UnlockRaster();
        },
        false);
    checkAfter([&] { h.doc->QueueCaptureImage(Cut(source.get(), 600, 100, 400, 300), 150, 50); },
               true);
    EXPECT_EQ(h.doc->GetMapWidth(), 1000);
    EXPECT_EQ(h.doc->GetLastPos(), QPoint(600, 100));
}

TEST_F(Worker, DisplayThatCannotBeBuiltEvenAtOneSixteenthFailsTheOpen)
{
    h.doc->SetDisplayMemoryBudget(16);
    const RasterPtr source = NoiseRaster(kTileW, kTileH, 7);
    h.doc->QueueCaptureImage(Cut(source.get(), 0, 0, kTileW, kTileH), 0, 0);
    ASSERT_TRUE(WaitFor([&] { return h.view.Count(WM_MAP_OPEN_FAILED, OPEN_OUT_OF_MEMORY) > 0; },
                        kWorkerWaitMs));
    EXPECT_FALSE(h.doc->IsMapStarted());
    EXPECT_FALSE(h.doc->IsMapShown());
}

// The display budget holds the display bitmap and its reductions together: a
// budget of exactly the bytes they take at full size shows the map at full
// size, one byte less halves it.
TEST(DisplayBudget, CountsTheDisplaysReductions)
{
    const int width = kTileW + 1; // odd: the reductions round up
    const int height = kTileH + 1;
    const RasterPtr source = NoiseRaster(width, height, 9);
    struct Shown
    {
        QSize size;
        bool reduced;
        std::int64_t bitmapBytes;
        std::int64_t levelBytes;
    };
    auto open = [&](std::int64_t budget) {
        DocHarness h;
        h.doc->SetDisplayMemoryBudget(budget);
        h.OpenCapture(Cut(source.get(), 0, 0, width, height));
        Shown shown{QSize(static_cast<int>(h.doc->GetDisplayWidth()),
                          static_cast<int>(h.doc->GetDisplayHeight())),
                    h.doc->IsReducedDisplay(), 0, 0};
        if (const QImage* display = h.doc->LockDisplayBitmap()) {
            // A display that shares the map's rows counts as the bitmap of
            // the screen's 32-bit pixels it stands for.
            shown.bitmapBytes = display->format() == QImage::Format_BGR888
                                    ? std::int64_t{4} * display->width() * display->height()
                                    : display->sizeInBytes();
            const DisplayLevels& levels = h.doc->GetDisplayLevels();
            for (int level = 1; level <= levels.Count(); ++level) {
                shown.levelBytes += levels.Level(level).sizeInBytes();
            }
            h.doc->UnlockDisplayBitmap();
        }
        return shown;
    };
    const Shown roomy = open(0);
    ASSERT_EQ(roomy.size, QSize(width, height));
    ASSERT_FALSE(roomy.reduced);
    ASSERT_GT(roomy.levelBytes, roomy.bitmapBytes / 4);
    const std::int64_t held = roomy.bitmapBytes + roomy.levelBytes;

    const Shown exact = open(held);
    EXPECT_EQ(exact.size, QSize(width, height));
    EXPECT_FALSE(exact.reduced);

    const Shown short1 = open(held - 1);
    EXPECT_EQ(short1.size, QSize(width / 2, height / 2));
    EXPECT_TRUE(short1.reduced);
    EXPECT_LE(short1.bitmapBytes + short1.levelBytes, held - 1);
}

TEST_F(Worker, DisplayFormatOfTheSameDepthKeepsTheDisplay)
{
    const RasterPtr source = NoiseRaster(kTileW, kTileH, 8);
    h.OpenCapture(Cut(source.get(), 0, 0, kTileW, kTileH));
    h.doc->SetDisplayFormat(QImage(1, 1, QImage::Format_ARGB32));
    EXPECT_TRUE(h.doc->IsDisplayValid());

    // Holding the image keeps the rebuild from starting.
    h.doc->LockImage();
    h.doc->SetDisplayFormat(QImage(1, 1, QImage::Format_RGB16));
    EXPECT_FALSE(h.doc->IsDisplayValid());
    EXPECT_EQ(h.doc->LockDisplayBitmap(), nullptr);
    h.doc->UnlockImage();
    ASSERT_NE(h.WaitView(WM_MAP_REDRAW, 0), nullptr);
    EXPECT_TRUE(h.doc->IsDisplayValid());
    EXPECT_EQ(h.doc->GetDisplayWidth(), static_cast<unsigned>(kTileW));
}

TEST_F(Worker, ZoomLadder)
{
    const RasterPtr source = NoiseRaster(1000, 500, 9);
    h.OpenCapture(Cut(source.get(), 0, 0, 1000, 500));
    EXPECT_EQ(h.doc->GetZoom(), 1.0);

    const double ups[] = {1.5, 2, 3, 5, 7, 10, 10};
    for (double expected : ups) {
        const QSize zoomed = h.doc->ZoomIn();
        EXPECT_EQ(h.doc->GetZoom(), expected);
        EXPECT_EQ(zoomed, QSize(int(expected * 1000 + 0.5), int(expected * 500 + 0.5)));
    }
    for (int i = 0; i < 6; ++i) {
        h.doc->ZoomOut();
    }
    EXPECT_EQ(h.doc->GetZoom(), 1.0);
    const double downs[] = {0.7, 0.5, 0.3, 0.2, 0.15, 0.1, 0.07, 0.05, 0.03, 0.02, 0.01, 0.01};
    for (double expected : downs) {
        h.doc->ZoomOut();
        EXPECT_EQ(h.doc->GetZoom(), expected);
        if (expected == 0.3) {
            EXPECT_EQ(h.doc->GetZoomedSize(), QSize(300, 150));
        }
        if (expected == 0.15) {
            EXPECT_EQ(h.doc->GetZoomedSize(), QSize(150, 75));
            EXPECT_EQ(h.doc->ToZoomed(10, 3), QPoint(2, 0));
        }
    }

    h.doc->ResetMap(false);
    EXPECT_EQ(h.doc->GetZoom(), 1.0);
    EXPECT_EQ(h.doc->GetZoomedSize(), QSize(0, 0));
}

TEST_F(Worker, ScaleAndResolutionSettersAndTheirSettings)
{
    int updates = 0;
    QObject::connect(h.doc.get(), &CDocument::updateAllViewsRequested, [&] { ++updates; });

    h.doc->SetScale(6, 9);
    EXPECT_EQ(h.doc->GetScale(), (ScaleRatio{1, 25000})) << "no map shown yet";
    h.doc->SetResolution(150);
    EXPECT_EQ(h.doc->GetResolution(), 0.0);

    const RasterPtr source = NoiseRaster(kTileW, kTileH, 10);
    h.OpenCapture(Cut(source.get(), 0, 0, kTileW, kTileH));

    h.doc->SetScale(6, 9);
    EXPECT_EQ(h.doc->GetScale(), (ScaleRatio{2, 3}));
    EXPECT_EQ(h.doc->GetPrintScale(), (ScaleRatio{2, 3}));
    EXPECT_EQ(MapSettings()->value("LastScaleNumerator").toInt(), 2);
    EXPECT_EQ(MapSettings()->value("LastScaleDenominator").toInt(), 3);
    EXPECT_EQ(updates, 1);
    EXPECT_FALSE(h.doc->IsModified()) << "the scale is not saved with the map";

    h.doc->SetScale(0, 5);
    EXPECT_EQ(h.doc->GetScale(), (ScaleRatio{2, 3}));
    h.doc->SetScale(4, 100000);
    EXPECT_EQ(h.doc->GetScale(), (ScaleRatio{1, 25000}));
    EXPECT_EQ(MapSettings()->value("LastScaleDenominator").toInt(), 25000);
    EXPECT_EQ(updates, 2);

    h.doc->SetPrintScale(2, 100000);
    EXPECT_EQ(h.doc->GetPrintScale(), (ScaleRatio{1, 50000}));
    EXPECT_EQ(h.doc->GetScale(), (ScaleRatio{1, 25000}));

    h.doc->SetResolution(0.4);
    h.doc->SetResolution(0.5);
    EXPECT_EQ(h.doc->GetResolution(), 96.0);
    h.doc->SetResolution(0.6);
    EXPECT_EQ(h.doc->GetResolution(), 0.6);

    h.doc->SetModifiedFlag(false);
    h.doc->SetResolution(150);
    EXPECT_EQ(h.doc->GetResolution(), 150.0);
    EXPECT_EQ(MapSettings()->value("LastDPI").toInt(), 150);
    EXPECT_TRUE(h.doc->IsModified());
    {
        const RasterPtr map = h.RasterCopy();
        EXPECT_EQ(RasterGetInt(map.get(), RasterField::kXPelsPerMeter), 5905);
        EXPECT_EQ(RasterGetInt(map.get(), RasterField::kYPelsPerMeter), 5905);
        const QImage* image = h.doc->LockImage();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->dotsPerMeterY(), 5905);
        h.doc->UnlockImage();
    }

    // The same value again writes nothing and leaves the flag alone.
    h.doc->SetModifiedFlag(false);
    MapSettings()->remove("LastDPI");
    h.doc->SetResolution(150);
    EXPECT_FALSE(MapSettings()->contains("LastDPI"));
    EXPECT_FALSE(h.doc->IsModified());

    // A reset takes the scale back from the settings.
    MapSettings()->setValue("LastScaleNumerator", 1);
    MapSettings()->setValue("LastScaleDenominator", 50000);
    h.doc->ResetMap(false);
    EXPECT_EQ(h.doc->GetScale(), (ScaleRatio{1, 50000}));
    EXPECT_EQ(h.doc->GetPrintScale(), (ScaleRatio{1, 50000}));
    EXPECT_EQ(h.doc->GetResolution(), 0.0);
}

} // namespace
