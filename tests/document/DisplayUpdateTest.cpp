// The display brought up to date by what changed: an erased zone, a capture
// merged inside the map and their undo convert only their rectangle, in
// place, reduced (drawn from a level file) or at full size on a 16-bit
// screen; at full size on a 32-bit screen the display is the map's own rows
// and only its reductions are redone there. Every case leaves the
// display bitmap, the decoded image, the level files and the messages, the
// progress among them, exactly as a whole rebuild leaves them. Each case runs
// twice on the same map, once as it is and once with the display made
// invalid first, which makes the worker rebuild it whole.

#include <array>
#include <functional>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QPainter>
#include <QRect>
#include <gtest/gtest.h>

#include "DocTestSupport.h"
#include "document/DisplayLevels.h"
#include "document/DisplayProgress.h"
#include "document/DocMessages.h"
#include "raster/ReducedLevels.h"

namespace {

constexpr int kMapW = 333; // odd, and not a multiple of any level's factor
constexpr int kMapH = 251;

struct Outcome
{
    QImage display;
    std::vector<QImage> displayLevels;
    QImage image;
    std::array<QByteArray, 4> levels;
    std::vector<Message> viewMessages;
    std::vector<Message> phases;
    bool progressClosed = false;
    std::vector<Message> lastPhaseProgress; // the progress after the last phase
    std::vector<QRect> displayChanges;      // as displayBitmapChanged reported them
};

// One change made to an open map; returns how many edit or capture jobs it
// ends with (each posts 0x474). beforeJob is called before each job is asked
// for.
using Change = std::function<int(DocHarness&, const std::function<void()>& beforeJob)>;

std::array<QByteArray, 4> LevelFiles()
{
    std::array<QByteArray, 4> files;
    for (int i = 0; i < 4; ++i) {
        QFile file(QString::fromStdString(ReducedLevelPath(i).string()));
        if (file.open(QIODevice::ReadOnly)) {
            files[static_cast<std::size_t>(i)] = file.readAll();
        }
    }
    return files;
}

// The screen's format, and the reduction the display budget forces.
struct Screen
{
    QImage::Format format;
    int factor; // 1: full size
};

// A display budget that holds the display of a map of that size reduced by
// screen.factor, with its reductions (a third more), also after a growth by
// half its area, and not the display reduced by half that factor (four
// times the area); 0, the default, at full size.
std::int64_t BudgetFor(const Screen& screen, int width, int height)
{
    if (screen.factor == 1) {
        return 0;
    }
    return QImage(width / screen.factor, height / screen.factor, screen.format).sizeInBytes() * 5 /
           2;
}

// Opens map in a fresh document showing it on screen, then makes change;
// with wholeDisplay the display is made invalid before each job, so that the
// worker builds it whole.
Outcome Apply(const unsigned char* map, const Change& change, bool wholeDisplay,
              const Screen& screen)
{
    DocHarness h;
    h.doc->SetDisplayMemoryBudget(BudgetFor(screen, RasterWidth(map), RasterRows(map)));
    const QImage formatBitmap(1, 1, screen.format);
    h.doc->ReplaceDisplayFormat(formatBitmap);
    h.OpenCapture(Cut(map, 0, 0, RasterWidth(map), RasterRows(map)));
    const auto beforeJob = [&] {
        if (wholeDisplay) {
            h.doc->ReplaceDisplayFormat(formatBitmap);
        }
    };
    Outcome outcome;
    QObject context;
    QObject::connect(h.doc.get(), &CTessalyDoc::displayBitmapChanged, &context,
                     [&outcome](const QRect& rect) { outcome.displayChanges.push_back(rect); });
    h.view.Clear();
    h.bar.Clear();
    const int jobs = change(h, beforeJob);
    EXPECT_NE(h.WaitView(WM_MAP_CHANGED, jobs - 1), nullptr)
        << h.view.Count(WM_CAPTURE_NOT_PLACED) << " not placed ("
        << (h.view.Last(WM_CAPTURE_NOT_PLACED) ? h.view.Last(WM_CAPTURE_NOT_PLACED)->lParam : -1)
        << "), " << h.view.Count(WM_MERGE_FAILED) << " not merged, "
        << h.view.Count(WM_MAP_OPEN_FAILED) << " failed";
    if (const QImage* display = h.doc->LockDisplayBitmap()) {
        outcome.display = display->copy();
        const DisplayLevels& levels = h.doc->GetDisplayLevels();
        for (int k = 1; k <= levels.Count(); ++k) {
            outcome.displayLevels.push_back(levels.Level(k).copy());
        }
        h.doc->UnlockDisplayBitmap();
    }
    if (const QImage* image = h.doc->LockImage()) {
        outcome.image = image->copy();
    }
    h.doc->UnlockImage();
    outcome.levels = LevelFiles();
    outcome.viewMessages = h.view.messages;
    for (const Message& m : h.bar.messages) {
        if (m.message == WM_PHASE) {
            outcome.phases.push_back(m);
            outcome.lastPhaseProgress.clear();
        } else if (m.message == WM_PROGRESS) {
            outcome.lastPhaseProgress.push_back(m);
        }
    }
    const Message* progress = h.bar.Last(WM_PROGRESS);
    outcome.progressClosed = progress != nullptr && progress->wParam == progress->lParam;
    return outcome;
}

void ExpectSameMessages(const std::vector<Message>& a, const std::vector<Message>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].message, b[i].message) << i;
        EXPECT_EQ(a[i].wParam, b[i].wParam) << i;
        EXPECT_EQ(a[i].lParam, b[i].lParam) << i;
    }
}

