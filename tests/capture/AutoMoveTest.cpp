// Automatic moving on the in-memory window system: the positions captured,
// the hint each capture carries, the drags and pauses sent, and the end of
// the run.

#include <cstdlib>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "capture/AutoMove.h"
#include "document/TessalyDoc.h"
#include "platform/FakeWindowSystem.h"

namespace {

// Screen and target used throughout: a 1920 x 1080 screen, a viewer window
// at (100, 80) and a 600 x 500 capture area at (50, 40) inside it.
constexpr int kScreenW = 1920;
constexpr int kScreenH = 1080;
const QRect kViewerRect(100, 80, 1200, 900);
const DocRect kArea{50, 40, 650, 540};

// What the map showed, and what the capture carried, each time the step
// captured.
struct Capture
{
    int offsetX; // accumulated displacement, px
    int offsetY;
    int hintX; // px
    int hintY;
    std::size_t inputsBefore; // inputs sent before the capture
};

class RecordingHost : public AutoMoveHost
{
public:
    RecordingHost(CTessalyDoc& doc, const FakeWindowSystem& windows)
        : m_doc(doc), m_windows(windows)
    {
    }

    void RunCapture() override
    {
        EXPECT_TRUE(m_doc.IsAutoMoveStep());
        const AutoMoveState& s = m_doc.AutoMove();
        captures.push_back({s.m_nOffsetX, s.m_nOffsetY, s.m_nHintX, s.m_nHintY,
                            m_windows.RecordedInputs().size()});
        if (failCaptureAt == int(captures.size())) {
            m_doc.StopAutoMove();
        }
    }
    void MinimizeMainWindow() override { ++minimized; }

    std::vector<Capture> captures;
    int minimized = 0;
    int failCaptureAt = 0; // 1-based capture that ends the run; 0 never

private:
    CTessalyDoc& m_doc;
    const FakeWindowSystem& m_windows;
};

// How far the pointer travelled with the left button down in inputs
// [from, to): the distance the shown map was dragged.
QPoint Dragged(const std::vector<RecordedInput>& inputs, std::size_t from, std::size_t to)
{
    QPoint pointer;
    QPoint press;
    QPoint moved;
    for (std::size_t i = from; i < to; ++i) {
        const RecordedInput& input = inputs[i];
        if (input.isPause) {
            continue;
        }
        switch (input.mouse.action) {
        case MouseAction::MoveAbsolute:
            pointer = QPoint(input.mouse.x, input.mouse.y);
            break;
        case MouseAction::LeftDown:
            press = pointer;
            break;
        case MouseAction::LeftUp:
            moved += pointer - press;
            break;
        }
    }
    return moved;
}

class AutoMoveTest : public ::testing::Test
{
protected:
    AutoMoveTest()
        : windows(QSize(kScreenW, kScreenH)), host(doc, windows), autoMove(doc, windows, host)
    {
        FakeWindow viewer;
        viewer.title = QStringLiteral("feh [1 of 1] - map.png");
        viewer.rect = kViewerRect;
        viewer.image = QImage(kViewerRect.size(), QImage::Format_RGB32);
        viewer.image.fill(Qt::darkGreen);
        target = windows.AddWindow(viewer);
        doc.SetCaptureTarget(target, kArea);
    }

    // The size of one unit of the sweep, the capture area less the overlap:
    // the distance between the two drag points, px.
    int UnitX() const { return doc.AutoMove().m_ptRight.x() - doc.AutoMove().m_ptLeft.x(); }
    int UnitY() const { return doc.AutoMove().m_ptBottom.y() - doc.AutoMove().m_ptTop.y(); }

    // Runs steps until the run is over; the number of steps, the first
    // included.
    int RunToEnd(AutoMoveNext next)
    {
        int steps = 1;
        while (next.IsRunning()) {
            next = autoMove.AutoMoveStep();
            ++steps;
            if (steps > 100) {
                ADD_FAILURE() << "the run does not end";
                break;
            }
        }
        EXPECT_EQ(next.kind, AutoMoveNext::Kind::Finished);
        return steps;
    }

