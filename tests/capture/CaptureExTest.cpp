// CaptureEx on the in-memory window system: the width rounding, the capture
// image's header, the best-of-renderings rule, failures, the screen grab and
// the preview's geometry.

#include <cstring>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "capture/CaptureEx.h"
#include "platform/FakeWindowSystem.h"
#include "raster/MapRaster.h"
#include "tools/testwindow/TestPattern.h"

namespace {

// An image of the given size with `black` pure black pixels first (row by
// row) and the marker colour everywhere else.
QImage WithBlackPixels(int width, int height, int black, QRgb marker)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(marker);
    for (int i = 0; i < black; ++i) {
        image.setPixel(i % width, i / width, qRgb(0, 0, 0));
    }
    return image;
}

// The 24-bit rows of image's top-left width x height pixels.
std::vector<unsigned char> Rows(const QImage& image, int width, int height)
{
    std::vector<unsigned char> rows;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = image.pixel(x, y);
            rows.push_back(static_cast<unsigned char>(qBlue(pixel)));
            rows.push_back(static_cast<unsigned char>(qGreen(pixel)));
            rows.push_back(static_cast<unsigned char>(qRed(pixel)));
        }
    }
    return rows;
}

TEST(CaptureWindow, WidthIsRoundedDownToAMultipleOfFour)
{
    struct Case
    {
        int windowWidth;
        int expectedWidth; // 0: the grab fails
    };
    const Case cases[] = {{1023, 1020}, {1024, 1024}, {1021, 1020}, {7, 4}, {4, 4}, {3, 0}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windowWidth);
        FakeWindowSystem fake;
        const QImage shown = PatternImage(1, std::max(1, c.windowWidth), 60);
        const WindowHandle window = fake.AddWindow(
            {"carte", QRect(100, 50, c.windowWidth, 60), true, false, false, shown, {}});
        CaptureEx grabber(fake);
        unsigned char* raw = reinterpret_cast<unsigned char*>(&grabber); // overwritten
        const int result = grabber.CaptureWindow(window, &raw, true);
        RasterPtr image(raw);
        if (c.expectedWidth == 0) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(image, nullptr);
            EXPECT_TRUE(grabber.Pixels().empty());
            continue;
        }
        ASSERT_NE(result, 0);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(grabber.Width(), c.expectedWidth);
        EXPECT_EQ(grabber.Height(), 60);
        EXPECT_EQ(grabber.BitsPerPixel(), 24);
        EXPECT_EQ(RasterWidth(image.get()), c.expectedWidth);
        EXPECT_EQ(RasterHeightField(image.get()), -60);
        // The leftmost columns, byte for byte, in the buffer and the image.
        const std::vector<unsigned char> expected = Rows(shown, c.expectedWidth, 60);
        EXPECT_EQ(grabber.Pixels(), expected);
        EXPECT_EQ(std::memcmp(RasterPixels(image.get()), expected.data(), expected.size()), 0);
    }
}

TEST(CaptureWindow, CaptureImageHeaderFields)
{
    FakeWindowSystem fake;
    const WindowHandle window = fake.AddWindow(
        {"carte", QRect(0, 0, 10, 3), true, false, false, PatternImage(2, 10, 3), {}});
    CaptureEx grabber(fake);
    unsigned char* raw = nullptr;
    ASSERT_NE(grabber.CaptureWindow(window, &raw, true), 0);
    RasterPtr image(raw);
    const unsigned char* b = image.get();
    const std::uint32_t pixelBytes = 8 * 3 * 3;
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(RasterGetInt(b, RasterField::kFileSize), std::int32_t(54 + pixelBytes));
    EXPECT_EQ(RasterGetInt(b, 6), 0);
    EXPECT_EQ(RasterGetInt(b, RasterField::kPixelOffset), 54);
    EXPECT_EQ(RasterGetInt(b, RasterField::kInfoSize), 40);
    EXPECT_EQ(RasterGetInt(b, RasterField::kWidth), 8);
    EXPECT_EQ(RasterGetInt(b, RasterField::kHeight), -3);
    EXPECT_EQ(RasterGetShort(b, RasterField::kPlanes), 1);
    EXPECT_EQ(RasterGetShort(b, RasterField::kBitCount), 24);
    EXPECT_EQ(RasterGetInt(b, RasterField::kCompression), 0);
    EXPECT_EQ(RasterGetInt(b, RasterField::kImageSize), std::int32_t(pixelBytes));
    for (int offset = 38; offset < 54; ++offset) {
        EXPECT_EQ(b[offset], 0) << offset;
    }
    EXPECT_EQ(RasterFileSize(b), 54 + pixelBytes);
}

