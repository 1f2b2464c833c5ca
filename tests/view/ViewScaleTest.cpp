// The view on a desktop scaled by 2 (QT_SCALE_FACTOR=2): every Qt pixel is
// 2 x 2 device pixels, and the view counts device pixels, so that 100 % shows
// one map pixel per pixel of the screen.

#include <QTest>

#include <gtest/gtest.h>

#include "ViewTestSupport.h"
#include "document/CommandIds.h"

TEST(ViewAtDesktopScale2, AMapPixelIsOneDevicePixelAt100Percent)
{
    ViewHarness h; // 400 x 300 of Qt's pixels
    ASSERT_EQ(h.view->devicePixelRatioF(), 2.0) << "run with QT_SCALE_FACTOR=2";
    EXPECT_EQ(h.view->ClientSize(), QSize(800, 600));
    h.OpenMap(300, 200);
    EXPECT_EQ(h.doc.GetZoom(), 1);
    EXPECT_EQ(h.view->GetMarginX(), 250);
    EXPECT_EQ(h.view->GetMarginY(), 200);
    h.bar->UpdatePanes();
    EXPECT_EQ(h.bar->PaneText(ID_INDICATOR_ZOOM), QStringLiteral("100 %"));

    const QImage shot = h.Grab();
    ASSERT_EQ(shot.size(), QSize(800, 600));
    int wrong = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 300; ++x) {
            wrong += shot.pixelColor(250 + x, 200 + y) != MapPixel(x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
    const QColor workspace(h.view->palette().color(QPalette::Dark).rgb());
    EXPECT_EQ(shot.pixelColor(249, 300), workspace);
    EXPECT_EQ(shot.pixelColor(550, 300), workspace);
}

TEST(ViewAtDesktopScale2, TheMouseAndTheFitCountDevicePixels)
{
    ViewHarness h;
    ASSERT_EQ(h.view->devicePixelRatioF(), 2.0) << "run with QT_SCALE_FACTOR=2";
    h.OpenMap(1000, 700); // scrolled both ways at 100 %
    // Qt's (100, 80) is the device's (200, 160): map (200, 160) at 100 %.
    EXPECT_EQ(h.view->ClientToMap(QPoint(200, 160)), QPoint(200, 160));
    h.view->OnCmdMsg(ID_TOOL_CROP);
    QTest::mousePress(h.Client(), Qt::LeftButton, {}, QPoint(100, 80));
    QTest::mouseMove(h.Client(), QPoint(150, 120));
    QTest::mouseMove(h.Client(), QPoint(200, 130));
    EXPECT_EQ(h.view->GetStartPoint(), QPoint(200, 160));
    EXPECT_EQ(h.view->GetEndPoint(), QPoint(400, 260));
    h.prompts.AnswerNext(false);
    QTest::mouseRelease(h.Client(), Qt::LeftButton, {}, QPoint(200, 130));

    // The whole map fits 800 x 600 device pixels at 70 %, not at 100 %.
    h.view->OnCmdMsg(ID_VIEW_ZOOM_FIT);
    EXPECT_EQ(h.doc.GetZoom(), 0.7);
    EXPECT_TRUE(h.view->MapFitsClient());
}