    // (units left/right, units up/down, hint) of every capture.
    struct Expected
    {
        int ux;
        int uy;
        int hintX;
        int hintY;
    };
    void ExpectCaptures(const std::vector<Expected>& expected)
    {
        ASSERT_EQ(host.captures.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "capture " << i);
            EXPECT_EQ(host.captures[i].offsetX, expected[i].ux * UnitX());
            EXPECT_EQ(host.captures[i].offsetY, expected[i].uy * UnitY());
            EXPECT_EQ(host.captures[i].hintX, expected[i].hintX);
            EXPECT_EQ(host.captures[i].hintY, expected[i].hintY);
        }
    }

    // Every pointer position sent lies inside the capture area on screen
    // (by default the fixture's area of the viewer).
    void ExpectPointerInsideArea(QRect area = QRect(kViewerRect.x() + kArea.left,
                                                    kViewerRect.y() + kArea.top, kArea.Width(),
                                                    kArea.Height())) const
    {
        for (const RecordedInput& input : windows.RecordedInputs()) {
            if (!input.isPause && input.mouse.action == MouseAction::MoveAbsolute) {
                EXPECT_TRUE(
                    area.adjusted(1, 1, -1, -1).contains(QPoint(input.mouse.x, input.mouse.y)))
                    << input.mouse.x << "," << input.mouse.y;
            }
        }
    }

    int MouseInputs() const
    {
        int n = 0;
        for (const RecordedInput& input : windows.RecordedInputs()) {
            n += input.isPause ? 0 : 1;
        }
        return n;
    }

    CTessalyDoc doc;
    FakeWindowSystem windows;
    RecordingHost host;
    CAutoMove autoMove;
    WindowHandle target = 0;
};

constexpr int kStepX = 600 - 200;
constexpr int kStepY = 500 - 200;

TEST_F(AutoMoveTest, AllCountsZeroCapturesOnceAndTheFirstStepEnds)
{
    const AutoMoveNext next = autoMove.StartAutoMove(0, 0, 0, 0, 10);
    EXPECT_EQ(next.kind, AutoMoveNext::Kind::Finished);
    EXPECT_FALSE(doc.IsAutoMove());
    EXPECT_FALSE(doc.IsAutoMoveStep());
    ExpectCaptures({{0, 0, 0, 0}});
    // The target came to the front; no input reached it, only the pauses.
    EXPECT_EQ(windows.ForegroundWindow(), target);
    EXPECT_EQ(windows.RecordedInputs(),
              (std::vector<RecordedInput>{RecordedInput::Pause(300), RecordedInput::Pause(100),
                                          RecordedInput::Pause(100)}));
    EXPECT_EQ(host.minimized, 0);
}

TEST_F(AutoMoveTest, TwoUnitsLeftGoesThereAndBackAlongTheRow)
{
    const int steps = RunToEnd(autoMove.StartAutoMove(0, 2, 0, 0, 3));
    EXPECT_EQ(steps, 5);
    ExpectCaptures({{0, 0, 0, 0},
                    {-1, 0, -kStepX, 0},
                    {-2, 0, -kStepX, 0},
                    {-1, 0, kStepX, 0},
                    {0, 0, kStepX, 0}});
    EXPECT_FALSE(doc.IsAutoMove());
    ExpectPointerInsideArea();
}