struct Case
{
    const char* name;
    QRect zone; // erased, or where the capture lies
    bool merge;
    bool undo;  // the change is taken back afterwards
    bool grows; // reaches beyond the map: rebuilt whole either way
};

const Case kCases[] = {
    {"top-left pixel", {0, 0, 1, 1}, false, false, false},
    {"bottom-right pixel", {kMapW - 1, kMapH - 1, 1, 1}, false, false, false},
    {"top rows, whole width", {0, 0, kMapW, 3}, false, false, false},
    {"left column", {0, 0, 1, kMapH}, false, false, false},
    {"right edge, odd width", {320, 17, 13, kMapH - 17}, false, false, false},
    {"across display bands", {5, 30, 72, 67}, false, false, false},
    {"odd sliver", {101, 63, 3, 1}, false, false, false},
    {"level grid, odd corner", {15, 15, 17, 33}, false, false, false},
    {"whole map", {0, 0, kMapW, kMapH}, false, false, false},
    {"erase taken back", {40, 41, 61, 37}, false, true, false},
    {"beyond the right edge", {300, 200, 100, 100}, false, false, true},
    {"capture inside the map", {150, 90, 157, 143}, true, false, false},
    {"capture at the bottom-right corner", {173, 91, 160, 160}, true, false, false},
    {"capture taken back", {150, 90, 157, 143}, true, true, false},
};

// The display pixels whose squares at factor reach zone, in a display of
// that size.
QRect DisplayPixelsOf(const QRect& zone, int factor, const QSize& display)
{
    if (zone.isEmpty()) {
        return {};
    }
    return QRect(QPoint(zone.left() / factor, zone.top() / factor),
                 QPoint(zone.right() / factor, zone.bottom() / factor)) &
           QRect(QPoint(0, 0), display);
}

// The level file of a display reduced by factor, converted to format.
QImage LevelPicture(const std::array<QByteArray, 4>& levels, int factor, QImage::Format format)
{
    const int index = factor == 2 ? 0 : factor == 4 ? 1 : factor == 8 ? 2 : 3;
    return QImage::fromData(levels[static_cast<std::size_t>(index)], "BMP").convertToFormat(format);
}

class DisplayUpdate : public testing::TestWithParam<Screen>
{
};

// At full size on a screen of 32-bit pixels the display is the map's own
// rows; otherwise a bitmap in the screen's format.
QImage::Format DisplayFormatOn(const Screen& screen)
{
    return screen.factor == 1 && screen.format == QImage::Format_RGB32 ? QImage::Format_BGR888
                                                                       : screen.format;
}

