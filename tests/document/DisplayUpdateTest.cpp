// The display brought up to date by what changed: an erased zone, a capture
// merged inside the map and their undo convert only their rectangle, in
// place, and leave the display bitmap, the decoded image, the level files
// and the messages exactly as a whole rebuild leaves them. Each case runs
// twice on the same map, once as it is and once with the display made
// invalid first, which makes the worker rebuild it whole.

#include <array>
#include <functional>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QRect>
#include <gtest/gtest.h>

#include "DocTestSupport.h"
#include "document/DocMessages.h"
#include "raster/ReducedLevels.h"

namespace {

constexpr int kMapW = 333; // odd, and not a multiple of any level's factor
constexpr int kMapH = 251;

struct Outcome
{
    QImage display;
    QImage image;
    std::array<QByteArray, 4> levels;
    std::vector<Message> viewMessages;
    std::vector<Message> phases;
    bool progressClosed = false;
    int lastPhaseProgress = 0;         // progress messages after the last phase
    std::vector<QRect> displayChanges; // as displayBitmapChanged reported them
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

// Opens map in a fresh document showing it in format, then makes change;
// with wholeDisplay the display is made invalid before each job, so that the
// worker builds it whole.
Outcome Apply(const unsigned char* map, const Change& change, bool wholeDisplay,
              QImage::Format format)
{
    DocHarness h;
    const QImage formatBitmap(1, 1, format);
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
        << h.view.Count(WM_CAPTURE_NOT_PLACED) << " not placed, " << h.view.Count(WM_MERGE_FAILED)
        << " not merged";
    if (const QImage* display = h.doc->LockDisplayBitmap()) {
        outcome.display = display->copy();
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
            outcome.lastPhaseProgress = 0;
        } else if (m.message == WM_PROGRESS) {
            ++outcome.lastPhaseProgress;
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

class DisplayUpdate : public testing::TestWithParam<QImage::Format>
{
};

TEST_P(DisplayUpdate, EveryChangeLeavesWhatAWholeRebuildLeaves)
{
    const QImage::Format format = GetParam();
    const RasterPtr source = NoiseRaster(kMapW, kMapH, 21);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A merge places a capture cut from the map itself at its exact
        // place (the pixels a real capture brings are the display growth
        // test's): the pipeline runs through, the rectangle is converted.
        const RasterPtr map = Cut(source.get(), 0, 0, kMapW, kMapH);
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
        const Outcome updated = Apply(map.get(), change, false, format);
        const Outcome rebuilt = Apply(map.get(), change, true, format);

        ASSERT_FALSE(updated.display.isNull());
        EXPECT_EQ(updated.display.format(), format);
        EXPECT_TRUE(updated.display == rebuilt.display);
        EXPECT_TRUE(updated.image == rebuilt.image);
        EXPECT_EQ(updated.image.convertToFormat(format), rebuilt.display);
        EXPECT_EQ(updated.levels, rebuilt.levels);
        ExpectSameMessages(updated.viewMessages, rebuilt.viewMessages);
        ExpectSameMessages(updated.phases, rebuilt.phases);
        EXPECT_TRUE(updated.progressClosed);
        EXPECT_TRUE(rebuilt.progressClosed);

        // Only the changed rectangle was converted, unless the map grew.
        const QRect whole(QPoint(0, 0), rebuilt.display.size());
        ASSERT_FALSE(rebuilt.displayChanges.empty());
        EXPECT_EQ(rebuilt.displayChanges.back(), whole);
        ASSERT_FALSE(updated.displayChanges.empty());
        const QRect expected = c.merge ? capture : c.zone & whole;
        EXPECT_EQ(updated.displayChanges.back(), c.grows ? whole : expected);
    }
}

// A display large enough to have a mapping of its own grows in place with
// the map: its picture moves, only the new columns and the capture are
// converted (so the update posts its closing progress only), and the result
// is a whole rebuild's.
TEST(DisplayGrowth, WideningMergeMovesTheDisplayInPlace)
{
    constexpr int kSide = 2900; // 4 bytes a pixel: above the size that gets a mapping
    constexpr int kWiden = 100;
    const RasterPtr source = NoiseRaster(kSide + kWiden, kSide, 33);
    const RasterPtr map = Cut(source.get(), 0, 0, kSide, kSide);
    const QRect capture(kSide + kWiden - 300, 1000, 300, 200);
    const Change change = [&](DocHarness& h, const std::function<void()>& beforeJob) {
        beforeJob();
        h.doc->QueueCaptureImage(
            Cut(source.get(), capture.x(), capture.y(), capture.width(), capture.height()),
            capture.x(), capture.y());
        return 1;
    };
    const Outcome grown = Apply(map.get(), change, false, QImage::Format_RGB32);
    const Outcome rebuilt = Apply(map.get(), change, true, QImage::Format_RGB32);

    ASSERT_EQ(grown.display.size(), QSize(kSide + kWiden, kSide));
    EXPECT_TRUE(grown.display == rebuilt.display);
    EXPECT_EQ(grown.levels, rebuilt.levels);
    ExpectSameMessages(grown.viewMessages, rebuilt.viewMessages);
    ExpectSameMessages(grown.phases, rebuilt.phases);
    EXPECT_EQ(grown.lastPhaseProgress, 1);
    EXPECT_GT(rebuilt.lastPhaseProgress, kSide / 32);
    ASSERT_FALSE(grown.displayChanges.empty());
    EXPECT_EQ(grown.displayChanges.back(), QRect(0, 0, kSide + kWiden, kSide));
}

INSTANTIATE_TEST_SUITE_P(ScreenFormats, DisplayUpdate,
                         testing::Values(QImage::Format_RGB32, QImage::Format_RGB16),
                         [](const testing::TestParamInfo<QImage::Format>& info) {
                             return info.param == QImage::Format_RGB32 ? "Rgb32" : "Rgb16";
                         });

} // namespace