TEST_F(AutoMoveTest, FullSweepVisitsTheRegionRowByRowFromTheTopLeft)
{
    const int steps = RunToEnd(autoMove.StartAutoMove(1, 1, 1, 1, 3));
    EXPECT_EQ(steps, 11);
    ExpectCaptures({
        {0, 0, 0, 0},         // start
        {-1, 0, -kStepX, 0},  // left phase
        {-1, -1, 0, -kStepY}, // up phase: the top-left corner
        {0, -1, kStepX, 0},   // first row, to the right
        {1, -1, kStepX, 0},   //
        {1, 0, 0, kStepY},    // down one row
        {0, 0, -kStepX, 0},   // second row, to the left
        {-1, 0, -kStepX, 0},  //
        {-1, 1, 0, kStepY},   // down one row
        {0, 1, kStepX, 0},    // last row, to the right
        {1, 1, kStepX, 0},    // the last capture, taken by the step that ends
    });
    ExpectPointerInsideArea();
}

TEST_F(AutoMoveTest, EveryPlannedCaptureIsTakenAndNoMore)
{
    struct Case
    {
        int up, left, right, down;
    } const cases[] = {
        {0, 0, 0, 0}, {0, 2, 0, 0}, {1, 1, 1, 1}, {0, 0, 3, 3},
        {2, 0, 1, 0}, {1, 2, 0, 2}, {3, 1, 2, 0}, {0, 1, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.up << " " << c.left << " " << c.right << " " << c.down);
        host.captures.clear();
        const int planned = CAutoMove::CaptureCount(c.up, c.left, c.right, c.down);
        EXPECT_EQ(RunToEnd(autoMove.StartAutoMove(c.up, c.left, c.right, c.down, 0)), planned);
        EXPECT_EQ(int(host.captures.size()), planned);
    }
    // Counts beyond what a run could take saturate.
    const int huge = std::numeric_limits<int>::max();
    EXPECT_EQ(CAutoMove::CaptureCount(huge, huge, huge, huge), huge);
}

TEST_F(AutoMoveTest, StepsReturnTheDelayAndAZeroOrNegativeDelayStillRuns)
{
    struct Case
    {
        int delay;
        int expected;
    };
    for (const Case c : {Case{7, 7}, Case{0, 0}, Case{-5, 0}}) {
        SCOPED_TRACE(c.delay);
        host.captures.clear();
        const AutoMoveNext first = autoMove.StartAutoMove(0, 1, 0, 0, c.delay);
        EXPECT_EQ(first, (AutoMoveNext{AutoMoveNext::Kind::NextStep, c.expected}));
        EXPECT_TRUE(doc.IsAutoMove());
        EXPECT_EQ(RunToEnd(first), 3);
        EXPECT_EQ(host.captures.size(), 3u);
    }
}

TEST_F(AutoMoveTest, HugeCountsSaturateTheLimits)
{
    const int huge = std::numeric_limits<int>::max();
    const AutoMoveNext next = autoMove.StartAutoMove(huge, huge, huge, huge, huge);
    EXPECT_EQ(next, (AutoMoveNext{AutoMoveNext::Kind::NextStep, huge}));
    EXPECT_EQ(doc.AutoMove().m_nLeftLimit, std::numeric_limits<int>::min());
    EXPECT_EQ(doc.AutoMove().m_nDownLimit, huge);
}

TEST_F(AutoMoveTest, DragsScrollByTheAreaLessTheOverlap)
{
    autoMove.StartAutoMove(0, 1, 0, 0, 1);
    // The drag points lie 100 px inside the area: one unit is the area less
    // 200 px.
    EXPECT_EQ(UnitX(), kStepX);
    EXPECT_EQ(UnitY(), kStepY);
    // 400 px on a 1920 px wide screen: one full stroke of 239 px and one of
    // the rest, five inputs each (the first move of 2 px between the press
    // and the release point).
    EXPECT_EQ(MouseInputs(), 10);
    ExpectPointerInsideArea();
}