// The reductions of display shown on screen, built whole, in the screen's
// format (those of the map's own rows are the levels of their conversion:
// see the display levels' tests).
std::vector<QImage> LevelsOf(const QImage& display, const Screen& screen)
{
    DisplayLevels levels;
    levels.Rebuild(display, screen.format);
    std::vector<QImage> images;
    for (int k = 1; k <= levels.Count(); ++k) {
        images.push_back(levels.Level(k).copy());
    }
    return images;
}

TEST_P(DisplayUpdate, EveryChangeLeavesWhatAWholeRebuildLeaves)
{
    const Screen screen = GetParam();
    const RasterPtr source = NoiseRaster(kMapW, kMapH, 21);
    const QRect map(0, 0, kMapW, kMapH);
    const QSize displaySize(kMapW / screen.factor, kMapH / screen.factor);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A merge places a capture cut from the map itself at its exact
        // place (the pixels a real capture brings are the display growth
        // test's): the pipeline runs through, the rectangle is converted.
        const RasterPtr start = Cut(source.get(), 0, 0, kMapW, kMapH);
        const QRect capture = c.zone;
        const Change change = [&](DocHarness& h, const std::function<void()>& beforeJob) {
            beforeJob();
            if (c.merge) {
                h.doc->QueueCaptureImage(
                    Cut(source.get(), capture.x(), capture.y(), capture.width(), capture.height()),
                    capture.x(), capture.y());
            } else {
                h.doc->EraseZone({c.zone.left(), c.zone.top(), c.zone.left() + c.zone.width(),
                                  c.zone.top() + c.zone.height()});
            }
            if (!c.undo) {
                return 1;
            }
            EXPECT_NE(h.WaitView(WM_MAP_CHANGED, 0), nullptr);
            // The job that posted it ends just after.
            EXPECT_TRUE(WaitFor([&] { return h.doc->CanUndo(); }, kWorkerWaitMs));
            beforeJob();
            h.doc->OnEditUndo();
            return 2;
        };
        const Outcome updated = Apply(start.get(), change, false, screen);
        const Outcome rebuilt = Apply(start.get(), change, true, screen);

        ASSERT_FALSE(updated.display.isNull());
        EXPECT_EQ(updated.display.format(), DisplayFormatOn(screen));
        EXPECT_TRUE(updated.display == rebuilt.display);
        EXPECT_TRUE(updated.image == rebuilt.image);
        EXPECT_EQ(updated.levels, rebuilt.levels);
        // The reductions updated in place are those of the display as it is.
        EXPECT_TRUE(updated.displayLevels == LevelsOf(updated.display, screen));
        EXPECT_TRUE(updated.displayLevels == rebuilt.displayLevels);
        if (screen.factor == 1) {
            EXPECT_EQ(updated.image.convertToFormat(screen.format),
                      rebuilt.display.convertToFormat(screen.format));
        } else if (!c.grows) {
            EXPECT_EQ(updated.display.size(), displaySize);
            EXPECT_EQ(LevelPicture(rebuilt.levels, screen.factor, screen.format), rebuilt.display);
        }
        ExpectSameMessages(updated.viewMessages, rebuilt.viewMessages);
        ExpectSameMessages(updated.phases, rebuilt.phases);
        // The bar runs the same course, however little was converted.
        ExpectSameMessages(updated.lastPhaseProgress, rebuilt.lastPhaseProgress);
        EXPECT_TRUE(updated.progressClosed);
        EXPECT_TRUE(rebuilt.progressClosed);

        // Only the display pixels that show the change were converted (none
        // when it lies in the strips a reduction drops), unless the map grew.
        const QRect whole(QPoint(0, 0), rebuilt.display.size());
        ASSERT_FALSE(rebuilt.displayChanges.empty());
        EXPECT_EQ(rebuilt.displayChanges.back(), whole);
        const QRect expected = DisplayPixelsOf(c.zone & map, screen.factor, displaySize);
        if (c.grows) {
            ASSERT_FALSE(updated.displayChanges.empty());
            EXPECT_EQ(updated.displayChanges.back(), whole);
        } else if (expected.isEmpty()) {
            EXPECT_TRUE(updated.displayChanges.empty());
        } else {
            ASSERT_FALSE(updated.displayChanges.empty());
            EXPECT_EQ(updated.displayChanges.back(), expected);
        }
    }
}

