// Automatic moving against feh on the test's own Xvfb: for capture areas of
// several sizes and places on the screen, every drag of a sweep scrolls the
// map feh shows by exactly the displacement that the next capture carries
// to the common-zone search. feh shows an image whose every pixel tells
// where it lies, so each capture says where in the image it was taken.

#include <gtest/gtest.h>

#include <QDir>

#include "capture/AutoMove.h"
#include "document/TessalyDoc.h"
#include "platform/X11WindowSystem.h"
#include "tests/capture/PatternOffset.h"
#include "tests/platform/XClients.h"
#include "tests/support/Wait.h"

namespace {

constexpr int kImagePattern = 2;

// p modulo the pattern's span on both axes: the image repeats with that
// period, and the pattern tells places apart only within it.
QPoint Wrapped(QPoint p)
{
    return QPoint(p.x() & (kPatternSpan - 1), p.y() & (kPatternSpan - 1));
}

// The shortest displacement from a to b, with a and b read modulo the span.
QPoint Displacement(QPoint a, QPoint b)
{
    const auto one = [](int d) {
        d &= kPatternSpan - 1;
        return d >= kPatternSpan / 2 ? d - kPatternSpan : d;
    };
    return QPoint(one(b.x() - a.x()), one(b.y() - a.y()));
}

// What one capture of the run saw.
struct Reading
{
    QPoint hint;                 // the displacement it carried, px
    std::optional<QPoint> shown; // where in the image the area lay
};

// Reads the capture area as the Capture command grabs it, each time the run
// captures: the target window rendered and cropped to the area, or the
// screen. After a drag it waits (feh paints in its own time) until the area
// shows the image where the hint says, or until the deadline; the readings
// then tell what the drag did.
class PatternReadingHost : public AutoMoveHost
{
public:
    PatternReadingHost(CTessalyDoc& doc, WindowSystem& windows) : m_doc(doc), m_windows(windows) {}

    void RunCapture() override
    {
        const AutoMoveState& s = m_doc.AutoMove();
        Reading reading{QPoint(s.m_nHintX, s.m_nHintY), std::nullopt};
        const std::optional<QPoint> expected =
            readings.empty() || !readings.back().shown
                ? std::nullopt
                : std::optional<QPoint>(Wrapped(*readings.back().shown + reading.hint));
        WaitFor([&] {
            reading.shown = Shown();
            return expected ? reading.shown == expected : reading.shown.has_value();
        });
        readings.push_back(reading);
    }
    void MinimizeMainWindow() override {}

    std::vector<Reading> readings;

private:
    std::optional<QPoint> Shown()
    {
        const DocRect& area = m_doc.GetCaptureRect();
        const QRect areaRect(area.left, area.top, area.Width(), area.Height());
        ScreenPixels pixels;
        if (m_doc.GetTargetWindow() == 0) {
            if (!m_windows.GrabScreen(areaRect, pixels)) {
                return std::nullopt;
            }
            return PatternOffset(xtest::ToImage(pixels), kImagePattern);
        }
        const std::optional<WindowInfo> info = m_windows.QueryWindow(m_doc.GetTargetWindow());
        if (!info || !m_windows.RenderWindow(info->handle, info->rect.width(), info->rect.height(),
                                             pixels)) {
            return std::nullopt;
        }
        return PatternOffset(xtest::ToImage(pixels).copy(areaRect), kImagePattern);
    }

    CTessalyDoc& m_doc;
    WindowSystem& m_windows;
};

class AutoMoveX11Test : public ::testing::Test
{
protected:
    // Opened before any client starts, as the program does at start-up.
    static void SetUpTestSuite()
    {
        windows = X11WindowSystem::Open();
        // Twice the pattern's span each way: feh can be dragged a long way
        // in every direction from the middle, where it starts.
        imagePath = QDir::temp().filePath("carte-motif-large.png");
        PatternImage(kImagePattern, 2 * kPatternSpan, 2 * kPatternSpan).save(imagePath);
    }
    static void TearDownTestSuite() { windows.reset(); }
    void SetUp() override { ASSERT_NE(windows, nullptr) << "no X server"; }

    static inline std::unique_ptr<X11WindowSystem> windows;
    static inline QString imagePath;
};

TEST_F(AutoMoveX11Test, EveryDragScrollsFehByTheHintOfTheNextCapture)
{
    struct Case
    {
        const char* name;
        QRect viewer;     // feh's window on the screen
        bool wholeScreen; // the screen is the target, not feh's window
        DocRect area;     // in the target
    };
    const Case cases[] = {
        {"700 x 500", QRect(100, 100, 1000, 800), false, {50, 60, 750, 560}},
        {"900 x 700", QRect(100, 100, 1000, 800), false, {37, 41, 937, 741}},
        {"odd 701 x 503", QRect(211, 157, 1000, 800), false, {13, 7, 714, 510}},
        {"777 x 555 in the screen's top-left corner",
         QRect(0, 0, 1000, 800),
         false,
         {0, 0, 777, 555}},
        {"899 x 555 in the screen's bottom-right corner",
         QRect(920, 280, 1000, 800),
         false,
         {101, 245, 1000, 800}},
        {"whole screen, odd 801 x 601", QRect(300, 200, 1000, 800), true, {333, 217, 1134, 818}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto feh = xtest::StartFeh(imagePath, QString::fromLatin1(c.name), c.viewer.width(),
                                   c.viewer.height(), c.viewer.x(), c.viewer.y());
        const std::optional<WindowInfo> info =
            xtest::WaitForWindow(*windows, QString::fromLatin1(c.name));
        ASSERT_TRUE(info);
        ASSERT_EQ(info->rect, c.viewer);

        CTessalyDoc doc;
        doc.SetCaptureTarget(c.wholeScreen ? 0 : info->handle, c.area);
        PatternReadingHost host(doc, *windows);
        CAutoMove autoMove(doc, *windows, host);
        // One unit left and up of the start, and back: every direction of
        // drag, each cut into several strokes.
        AutoMoveNext next = autoMove.StartAutoMove(1, 1, 0, 0, 0);
        while (next.IsRunning()) {
            next = autoMove.AutoMoveStep();
        }
        EXPECT_EQ(next.kind, AutoMoveNext::Kind::Finished);

        const std::vector<Reading>& readings = host.readings;
        ASSERT_EQ(readings.size(), 6u);
        ASSERT_TRUE(readings[0].shown) << "feh did not show the image in the area";
        const int stepX = c.area.Width() - 200;
        const int stepY = c.area.Height() - 200;
        const QPoint hints[] = {{-stepX, 0}, {0, -stepY}, {stepX, 0}, {0, stepY}, {-stepX, 0}};
        for (std::size_t i = 1; i < readings.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "capture " << i);
            EXPECT_EQ(readings[i].hint, hints[i - 1]);
            ASSERT_TRUE(readings[i].shown) << "the area did not show one place of the image";
            const QPoint scrolled = Displacement(*readings[i - 1].shown, *readings[i].shown);
            EXPECT_EQ(scrolled, readings[i].hint)
                << "feh scrolled by " << scrolled.x() << "," << scrolled.y()
                << " where the hint is " << readings[i].hint.x() << "," << readings[i].hint.y();
        }
    }
}

} // namespace