TEST_F(AutoMoveTest, EveryDragMovesByTheHintOfTheCaptureAfterIt)
{
    struct Case
    {
        const char* name;
        QRect viewer; // null: the whole screen is the target
        DocRect area;
    };
    const Case cases[] = {
        {"700 x 500", kViewerRect, {50, 40, 750, 540}},
        {"900 x 700", kViewerRect, {37, 21, 937, 721}},
        {"odd 701 x 503", kViewerRect, {13, 7, 714, 510}},
        {"smallest, 351 x 351", kViewerRect, {101, 99, 452, 450}},
        {"top-left corner of the screen", QRect(0, 0, 1000, 800), {0, 0, 777, 555}},
        {"bottom-right corner of the screen", QRect(920, 280, 1000, 800), {100, 300, 1000, 800}},
        {"whole screen", QRect(), {0, 0, kScreenW, kScreenH}},
        {"whole screen, odd area at its right edge", QRect(), {1013, 371, kScreenW, 1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QRect onScreen(c.area.left, c.area.top, c.area.Width(), c.area.Height());
        if (c.viewer.isNull()) {
            doc.SetCaptureTarget(0, c.area);
        } else {
            windows.Window(target)->rect = c.viewer;
            doc.SetCaptureTarget(target, c.area);
            onScreen.translate(c.viewer.topLeft());
        }
        host.captures.clear();
        windows.ClearRecordedInputs();
        RunToEnd(autoMove.StartAutoMove(1, 1, 1, 1, 0));
        ASSERT_EQ(host.captures.size(), 11u);
        const std::vector<RecordedInput>& inputs = windows.RecordedInputs();
        for (std::size_t i = 1; i < host.captures.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "capture " << i);
            const Capture& capture = host.captures[i];
            // The shown map follows the pointer: the capture shows what lay
            // the dragged distance the other way.
            const QPoint dragged =
                Dragged(inputs, host.captures[i - 1].inputsBefore, capture.inputsBefore);
            EXPECT_EQ(QPoint(capture.hintX, capture.hintY), -dragged);
            EXPECT_EQ(std::abs(capture.hintX + capture.hintY),
                      capture.hintX != 0 ? c.area.Width() - 200 : c.area.Height() - 200);
        }
        ExpectPointerInsideArea(onScreen);
    }
}

TEST_F(AutoMoveTest, WholeScreenRunMinimisesTheMainWindowAndUsesScreenCoordinates)
{
    doc.SetCaptureTarget(0, DocRect{200, 100, 800, 600});
    autoMove.StartAutoMove(0, 0, 0, 0, 1);
    EXPECT_EQ(host.minimized, 1);
    const AutoMoveState& s = doc.AutoMove();
    EXPECT_EQ(s.m_ptLeft, QPoint(300, 350));
    EXPECT_EQ(s.m_ptRight, QPoint(700, 350));
    EXPECT_EQ(s.m_ptTop, QPoint(500, 200));
    EXPECT_EQ(s.m_ptBottom, QPoint(500, 500));
}

TEST_F(AutoMoveTest, ACaptureThatEndsTheRunStopsTheStepBeforeItsDrag)
{
    host.failCaptureAt = 2;
    AutoMoveNext next = autoMove.StartAutoMove(0, 3, 0, 0, 1);
    ASSERT_TRUE(next.IsRunning());
    const int inputsBefore = MouseInputs();
    next = autoMove.AutoMoveStep();
    EXPECT_EQ(next.kind, AutoMoveNext::Kind::Stopped);
    EXPECT_EQ(MouseInputs(), inputsBefore);
    EXPECT_FALSE(doc.IsAutoMoveStep());
}

TEST_F(AutoMoveTest, ATargetThatHasGoneStartsNothing)
{
    windows.RemoveWindow(target);
    EXPECT_EQ(autoMove.StartAutoMove(1, 1, 1, 1, 1).kind, AutoMoveNext::Kind::Stopped);
    EXPECT_FALSE(doc.IsAutoMove());
    EXPECT_TRUE(host.captures.empty());
    EXPECT_TRUE(windows.RecordedInputs().empty());
}

} // namespace