// A batch whose last capture cannot be placed leaves the level files behind
// the map. A reduced display drawn from them is then built whole at the next
// change, as a whole rebuild shows it, not updated where that change lies.
TEST_P(DisplayUpdate, ChangeAfterABatchThatLeftTheLevelsBehind)
{
    const Screen screen = GetParam();
    const RasterPtr source = NoiseRaster(kMapW, kMapH, 21);
    const RasterPtr stray = NoiseRaster(200, 160, 22);
    const QRect erased(100, 60, 90, 70);
    const QRect capture(30, 10, 300, 240); // brings the erased zone back
    const QRect later(10, 200, 30, 20);
    auto erase = [](DocHarness& h, const QRect& zone) {
        h.doc->EraseZone(
            {zone.left(), zone.top(), zone.left() + zone.width(), zone.top() + zone.height()});
    };
    const Change change = [&](DocHarness& h, const std::function<void()>& beforeJob) {
        auto jobEnded = [&](int already) {
            EXPECT_NE(h.WaitView(WM_MAP_CHANGED, already), nullptr);
            EXPECT_TRUE(WaitFor([&] { return !h.doc->IsWorkerBusy(); }, kWorkerWaitMs));
        };
        beforeJob();
        erase(h, erased);
        jobEnded(0);
        beforeJob();
        // Both captures are queued before the first is merged: one batch.
        h.doc->LockRaster();
        h.doc->QueueCaptureImage(
            Cut(source.get(), capture.x(), capture.y(), capture.width(), capture.height()),
            capture.x(), capture.y());
        h.doc->QueueCaptureImage(Cut(stray.get(), 0, 0, 200, 160), 0, 0);
        h.doc->UnlockRaster();
        jobEnded(1);
        EXPECT_NE(h.WaitView(WM_CAPTURE_NOT_PLACED, 0), nullptr);
        beforeJob();
        erase(h, later);
        return 3;
    };
    const RasterPtr start = Cut(source.get(), 0, 0, kMapW, kMapH);
    const Outcome updated = Apply(start.get(), change, false, screen);
    const Outcome rebuilt = Apply(start.get(), change, true, screen);

    // The capture brought the erased zone back; only the later zone is white.
    QImage expected = ImageOfRaster(source.get());
    QPainter(&expected).fillRect(later, Qt::white);
    EXPECT_TRUE(SameImage(updated.image, expected));
    EXPECT_TRUE(updated.display == rebuilt.display);
    EXPECT_EQ(updated.levels, rebuilt.levels);
    if (screen.factor > 1) {
        EXPECT_EQ(LevelPicture(rebuilt.levels, screen.factor, screen.format), updated.display);
    }
    ExpectSameMessages(updated.viewMessages, rebuilt.viewMessages);
    ExpectSameMessages(updated.phases, rebuilt.phases);
    ExpectSameMessages(updated.lastPhaseProgress, rebuilt.lastPhaseProgress);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, DisplayUpdate,
    testing::Values(Screen{QImage::Format_RGB32, 1}, Screen{QImage::Format_RGB16, 1},
                    Screen{QImage::Format_RGB32, 2}, Screen{QImage::Format_RGB32, 4},
                    Screen{QImage::Format_RGB16, 8}, Screen{QImage::Format_RGB32, 16}),
    [](const testing::TestParamInfo<Screen>& info) {
        return std::string(info.param.format == QImage::Format_RGB32 ? "Rgb32" : "Rgb16") +
               "Reduced" + std::to_string(info.param.factor);
    });

// A display large enough to have a mapping of its own grows in place with
// the map, at full size or reduced, when the picture it shows moves by whole
// squares of the reduction: its pixels move, the new rows and columns and
// the capture are converted, and the result, the progress among it, is a
// whole rebuild's. A move by part of a square is rebuilt whole, to the same
// result.
struct Growth
{
    const char* name;
    int factor;
    int left;  // columns the map grows by on the left
    int right; // and on the right
};

