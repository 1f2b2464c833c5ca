#include <vector>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>

#include <gtest/gtest.h>

#include "TestGif.h"
#include "capture/ImageStatic.h"
#include "capture/ImageStatic2.h"
#include "capture/MemDC.h"
#include "tests/support/Wait.h"

namespace {

QByteArray PngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray SolidPng(int w, int h, const QColor& colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return PngOf(image);
}

QColor Face(const QWidget& w)
{
    return w.palette().color(QPalette::Button);
}

// Records the frames an animated control shows, in order.
struct FrameLog
{
    explicit FrameLog(CImageStatic& control)
    {
        QObject::connect(&control, &CImageStatic::frameShown,
                         [this](int frame) { frames.push_back(frame); });
    }
    std::vector<int> frames;
};

TEST(ImageStatic, FitRectCentresWithoutEnlarging)
{
    struct Case
    {
        QSize picture, client;
        QRect expected;
    } const cases[] = {
        {{100, 50}, {400, 400}, {150, 175, 100, 50}}, {{800, 400}, {400, 400}, {0, 100, 400, 200}},
        {{30, 90}, {100, 60}, {40, 0, 20, 60}},       {{401, 401}, {400, 400}, {0, 0, 400, 400}},
        {{400, 400}, {400, 400}, {0, 0, 400, 400}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CImageStatic::FitRect(c.picture, c.client), c.expected)
            << c.picture.width() << "x" << c.picture.height();
    }
}

TEST(ImageStatic, SmallPictureIsDrawnAtItsSizeInTheMiddle)
{
    CImageStatic control;
    control.resize(400, 400);
    control.show();
    ASSERT_TRUE(control.LoadImageBytes(SolidPng(100, 50, Qt::red)));
    EXPECT_EQ(control.PictureSize(), QSize(100, 50));

    const QImage shot = control.grab().toImage();
    const QColor face = Face(control);
    EXPECT_EQ(shot.pixelColor(150, 175), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(249, 224), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(149, 175), face);
    EXPECT_EQ(shot.pixelColor(250, 224), face);
    EXPECT_EQ(shot.pixelColor(200, 174), face);
    EXPECT_EQ(shot.pixelColor(200, 225), face);

    // A larger picture is reduced to fit, keeping its proportions.
    ASSERT_TRUE(control.LoadImageBytes(SolidPng(800, 400, Qt::blue)));
    const QImage reduced = control.grab().toImage();
    EXPECT_EQ(reduced.pixelColor(0, 100), QColor(Qt::blue));
    EXPECT_EQ(reduced.pixelColor(399, 299), QColor(Qt::blue));
    EXPECT_EQ(reduced.pixelColor(200, 99), face);
    EXPECT_EQ(reduced.pixelColor(200, 300), face);
}

TEST(ImageStatic, EmptyOrUndecodableBytesLeaveNoVideo)
{
    CImageStatic control;
    control.resize(200, 100);
    control.show();
    ASSERT_TRUE(control.LoadImageBytes(SolidPng(10, 10, Qt::blue)));

    EXPECT_FALSE(control.LoadImageBytes(nullptr, 0));
    EXPECT_FALSE(control.HasPicture());
    const QByteArray garbage("this is not a picture at all");
    EXPECT_FALSE(control.LoadImageBytes(garbage));
    EXPECT_FALSE(control.HasPicture());
    EXPECT_FALSE(control.LoadImageBytes(garbage.constData(), 0));

    // The face colour everywhere but where "No video" is written.
    const QImage shot = control.grab().toImage();
    const QColor face = Face(control);
    int textPixels = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (shot.pixelColor(x, y) != face) {
                ++textPixels;
                EXPECT_TRUE(x > 40 && x < 160 && y > 30 && y < 70) << x << "," << y;
            }
        }
    }
    EXPECT_GT(textPixels, 20);
}