TEST(CaptureWindow, KeepsTheRenderingWithFewestBlackPixels)
{
    struct Case
    {
        const char* name;
        std::vector<int> blackCounts; // one per rendering; the last one repeats
        int expectedRenderings;
        int expectedKept; // index into blackCounts
    };
    const Case cases[] = {
        // Each rendering better than the one before: goes on until four in a
        // row bring nothing new.
        {"falling", {50, 40, 30, 20, 10}, 9, 4},
        {"falling longer", {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, 14, 9},
        // Equal counts keep the earliest.
        {"ties", {5, 5, 5, 5, 5}, 5, 0},
        {"tie after a drop", {8, 3, 3, 3, 3, 3}, 6, 1},
        // A new minimum on the fifth rendering restarts the count...
        {"late minimum", {9, 9, 9, 9, 3}, 9, 4},
        // ...but one after four stale renderings is never seen.
        {"too late", {9, 9, 9, 9, 9, 3}, 5, 0},
        {"rising", {1, 2, 3, 4, 5}, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindowSystem fake;
        FakeWindow window{"carte", QRect(0, 0, 16, 8), true, false, false, QImage(), {}};
        // The marker colour tells the renderings apart.
        for (std::size_t i = 0; i < c.blackCounts.size(); ++i) {
            window.renderings.push_back(
                WithBlackPixels(16, 8, c.blackCounts[i], qRgb(10, 20, int(i) + 1)));
        }
        window.image = window.renderings.back();
        const WindowHandle handle = fake.AddWindow(window);
        CaptureEx grabber(fake);
        unsigned char* raw = nullptr;
        ASSERT_NE(grabber.CaptureWindow(handle, &raw, true), 0);
        RasterPtr image(raw);
        EXPECT_EQ(fake.RenderCount(handle), c.expectedRenderings);
        const QImage kept = WithBlackPixels(16, 8, c.blackCounts[std::size_t(c.expectedKept)],
                                            qRgb(10, 20, c.expectedKept + 1));
        EXPECT_EQ(grabber.Pixels(), Rows(kept, 16, 8));
        EXPECT_EQ(std::memcmp(RasterPixels(image.get()), grabber.Pixels().data(),
                              grabber.Pixels().size()),
                  0);
    }
}

TEST(CaptureWindow, FailsForMinimisedHiddenOrVanishedWindows)
{
    FakeWindowSystem fake;
    const QImage shown = PatternImage(1, 40, 60);
    const WindowHandle minimised =
        fake.AddWindow({"réduite", QRect(0, 0, 40, 60), true, true, false, shown, {}});
    const WindowHandle hidden =
        fake.AddWindow({"cachée", QRect(0, 0, 40, 60), false, false, false, shown, {}});
    const WindowHandle shownWindow =
        fake.AddWindow({"montrée", QRect(0, 0, 40, 60), true, false, false, shown, {}});
    CaptureEx grabber(fake);
    ASSERT_NE(grabber.CaptureWindow(shownWindow, nullptr, false), 0);
    ASSERT_FALSE(grabber.Pixels().empty());

    for (WindowHandle window : {minimised, hidden, WindowHandle(0x7777)}) {
        SCOPED_TRACE(window);
        unsigned char* raw = reinterpret_cast<unsigned char*>(&fake);
        EXPECT_EQ(grabber.CaptureWindow(window, &raw, true), 0);
        EXPECT_EQ(raw, nullptr);
        // The previous grab is not passed off as this window's.
        EXPECT_TRUE(grabber.Pixels().empty());
        EXPECT_EQ(grabber.Width(), 0);
    }
}

TEST(CaptureWindow, WithoutTheFlagNoImageIsBuilt)
{
    FakeWindowSystem fake;
    const WindowHandle window = fake.AddWindow(
        {"carte", QRect(0, 0, 12, 5), true, false, false, PatternImage(1, 12, 5), {}});
    CaptureEx grabber(fake);
    unsigned char sentinel = 0;
    unsigned char* raw = &sentinel;
    EXPECT_NE(grabber.CaptureWindow(window, &raw, false), 0);
    EXPECT_EQ(raw, &sentinel);
    EXPECT_EQ(grabber.Pixels(), Rows(PatternImage(1, 12, 5), 12, 5));
    // No out-pointer at all is fine too.
    EXPECT_NE(grabber.CaptureWindow(window, nullptr, true), 0);
}

TEST(CaptureScreen, GrabsTheWholeScreenOnceWithItsWidthRounded)
{
    FakeWindowSystem fake(QSize(1023, 40));
    fake.SetDesktopColor(QColor(7, 8, 9));
    const WindowHandle window = fake.AddWindow(
        {"carte", QRect(1000, 10, 30, 20), true, false, false, PatternImage(1, 30, 20), {}});
    CaptureEx grabber(fake);
    unsigned char* raw = nullptr;
    grabber.CaptureScreen(&raw, true);
    RasterPtr image(raw);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(RasterWidth(image.get()), 1020);
    EXPECT_EQ(RasterHeightField(image.get()), -40);
    EXPECT_EQ(grabber.Width(), 1020);
    EXPECT_EQ(fake.RenderCount(window), 0);
    const auto pixel = [&](int x, int y) {
        const unsigned char* p = RasterPixels(image.get()) + (std::size_t(y) * 1020 + x) * 3;
        return qRgb(p[2], p[1], p[0]);
    };
    EXPECT_EQ(pixel(0, 0), qRgb(7, 8, 9));
    EXPECT_EQ(pixel(1019, 29) & 0xffffff, PatternColor(1, 19, 19));

    FakeWindowSystem noScreen(QSize(0, 0));
    CaptureEx failing(noScreen);
    raw = reinterpret_cast<unsigned char*>(&noScreen);
    failing.CaptureScreen(&raw, true);
    EXPECT_EQ(raw, nullptr);
    EXPECT_TRUE(failing.Pixels().empty());
}

TEST(DrawPreview, ScalesAndCentresWithButtonFaceMargins)
{
    struct Case
    {
        QSize buffer;
        QSize control;
        double scale;
        QRect drawn; // x0, y0, dw, dh
    };
    const Case cases[] = {
        {QSize(40, 20), QSize(100, 80), 1.0, QRect(30, 30, 40, 20)},
        {QSize(120, 60), QSize(100, 80), 0.5, QRect(20, 25, 60, 30)},
        // 44 x 0.3 = 13.2 drawn 13 wide at trunc(100 - 13.2) / 2 = 43;
        // 21 x 0.3 = 6.3 drawn 6 high at trunc(80 - 6.3) / 2 = 36.
        {QSize(44, 21), QSize(100, 80), 0.3, QRect(43, 36, 13, 6)},
        {QSize(100, 80), QSize(100, 80), 1.0, QRect(0, 0, 100, 80)},
    };
    const QColor face(200, 201, 202);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buffer.width());
        FakeWindowSystem fake;
        QImage red(c.buffer, QImage::Format_RGB32);
        red.fill(qRgb(255, 0, 0));
        const WindowHandle window =
            fake.AddWindow({"carte", QRect(QPoint(0, 0), c.buffer), true, false, false, red, {}});
        CaptureEx grabber(fake);
        ASSERT_NE(grabber.CaptureWindow(window, nullptr, false), 0);
        ASSERT_EQ(QSize(grabber.Width(), grabber.Height()), c.buffer);
        const QImage preview = grabber.PreviewImage(c.control, c.scale, face);
        ASSERT_EQ(preview.size(), c.control);
        const QRect& d = c.drawn;
        EXPECT_EQ(preview.pixel(d.left(), d.top()), qRgb(255, 0, 0));
        EXPECT_EQ(preview.pixel(d.right(), d.bottom()), qRgb(255, 0, 0));
        if (d.left() > 0) {
            EXPECT_EQ(preview.pixel(d.left() - 1, d.top()), face.rgb());
        }
        if (d.top() > 0) {
            EXPECT_EQ(preview.pixel(d.left(), d.top() - 1), face.rgb());
        }
        if (d.right() + 1 < c.control.width()) {
            EXPECT_EQ(preview.pixel(d.right() + 1, d.bottom()), face.rgb());
        }
        if (d.bottom() + 1 < c.control.height()) {
            EXPECT_EQ(preview.pixel(d.right(), d.bottom() + 1), face.rgb());
        }
        EXPECT_EQ(preview.pixel(0, 0), d.topLeft() == QPoint(0, 0) ? qRgb(255, 0, 0) : face.rgb());
    }
}

TEST(DrawPreview, ShowsThePreviewInTheControlAndNothingWhenEmpty)
{
    FakeWindowSystem fake;
    const WindowHandle window = fake.AddWindow(
        {"carte", QRect(0, 0, 40, 20), true, false, false, PatternImage(1, 40, 20), {}});
    QLabel control;
    control.resize(100, 80);
    CaptureEx grabber(fake);
    grabber.DrawPreview(&control, 1.0);
    EXPECT_TRUE(control.pixmap().isNull());

    ASSERT_NE(grabber.CaptureWindow(window, nullptr, false), 0);
    grabber.DrawPreview(&control, 1.0);
    const QImage shown = control.pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage expected =
        grabber.PreviewImage(QSize(100, 80), 1.0, control.palette().color(QPalette::Button));
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(shown.pixel(30, 30) & 0xffffff, PatternColor(1, 0, 0));
    EXPECT_EQ(shown.pixel(69, 49) & 0xffffff, PatternColor(1, 39, 19));
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