const Growth kGrowths[] = {
    {"full size, to the right", 1, 0, 100},
    {"full size, to the left", 1, 37, 0},
    {"halved, to the right", 2, 0, 101},
    {"halved, to the left by whole squares", 2, 64, 0},
    {"halved, to the left by half a square", 2, 33, 0},
};

TEST(DisplayGrowth, WideningMergeLeavesWhatAWholeRebuildLeaves)
{
    for (const Growth& g : kGrowths) {
        SCOPED_TRACE(g.name);
        // 4 bytes a pixel: the display is above the size that gets a mapping.
        const int side = 2900 * g.factor;
        const int grownWidth = side + g.left + g.right;
        const RasterPtr source = NoiseRaster(grownWidth, side, 33);
        const RasterPtr map = Cut(source.get(), g.left, 0, side, side);
        const QRect capture(g.left > 0 ? 0 : grownWidth - 400, 1000, 400, 200);
        const Change change = [&](DocHarness& h, const std::function<void()>& beforeJob) {
            beforeJob();
            h.doc->QueueCaptureImage(
                Cut(source.get(), capture.x(), capture.y(), capture.width(), capture.height()),
                capture.x() - g.left, capture.y());
            return 1;
        };
        const Screen screen{QImage::Format_RGB32, g.factor};
        const Outcome grown = Apply(map.get(), change, false, screen);
        const Outcome rebuilt = Apply(map.get(), change, true, screen);

        ASSERT_EQ(grown.display.size(), QSize(grownWidth / g.factor, side / g.factor));
        EXPECT_EQ(grown.display.format(), DisplayFormatOn(screen));
        EXPECT_TRUE(grown.display == rebuilt.display);
        EXPECT_EQ(grown.levels, rebuilt.levels);
        EXPECT_TRUE(grown.displayLevels == LevelsOf(grown.display, screen));
        if (g.factor > 1) {
            EXPECT_EQ(LevelPicture(rebuilt.levels, g.factor, screen.format), rebuilt.display);
        }
        ExpectSameMessages(grown.viewMessages, rebuilt.viewMessages);
        ExpectSameMessages(grown.phases, rebuilt.phases);
        ExpectSameMessages(grown.lastPhaseProgress, rebuilt.lastPhaseProgress);
        ASSERT_FALSE(grown.displayChanges.empty());
        EXPECT_EQ(grown.displayChanges.back(), QRect(QPoint(0, 0), grown.display.size()));
    }
}

// The pairs an update posts are a whole build's, in order, each once the
// share of the work it stands for is done, whatever the work and however
// it is reported.
class ProgressLog final : public ProgressSink
{
public:
    void PostProgress(int total, int done) override { pairs.emplace_back(total, done); }
    std::vector<std::pair<int, int>> pairs;
};

TEST(DisplayProgress, AnUpdateRunsTheCourseOfAWholeBuild)
{
    struct ProgressCase
    {
        int height;
        std::int64_t work;
        int step; // work reported at a time
    };
    const ProgressCase cases[] = {
        {251, 251, 32}, {251, 1, 1},        {251, 0, 1}, {32, 7, 3},
        {33, 1000, 7},  {5800, 60000, 999}, {1, 5, 5},   {2900, std::int64_t{1} << 40, 1 << 30},
    };
    for (const ProgressCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " rows, work " << c.work);
        std::vector<std::pair<int, int>> whole;
        for (int y = 0; y < c.height; y += DisplayProgress::kBandRows) {
            whole.emplace_back(c.height, y);
        }
        whole.emplace_back(c.height, c.height);

        ProgressLog log;
        DisplayProgress progress(log, c.height, c.work);
        for (std::int64_t done = 0; done < c.work;
             done += std::min<std::int64_t>(c.step, c.work - done)) {
            progress.Reached(done);
            // What the bar shows never runs ahead of the work, nor lags a
            // band behind it.
            ASSERT_FALSE(log.pairs.empty());
            const double shown = double(log.pairs.back().second) / c.height;
            const double share = double(done) / double(c.work);
            EXPECT_LE(shown, share);
            EXPECT_GT(shown + double(DisplayProgress::kBandRows) / c.height, share);
        }
        progress.Finish();
        EXPECT_EQ(log.pairs, whole);
    }
}

} // namespace