TEST(ImageStatic, AnimationPlaysItsLoopsAndStopsOnTheLastFrame)
{
    CImageStatic control;
    control.resize(20, 20);
    FrameLog log(control);
    control.show();
    ASSERT_TRUE(control.LoadImageBytes(MakeTestGif(8, 8, {{0, 1}, {1, 1}, {2, 1}}, 2)));

    ASSERT_TRUE(WaitFor([&] { return control.LoopCount() == 0; }, 10000));
    EXPECT_EQ(log.frames, (std::vector<int>{0, 1, 2, 0, 1, 2}));
    EXPECT_EQ(control.FrameIndex(), 2);
    EXPECT_EQ(control.FrameTimerInterval(), 0);
    EXPECT_EQ(control.grab().toImage().pixelColor(10, 10), QColor(Qt::blue));
}

TEST(ImageStatic, ZeroLoopCountCyclesForEver)
{
    CImageStatic control;
    control.resize(20, 20);
    FrameLog log(control);
    control.show();
    ASSERT_TRUE(control.LoadImageBytes(MakeTestGif(8, 8, {{0, 1}, {1, 1}, {2, 1}}, 0)));

    ASSERT_TRUE(WaitFor([&] { return log.frames.size() >= 10; }, 10000));
    EXPECT_EQ(control.LoopCount(), -2);
    EXPECT_GT(control.FrameTimerInterval(), 0);
    for (std::size_t i = 0; i < log.frames.size(); ++i) {
        EXPECT_EQ(log.frames[i], int(i % 3));
    }
}

TEST(ImageStatic, FrameDelaysComeFromTheFileWithATenMillisecondFloor)
{
    // Delays of 25 hundredths, none, and 0: the timer runs 250, 10 and 10 ms.
    CImageStatic control;
    control.resize(20, 20);
    std::vector<int> intervals;
    QObject::connect(&control, &CImageStatic::frameShown,
                     [&] { intervals.push_back(control.FrameTimerInterval()); });
    control.show();
    ASSERT_TRUE(control.LoadImageBytes(MakeTestGif(8, 8, {{0, 25}, {1, {}}, {2, 0}}, 1)));
    ASSERT_TRUE(WaitFor([&] { return control.LoopCount() == 0; }, 10000));
    EXPECT_EQ(intervals, (std::vector<int>{250, 10, 10}));

    // Without a loop extension the animation plays once.
    intervals.clear();
    ASSERT_TRUE(control.LoadImageBytes(MakeTestGif(8, 8, {{3, 1}, {1, 1}}, std::nullopt)));
    ASSERT_TRUE(WaitFor([&] { return control.LoopCount() == 0; }, 10000));
    EXPECT_EQ(intervals.size(), 2u);
    EXPECT_EQ(control.FrameIndex(), 1);
}

TEST(ImageStatic, LoadingRestartsTheAnimation)
{
    CImageStatic control;
    control.resize(20, 20);
    control.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
    ASSERT_TRUE(control.LoadImageBytes(MakeTestGif(8, 8, {{0, 100}, {1, 100}}, 0)));
    EXPECT_EQ(control.FrameTimerInterval(), 1000);
    ASSERT_TRUE(control.LoadImageBytes(SolidPng(8, 8, Qt::white)));
    EXPECT_EQ(control.FrameTimerInterval(), 0);
    EXPECT_EQ(control.FrameIndex(), 0);
    EXPECT_EQ(control.LoopCount(), -1);
}

