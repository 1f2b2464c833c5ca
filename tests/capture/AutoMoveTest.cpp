// Automatic moving on the in-memory window system: the positions captured,
// the hint each capture carries, the drags and pauses sent, and the end of
// the run.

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
    int offsetX; // accumulated displacement, normalized
    int offsetY;
    int hintX; // px
    int hintY;
};

class RecordingHost : public AutoMoveHost
{
public:
    explicit RecordingHost(CTessalyDoc& doc) : m_doc(doc) {}

    void RunCapture() override
    {
        EXPECT_TRUE(m_doc.IsAutoMoveStep());
        const AutoMoveState& s = m_doc.AutoMove();
        captures.push_back({s.m_nOffsetX, s.m_nOffsetY, s.m_nHintX, s.m_nHintY});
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
};

class AutoMoveTest : public ::testing::Test
{
protected:
    AutoMoveTest() : windows(QSize(kScreenW, kScreenH)), host(doc), autoMove(doc, windows, host)
    {
        FakeWindow viewer;
        viewer.title = QStringLiteral("feh [1 of 1] - map.png");
        viewer.rect = kViewerRect;
        viewer.image = QImage(kViewerRect.size(), QImage::Format_RGB32);
        viewer.image.fill(Qt::darkGreen);
        target = windows.AddWindow(viewer);
        doc.SetCaptureTarget(target, kArea);
    }

    // Normalized size of one unit of the sweep, the capture area less the
    // overlap: the distance between the two drag points.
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

    // Every pointer position sent lies inside the capture area on screen.
    void ExpectPointerInsideArea() const
    {
        const int left = ToNormalized(kViewerRect.x() + kArea.left, kScreenW);
        const int top = ToNormalized(kViewerRect.y() + kArea.top, kScreenH);
        const int right = left + ToNormalized(kArea.Width(), kScreenW);
        const int bottom = top + ToNormalized(kArea.Height(), kScreenH);
        for (const RecordedInput& input : windows.RecordedInputs()) {
            if (!input.isPause && input.mouse.action == MouseAction::MoveAbsolute) {
                EXPECT_GT(input.mouse.x, left);
                EXPECT_LT(input.mouse.x, right);
                EXPECT_GT(input.mouse.y, top);
                EXPECT_LT(input.mouse.y, bottom);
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
    // 200 px, as a normalized distance.
    EXPECT_EQ(UnitX(), ToNormalized(kArea.Width(), kScreenW) - 2 * ToNormalized(100, kScreenW));
    EXPECT_EQ(UnitY(), ToNormalized(kArea.Height(), kScreenH) - 2 * ToNormalized(100, kScreenH));
    // 400 px on a 1920 px screen is 13653 units: one full stroke of 8191 and
    // one of the rest, four inputs each.
    EXPECT_EQ(MouseInputs(), 8);
    ExpectPointerInsideArea();
}

TEST_F(AutoMoveTest, WholeScreenRunMinimisesTheMainWindowAndUsesScreenCoordinates)
{
    doc.SetCaptureTarget(0, DocRect{200, 100, 800, 600});
    autoMove.StartAutoMove(0, 0, 0, 0, 1);
    EXPECT_EQ(host.minimized, 1);
    const AutoMoveState& s = doc.AutoMove();
    EXPECT_EQ(s.m_ptLeft.x(), ToNormalized(200, kScreenW) + ToNormalized(100, kScreenW));
    EXPECT_EQ(s.m_ptTop.y(), ToNormalized(100, kScreenH) + ToNormalized(100, kScreenH));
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
