// The grabber, the simulated drag and the grab tool against real clients on
// the test's own Xvfb: feh showing an image whose every pixel tells where it
// lies in the image, and the project's test window.

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include "capture/CaptureEx.h"
#include "capture/DragMouse.h"
#include "capture/OverlayDetection.h"
#include "platform/X11WindowSystem.h"
#include "raster/MapRaster.h"
#include "tests/capture/PatternOffset.h"
#include "tests/platform/XClients.h"

namespace {

constexpr int kImagePattern = 3;

std::optional<QPoint> ImageOffset(const QImage& grab)
{
    return PatternOffset(grab, kImagePattern);
}

// The kept grab of a CaptureEx as an image.
QImage Grabbed(const CaptureEx& grabber)
{
    if (grabber.Pixels().empty()) {
        return QImage();
    }
    return QImage(grabber.Pixels().data(), grabber.Width(), grabber.Height(), grabber.Width() * 3,
                  QImage::Format_BGR888)
        .convertToFormat(QImage::Format_RGB32);
}

class CaptureX11Test : public ::testing::Test
{
protected:
    // Opened before any client starts, as the program does at start-up.
    static void SetUpTestSuite()
    {
        windows = X11WindowSystem::Open();
        imagePath = QDir::temp().filePath("carte-motif.png");
        PatternImage(kImagePattern, 1600, 1200).save(imagePath);
    }
    static void TearDownTestSuite() { windows.reset(); }
    void SetUp() override { ASSERT_NE(windows, nullptr) << "no X server"; }

    static inline std::unique_ptr<X11WindowSystem> windows;
    static inline QString imagePath;
};

TEST_F(CaptureX11Test, CoveredWindowOfOddWidthIsGrabbedExactly)
{
    const auto covered = xtest::StartCoveredWindow(*windows, "cible 1023", QRect(10, 10, 1023, 300),
                                                   "par-dessus", QRect(100, 60, 800, 200));
    ASSERT_TRUE(covered);
    const WindowHandle handle = covered->handle;

    // The clients paint on their own time: wait for the grab to show the
    // window whole, then check it.
    CaptureEx grabber(*windows);
    RasterPtr image;
    EXPECT_TRUE(WaitFor([&] {
        unsigned char* raw = nullptr;
        const int rendered = grabber.CaptureWindow(handle, &raw, true);
        image.reset(raw);
        return rendered && Grabbed(grabber) == PatternImage(1, 1020, 300);
    }));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(RasterWidth(image.get()), 1020);
    EXPECT_EQ(RasterHeightField(image.get()), -300);
    EXPECT_EQ(
        std::memcmp(RasterPixels(image.get()), grabber.Pixels().data(), grabber.Pixels().size()),
        0);
}

TEST_F(CaptureX11Test, ScreenGrabShowsWhatLiesOnTheScreen)
{
    auto shown = xtest::StartTestWindow("à l'écran", 1, 200, 100, 300, 400);
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(xtest::WaitForWindow(*windows, "à l'écran"));
    CaptureEx grabber(*windows);
    RasterPtr image;
    EXPECT_TRUE(WaitFor([&] {
        unsigned char* raw = nullptr;
        grabber.CaptureScreen(&raw, true);
        image.reset(raw);
        return Grabbed(grabber).copy(300, 400, 200, 100) == PatternImage(1, 200, 100);
    }));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(RasterWidth(image.get()), 1920);
    EXPECT_EQ(RasterHeightField(image.get()), -1080);
}

TEST_F(CaptureX11Test, DragPansFehByExactlyTheDraggedDistance)
{
    auto feh = xtest::StartFeh(imagePath, "feh glisser", 800, 600, 100, 100);
    const std::optional<WindowInfo> info = xtest::WaitForWindow(*windows, "feh glisser");
    ASSERT_TRUE(info);
    CaptureEx grabber(*windows);
    std::optional<QPoint> before;
    ASSERT_TRUE(WaitFor([&] {
        before = grabber.CaptureWindow(info->handle, nullptr, false) ? ImageOffset(Grabbed(grabber))
                                                                     : std::nullopt;
        return before.has_value();
    }));

    struct Drag
    {
        int x1, y1, x2, y2; // screen pixels inside feh's window
    };
    // A horizontal drag of two strokes to the left, then a vertical one up,
    // both short enough for feh (which stops at the image's edges) to follow.
    const Drag drags[] = {{750, 400, 450, 400}, {500, 550, 500, 330}};
    QPoint expected = *before;
    for (const Drag& drag : drags) {
        SCOPED_TRACE(drag.y2);
        DragMouse(*windows, drag.x1, drag.y1, drag.x2, drag.y2);
        // The image follows the pointer: the window then shows the part of
        // the image that lay the dragged distance the other way.
        expected -=
            drag.x1 == drag.x2 ? QPoint(0, drag.y2 - drag.y1) : QPoint(drag.x2 - drag.x1, 0);
        std::optional<QPoint> after;
        EXPECT_TRUE(WaitFor([&] {
            after = grabber.CaptureWindow(info->handle, nullptr, false)
                        ? ImageOffset(Grabbed(grabber))
                        : std::nullopt;
            return after == expected;
        })) << "expected "
            << expected.x() << "," << expected.y() << " got " << (after ? after->x() : -1) << ","
            << (after ? after->y() : -1);
    }
    EXPECT_NE(expected, *before);
}

TEST_F(CaptureX11Test, GrabToolReproducesFehWhileItIsCovered)
{
    auto feh = xtest::StartFeh(imagePath, "feh couvert", 640, 480, 50, 50);
    const std::optional<WindowInfo> info = xtest::WaitForWindow(*windows, "feh couvert");
    ASSERT_TRUE(info);
    // What feh shows, read from the screen while nothing covers it.
    QImage displayed;
    ASSERT_TRUE(WaitFor([&] {
        ScreenPixels pixels;
        if (!windows->GrabScreen(info->rect, pixels)) {
            return false;
        }
        displayed = xtest::ToImage(pixels);
        return ImageOffset(displayed).has_value();
    }));
    auto cover = xtest::StartTestWindow("couverture", 1, 400, 300, 200, 200);
    ASSERT_NE(cover, nullptr);
    ASSERT_TRUE(xtest::WaitForWindow(*windows, "couverture"));
    ASSERT_TRUE(WaitFor([&] {
        ScreenPixels covered;
        return windows->GrabScreen(QRect(200, 200, 1, 1), covered) &&
               DecodePattern(covered.pixels[0]).pattern == 1;
    }));

    QByteArray listing;
    ASSERT_EQ(RunProgram(xtest::ToolPath("tessaly-grab"), {"--list"}, &listing), 0);
    EXPECT_TRUE(listing.contains("\tfeh couvert\n"));
    EXPECT_TRUE(listing.contains("\tcouverture\n"));

    const QString output = QDir::temp().filePath("feh-couvert.bmp");
    ASSERT_EQ(RunProgram(xtest::ToolPath("tessaly-grab"), {"--title", "feh couvert", output}), 0);
    const QImage written(output, "BMP");
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.convertToFormat(QImage::Format_RGB32), displayed);