TEST(ImageStatic2, OutlineAndDimmingOfTheSelection)
{
    CImageStatic2 control;
    control.resize(200, 100);
    control.show();
    ASSERT_TRUE(control.LoadImageBytes(SolidPng(200, 100, Qt::green)));

    control.SetSelection(50, 20, 150, 80, true);
    QImage shot = control.grab().toImage();
    EXPECT_EQ(shot.pixelColor(10, 10), QColor(Qt::green)); // not dimmed yet
    EXPECT_EQ(shot.pixelColor(100, 50), QColor(Qt::green));
    for (const QPoint& p : {QPoint(50, 50), QPoint(150, 50), QPoint(100, 20), QPoint(100, 80)}) {
        const QColor c = shot.pixelColor(p);
        EXPECT_TRUE(c == Qt::white || c == Qt::black) << p.x() << "," << p.y();
    }
    EXPECT_EQ(shot.pixelColor(151, 50), QColor(Qt::green));
    EXPECT_EQ(shot.pixelColor(49, 50), QColor(Qt::green));

    control.SetSelectionDone(true);
    shot = control.grab().toImage();
    const QColor dimmed = shot.pixelColor(10, 10);
    EXPECT_EQ(dimmed.red(), 0);
    EXPECT_NEAR(dimmed.green(), 255 * 63 / 255, 2);
    for (const QPoint& p : {QPoint(100, 5), QPoint(100, 95), QPoint(20, 50), QPoint(180, 50)}) {
        EXPECT_EQ(shot.pixelColor(p), dimmed) << p.x() << "," << p.y();
    }
    EXPECT_EQ(shot.pixelColor(100, 50), QColor(Qt::green));

    control.SetSelection(0, 0, 0, 0, false);
    shot = control.grab().toImage();
    EXPECT_EQ(shot.pixelColor(10, 10), QColor(Qt::green));
    EXPECT_EQ(shot.pixelColor(50, 50), QColor(Qt::green));
}

TEST(ImageStatic2, BackgroundIsItsColourOrWhatLiesBelow)
{
    QWidget parent;
    parent.resize(100, 100);
    QPalette red = parent.palette();
    red.setColor(QPalette::Window, Qt::red);
    parent.setPalette(red);
    parent.setAutoFillBackground(true);
    CImageStatic2 control(&parent);
    control.setGeometry(10, 10, 50, 50);
    parent.show();

    EXPECT_EQ(control.BackgroundColor(), Face(control));
    control.SetBackgroundColor(Qt::blue);
    EXPECT_EQ(parent.grab().toImage().pixelColor(30, 30), QColor(Qt::blue));
    control.SetBackgroundColor(Qt::blue, false, true);
    EXPECT_EQ(parent.grab().toImage().pixelColor(30, 30), QColor(Qt::red));
    // A picture smaller than the control leaves the background around it.
    ASSERT_TRUE(control.LoadImageBytes(SolidPng(10, 10, Qt::green)));
    const QImage shot = parent.grab().toImage();
    EXPECT_EQ(shot.pixelColor(35, 35), QColor(Qt::green));
    EXPECT_EQ(shot.pixelColor(15, 15), QColor(Qt::red));
}

TEST(MemDC, BuffersOnScreenTargetsAndDrawsStraightIntoPrinters)
{
    QImage target(40, 40, QImage::Format_RGB32);
    target.fill(Qt::white);
    {
        QPainter painter(&target);
        CMemDC dc(painter, QRect(10, 10, 20, 20), Qt::blue);
        ASSERT_TRUE(dc.IsOffScreen());
        dc.Painter().fillRect(15, 15, 5, 5, Qt::red);
        // Nothing reaches the target before the context ends.
        EXPECT_EQ(target.pixelColor(16, 16), QColor(Qt::white));
    }
    EXPECT_EQ(target.pixelColor(12, 12), QColor(Qt::blue));
    EXPECT_EQ(target.pixelColor(16, 16), QColor(Qt::red));
    EXPECT_EQ(target.pixelColor(29, 29), QColor(Qt::blue));
    EXPECT_EQ(target.pixelColor(5, 5), QColor(Qt::white));
    EXPECT_EQ(target.pixelColor(30, 30), QColor(Qt::white));

    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter printer(&writer);
    CMemDC direct(printer, QRect(0, 0, 100, 100), Qt::white);
    EXPECT_FALSE(direct.IsOffScreen());
    EXPECT_EQ(&direct.Painter(), &printer);
}

} // namespace