    const QString screenOutput = QDir::temp().filePath("ecran.bmp");
    ASSERT_EQ(RunProgram(xtest::ToolPath("tessaly-grab"), {"--screen", screenOutput}), 0);
    EXPECT_EQ(QImage(screenOutput, "BMP").size(), QSize(1920, 1080));

    EXPECT_EQ(RunProgram(xtest::ToolPath("tessaly-grab"), {"--title", "absente", output}), 1);
    // The failed grab left the good file alone.
    EXPECT_EQ(QImage(output, "BMP").convertToFormat(QImage::Format_RGB32), displayed);
}

TEST_F(CaptureX11Test, DetectionProposesTheWindowsFixedOverFehsMapAndBringsTheMapBack)
{
    auto feh = xtest::StartFeh(imagePath, "feh masques", 800, 600, 100, 100);
    const std::optional<WindowInfo> info = xtest::WaitForWindow(*windows, "feh masques");
    ASSERT_TRUE(info);
    const QRect view = xtest::ClientRect(info->handle);
    // Where in the image the middle of the view lies: no window covers it.
    auto shown = [&] {
        ScreenPixels pixels;
        const QRect middle(view.center() - QPoint(100, 100), QSize(200, 200));
        return windows->GrabScreen(middle, pixels) ? ImageOffset(xtest::ToImage(pixels))
                                                   : std::nullopt;
    };
    ASSERT_TRUE(WaitFor([&] { return shown().has_value(); }));
    // feh stops at the image's edges: the map is first moved away from them,
    // so that it can follow the detection's drags right and down.
    const std::optional<QPoint> first = shown();
    DragMouse(*windows, 700, 500, 400, 500);
    DragMouse(*windows, 500, 600, 500, 300);
    ASSERT_TRUE(WaitFor([&] { return shown() == *first + QPoint(300, 300); }));

    // Two windows of the project's test program stand over feh's map, as a
    // web map's zoom buttons and attribution stand over it.
    auto button = xtest::StartTestWindow("boutons", 1, 32, 60, view.x() + 10, view.y() + 10);
    auto attribution =
        xtest::StartTestWindow("attribution", 2, 220, 18, view.right() - 230, view.bottom() - 24);
    ASSERT_NE(button, nullptr);
    ASSERT_NE(attribution, nullptr);
    const QRect fixed[] = {xtest::ClientRect(xtest::AnnouncedHandle(*button)),
                           xtest::ClientRect(xtest::AnnouncedHandle(*attribution))};
    ASSERT_TRUE(WaitFor([&] {
        ScreenPixels a;
        ScreenPixels b;
        return windows->GrabScreen(QRect(fixed[0].topLeft(), QSize(1, 1)), a) &&
               windows->GrabScreen(QRect(fixed[1].topLeft(), QSize(1, 1)), b) &&
               DecodePattern(a.pixels[0]).pattern == 1 && DecodePattern(b.pixels[0]).pattern == 2;
    }));

    // The whole screen is the target: the grabs see what covers feh.
    const OverlayDetection detection = DetectOverlays(*windows, 0, QPoint(0, 0), view);
    ASSERT_EQ(detection.outcome, OverlayDetection::Outcome::Found);
    ASSERT_EQ(detection.masks.size(), 2u);
    for (const QRect& window : fixed) {
        const QRect expected = window.translated(-view.topLeft());
        const bool covered =
            std::any_of(detection.masks.begin(), detection.masks.end(), [&](const MaskRect& m) {
                const QRect mask(m.left, m.top, m.right - m.left, m.bottom - m.top);
                return mask.contains(expected) &&
                       mask.adjusted(2, 2, -2, -2).width() <= expected.width() &&
                       mask.adjusted(2, 2, -2, -2).height() <= expected.height();
            });
        EXPECT_TRUE(covered) << "window at " << expected.x() << "," << expected.y();
    }
    // The map is back where the user left it, and the new frozen image shows it.
    EXPECT_TRUE(WaitFor([&] { return shown() == *first + QPoint(300, 300); }));
    ASSERT_NE(detection.frozen, nullptr);
    EXPECT_EQ(RasterWidth(detection.frozen.get()), windows->ScreenRect().width());
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
