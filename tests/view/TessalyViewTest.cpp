#include <vector>

#include <QApplication>
#include <QPaintEvent>
#include <QRegion>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "ViewTestSupport.h"
#include "document/CommandIds.h"
#include "document/DocMessages.h"
#include "raster/Placement.h"

namespace {

QColor Workspace(const CTessalyView& view)
{
    return QColor(view.palette().color(QPalette::Dark).rgb());
}

// The map pixel a client point shows, as the view picks it (full-size
// display bitmap): from the display bitmap at zoom 1 and above, below 1 from
// the smallest of its halvings (each ceil(w / 2) x ceil(h / 2)) that is still
// at least the zoomed size; zoomed pixel z shows pixel z * w / W' of it.
QColor ExpectedPixel(const ViewHarness& h, const QPoint& client)
{
    const QPoint scroll = h.view->GetScrollPosition();
    const QSize zoomed = h.doc.GetZoomedSize();
    const int zx =
        h.view->GetMarginX() < 0 ? client.x() + scroll.x() : client.x() - h.view->GetMarginX();
    const int zy =
        h.view->GetMarginY() < 0 ? client.y() + scroll.y() : client.y() - h.view->GetMarginY();
    QSize size(h.doc.GetMapWidth(), h.doc.GetMapHeight());
    int level = 0;
    for (QSize half((size.width() + 1) / 2, (size.height() + 1) / 2);
         half.width() >= zoomed.width() && half.height() >= zoomed.height() &&
         (size.width() > 1 || size.height() > 1);
         half = QSize((half.width() + 1) / 2, (half.height() + 1) / 2)) {
        size = half;
        ++level;
    }
    const int x = int(qint64(zx) * size.width() / zoomed.width());
    const int y = int(qint64(zy) * size.height() / zoomed.height());
    if (level == 0) {
        return MapPixel(x, y);
    }
    const QImage* display = h.doc.LockDisplayBitmap();
    if (display == nullptr) {
        return {};
    }
    const QColor pixel = h.doc.GetDisplayLevels().Level(level).pixelColor(x, y);
    h.doc.UnlockDisplayBitmap();
    return pixel;
}

void Drag(QWidget* client, const QPoint& from, const QPoint& to,
          Qt::KeyboardModifiers modifiers = {})
{
    QTest::mousePress(client, Qt::LeftButton, modifiers, from);
    QTest::mouseMove(client, (from + to) / 2);
    QTest::mouseMove(client, to);
    QTest::mouseRelease(client, Qt::LeftButton, modifiers, to);
}

TEST(TessalyView, ZoomStepsAlongTheLadderAndStopsAtItsEnds)
{
    ViewHarness h;
    h.OpenMap(1000, 500);
    bool enabled = false;
    bool checked = false;

    const std::vector<double> up = {1.5, 2, 3, 5, 7, 10, 10};
    for (double z : up) {
        h.view->OnCmdMsg(ID_ZOOM_IN);
        EXPECT_EQ(h.doc.GetZoom(), z);
        EXPECT_EQ(h.view->GetScrollSizes(), QSize(int(z * 1000 + 0.5), int(z * 500 + 0.5)));
    }
    ASSERT_TRUE(h.view->OnUpdateCmdUI(ID_ZOOM_IN, &enabled, &checked));
    EXPECT_FALSE(enabled);
    h.view->OnCmdMsg(ID_ZOOM_IN_PLUS);
    EXPECT_EQ(h.doc.GetZoom(), 10);

    const std::vector<double> down = {7,   5,    3,   2,    1.5,  1,    0.7,  0.5,  0.3,
                                      0.2, 0.15, 0.1, 0.07, 0.05, 0.03, 0.02, 0.01, 0.01};
    for (double z : down) {
        h.view->OnCmdMsg(ID_ZOOM_OUT);
        EXPECT_EQ(h.doc.GetZoom(), z);
    }
    ASSERT_TRUE(h.view->OnUpdateCmdUI(ID_ZOOM_OUT, &enabled, &checked));
    EXPECT_FALSE(enabled);
    ASSERT_TRUE(h.view->OnUpdateCmdUI(ID_ZOOM_IN, &enabled, &checked));
    EXPECT_TRUE(enabled);
    h.view->OnCmdMsg(ID_ZOOM_OUT_MINUS);
    EXPECT_EQ(h.doc.GetZoom(), 0.01);
    h.view->OnCmdMsg(ID_ZOOM_IN_EQUALS);
    EXPECT_EQ(h.doc.GetZoom(), 0.02);
}

TEST(TessalyView, WithoutAMapZoomAndToolsAreOff)
{
    ViewHarness h;
    bool enabled = true;
    bool checked = true;
    for (int id : {ID_ZOOM_IN, ID_ZOOM_OUT, ID_TOOL_MOVE, ID_TOOL_ZOOM, ID_TOOL_CROP, ID_TOOL_ERASE,
                   ID_TOOL_CALIBRATE, ID_FILE_SAVE, ID_FILE_SAVE_PNG, ID_FILE_PRINT,
                   ID_VIEW_ZOOM_FIT, ID_VIEW_ZOOM_ACTUAL}) {
        ASSERT_TRUE(h.view->OnUpdateCmdUI(id, &enabled, &checked)) << id;
        EXPECT_FALSE(enabled) << id;
        EXPECT_FALSE(checked) << id;
    }
    ASSERT_TRUE(h.view->OnUpdateCmdUI(ID_FILE_OPEN, &enabled, &checked));
    EXPECT_TRUE(enabled);
    EXPECT_FALSE(h.view->OnUpdateCmdUI(ID_CAPTURE, &enabled, &checked));
    EXPECT_FALSE(h.view->OnCmdMsg(ID_CAPTURE));

    h.view->OnCmdMsg(ID_ZOOM_IN_PLUS);
    h.view->OnCmdMsg(ID_ZOOM_OUT_MINUS);
    h.view->OnCmdMsg(ID_VIEW_ZOOM_FIT);
    EXPECT_EQ(h.doc.GetZoom(), 1);
    // Only the workspace colour.
    EXPECT_EQ(h.Grab().pixelColor(200, 150), Workspace(*h.view));
}

TEST(TessalyView, ToolCommandsSetTheToolAndItsCheckMark)
{
    ViewHarness h;
    h.OpenMap(300, 200);
    bool enabled = false;
    bool checked = false;
    for (int id : {ID_TOOL_ZOOM, ID_TOOL_CROP, ID_TOOL_ERASE, ID_TOOL_MOVE}) {
        ASSERT_TRUE(h.view->OnCmdMsg(id));
        EXPECT_EQ(ViewToolCommand(h.view->GetTool()), id);
        for (int other : {ID_TOOL_ZOOM, ID_TOOL_CROP, ID_TOOL_ERASE, ID_TOOL_MOVE}) {
            ASSERT_TRUE(h.view->OnUpdateCmdUI(other, &enabled, &checked));
            EXPECT_TRUE(enabled);
            EXPECT_EQ(checked, other == id);
        }
    }
    h.view->OnCmdMsg(ID_TOOL_CALIBRATE);
    EXPECT_EQ(h.view->GetTool(), ViewTool::Calibrate);
    EXPECT_EQ(h.prompts.HelpMessages(), (std::vector<int>{50}));
    ASSERT_TRUE(h.view->OnUpdateCmdUI(ID_TOOL_CALIBRATE, &enabled, &checked));
    EXPECT_TRUE(enabled);
    EXPECT_FALSE(checked);
}

TEST(TessalyView, SmallMapIsCentredAndMarginsFollowTheZoom)
{
    ViewHarness h;
    h.OpenMap(1000, 500);
    struct Case
    {
        double zoom;
        QSize zoomed;
        int marginX, marginY;
    } const cases[] = {
        {0.3, {300, 150}, 50, 75},
        {0.15, {150, 75}, 125, 112},
        {0.5, {500, 250}, -1, 25},
        {1, {1000, 500}, -1, -1},
    };
    for (const Case& c : cases) {
        h.SetZoom(c.zoom);
        EXPECT_EQ(h.doc.GetZoomedSize(), c.zoomed) << c.zoom;
        const QImage shot = h.Grab();
        EXPECT_EQ(h.view->GetMarginX(), c.marginX) << c.zoom;
        EXPECT_EQ(h.view->GetMarginY(), c.marginY) << c.zoom;
        const int left = std::max(0, c.marginX);
        const int top = std::max(0, c.marginY);
        // The map from the margins on (its first pixel, or below zoom 1 the
        // mean of its first square), the workspace around it.
        EXPECT_EQ(shot.pixelColor(left, top), ExpectedPixel(h, QPoint(left, top))) << c.zoom;
        EXPECT_NE(shot.pixelColor(left, top), Workspace(*h.view)) << c.zoom;
        if (c.marginX > 0) {
            EXPECT_EQ(shot.pixelColor(c.marginX - 1, top + 5), Workspace(*h.view));
            EXPECT_EQ(shot.pixelColor(c.marginX + c.zoomed.width(), top + 5), Workspace(*h.view));
        }
        if (c.marginY > 0) {
            EXPECT_EQ(shot.pixelColor(left + 5, c.marginY - 1), Workspace(*h.view));
            EXPECT_EQ(shot.pixelColor(left + 5, c.marginY + c.zoomed.height()), Workspace(*h.view));
        }
        for (const QPoint& p : {QPoint(left + 7, top + 3), QPoint(left + 40, top + 21)}) {
            EXPECT_EQ(shot.pixelColor(p), ExpectedPixel(h, p)) << c.zoom;
        }
    }
}

TEST(TessalyView, ScrolledMapPaintsTheVisiblePartAtEveryZoom)
{
    ViewHarness h;
    h.OpenMap(1000, 500);
    for (double z : {1.0, 1.5, 3.0, 10.0}) {
        h.SetZoom(z);
        const QSize zoomed = h.doc.GetZoomedSize();
        h.view->ScrollToPosition(QPoint(zoomed.width() / 3, zoomed.height() / 2));
        const QImage shot = h.Grab();
        for (const QPoint& p : {QPoint(0, 0), QPoint(399, 299), QPoint(123, 77), QPoint(311, 5)}) {
            EXPECT_EQ(shot.pixelColor(p), ExpectedPixel(h, p)) << z << " " << p.x() << "," << p.y();
        }
    }
}

TEST(TessalyView, ClientPointsConvertToMapPoints)
{
    ViewHarness h;
    h.OpenMap(1000, 500);
    h.SetZoom(2);
    h.view->ScrollToPosition(QPoint(100, 50));
    QPointF exact;
    EXPECT_EQ(h.view->ClientToMap(QPoint(10, 20), &exact), QPoint(55, 35));
    EXPECT_EQ(exact, QPointF(55, 35));
    EXPECT_EQ(h.view->ClientToMap(QPoint(11, 21), &exact), QPoint(56, 36)); // 55.5 rounds up
    EXPECT_EQ(exact, QPointF(55.5, 35.5));
    EXPECT_EQ(h.view->ClampedClientToMap(QPoint(-500, -500)), QPoint(0, 0));
    h.view->ScrollToPosition(QPoint(1700, 800));
    EXPECT_EQ(h.view->GetScrollPosition(), QPoint(1600, 700)); // range end
    EXPECT_EQ(h.view->ClampedClientToMap(QPoint(5000, 5000)), QPoint(1000, 500));
    EXPECT_EQ(h.view->MapToClient(QPoint(900, 400)), QPoint(200, 100));

    // Centred: margins count.
    h.SetZoom(0.3);
    h.Grab();
    ASSERT_EQ(h.view->GetMarginX(), 50);
    EXPECT_EQ(h.view->ClientToMap(QPoint(80, 90)), QPoint(100, 50));
    EXPECT_EQ(h.view->ClampedClientToMap(QPoint(390, 290)), QPoint(1000, 500));
    EXPECT_EQ(h.view->ClampedClientToMap(QPoint(3, 3)), QPoint(0, 0));
    EXPECT_TRUE(h.view->IsOutsideMap(QPoint(49, 100)));
    EXPECT_FALSE(h.view->IsOutsideMap(QPoint(50, 75)));
    EXPECT_FALSE(h.view->IsOutsideMap(QPoint(350, 225)));
    EXPECT_TRUE(h.view->IsOutsideMap(QPoint(351, 100)));
    EXPECT_EQ(h.view->MapToClient(QPoint(1000, 500)), QPoint(350, 225));
}

TEST(TessalyView, ZoomCommandsKeepTheCentre)
{
    ViewHarness h;
    h.OpenMap(1000, 500);
    h.view->ScrollToPosition(QPoint(300, 100));
    // Centre (500, 250) in map pixels; at 1.5 it lies at (750, 375).
    h.view->OnCmdMsg(ID_ZOOM_IN);
    EXPECT_EQ(h.view->GetScrollPosition(), QPoint(550, 225));
    h.view->OnCmdMsg(ID_ZOOM_OUT);
    EXPECT_EQ(h.view->GetScrollPosition(), QPoint(300, 100));
    // Down to a map that fits: no scrolling left.
    h.view->OnCmdMsg(ID_ZOOM_OUT);
    h.view->OnCmdMsg(ID_ZOOM_OUT);
    EXPECT_EQ(h.doc.GetZoom(), 0.5);
    EXPECT_EQ(h.view->GetScrollPosition(), QPoint(50, 0)); // 250 high: fits vertically
}

TEST(TessalyView, ZoomToolZoomsAtTheClickedPoint)
{
    ViewHarness h;
    h.OpenMap(1000, 500);
    h.view->OnCmdMsg(ID_TOOL_ZOOM);
    h.view->ScrollToPosition(QPoint(200, 100));
    QTest::mouseClick(h.Client(), Qt::LeftButton, {}, QPoint(300, 250)); // map (500, 350)
    EXPECT_EQ(h.doc.GetZoom(), 1.5);
    EXPECT_EQ(h.view->GetScrollPosition(), QPoint(550, 375));

    QTest::mouseClick(h.Client(), Qt::RightButton, {}, QPoint(200, 150)); // map (500, 350)
    EXPECT_EQ(h.doc.GetZoom(), 1);
    EXPECT_EQ(h.view->GetScrollPosition(), QPoint(300, 200));

    h.SetZoom(10);
    const QPoint before = h.view->GetScrollPosition();
    QTest::mouseClick(h.Client(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(h.doc.GetZoom(), 10);
    EXPECT_EQ(h.view->GetScrollPosition(), before);

    h.SetZoom(0.01);
    h.Grab();
    QTest::mouseClick(h.Client(), Qt::RightButton, {}, QPoint(200, 150));
    EXPECT_EQ(h.doc.GetZoom(), 0.01);
    // Clicks in the margin of the centred map do nothing.
    QTest::mouseClick(h.Client(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(h.doc.GetZoom(), 0.01);
}

TEST(TessalyView, PanMovesTheMapWithTheMouse)
{
    ViewHarness h;
    h.OpenMap(1000, 500);
    h.view->ScrollToPosition(QPoint(300, 100));
    QTest::mouseMove(h.Client(), QPoint(200, 150));
    EXPECT_EQ(h.view->CurrentCursor(), ViewCursor::Pan);
    QTest::mousePress(h.Client(), Qt::LeftButton, {}, QPoint(200, 150));
    EXPECT_TRUE(h.view->HasMouseCapture());
    EXPECT_EQ(h.view->CurrentCursor(), ViewCursor::Grab);
    QTest::mouseMove(h.Client(), QPoint(150, 120));
    EXPECT_EQ(h.view->GetScrollPosition(), QPoint(350, 130));
    QTest::mouseRelease(h.Client(), Qt::LeftButton, {}, QPoint(140, 110));
    EXPECT_EQ(h.view->GetScrollPosition(), QPoint(360, 140));
    EXPECT_FALSE(h.view->HasMouseCapture());

    // Dragged far: stops at the edges.
    Drag(h.Client(), QPoint(10, 10), QPoint(390, 290));
    EXPECT_EQ(h.view->GetScrollPosition(), QPoint(0, 0));

    // A map that fits has nothing to pan and never shows the pan cursor.
    h.SetZoom(0.3);
    h.Grab();
    QTest::mouseMove(h.Client(), QPoint(210, 160));
    EXPECT_EQ(h.view->CurrentCursor(), ViewCursor::Arrow);
    QTest::mousePress(h.Client(), Qt::LeftButton, {}, QPoint(200, 150));
    EXPECT_FALSE(h.view->HasMouseCapture());
    QTest::mouseRelease(h.Client(), Qt::LeftButton, {}, QPoint(200, 150));
}

struct BandCase
{
    const char* name;
    double zoom;
    QPoint scroll;
    QPoint from, to;
    DocRect expected;
};

class CropAndErase : public ::testing::TestWithParam<BandCase>
{
};

TEST_P(CropAndErase, CropAskedAndAppliedOnYesOnly)
{
    const BandCase& c = GetParam();
    ViewHarness h;
    h.OpenMap(1000, 500);
    h.SetZoom(c.zoom);
    h.view->ScrollToPosition(c.scroll);
    h.Grab();
    h.view->OnCmdMsg(ID_TOOL_CROP);

    // No: the map stays, the preview goes.
    // Left of the rectangle, greyed while the question is asked.
    const QPoint outside = h.view->MapToClient(QPoint(c.expected.left - 2, c.expected.top + 1));
    QColor outsideDuringQuestion;
    h.prompts.onPrompt = [&](const RecordingPrompts::Entry& asked) {
        if (asked.kind != RecordingPrompts::Entry::Confirm) {
            return;
        }
        EXPECT_TRUE(h.view->IsCropPending());
        outsideDuringQuestion = h.Grab().pixelColor(outside);
    };
    h.prompts.AnswerNext(false);
    Drag(h.Client(), c.from, c.to);
    ASSERT_EQ(h.prompts.Texts(RecordingPrompts::Entry::Confirm),
              (QStringList{QStringLiteral("Recadrer la carte ?")}));
    if (c.expected.left >= 2) {
        EXPECT_EQ(outsideDuringQuestion, Workspace(*h.view));
        EXPECT_NE(h.Grab().pixelColor(outside), Workspace(*h.view));
    }
    EXPECT_FALSE(h.view->IsBandActive());
    EXPECT_FALSE(h.view->IsCropPending());
    EXPECT_FALSE(h.view->HasMouseCapture());
    EXPECT_EQ(h.doc.GetMapWidth(), 1000);

    // Yes: the map becomes the rectangle.
    h.prompts.onPrompt = nullptr;
    h.prompts.AnswerNext(true);
    Drag(h.Client(), c.from, c.to);
    ASSERT_TRUE(h.WaitForMap(QSize(c.expected.Width(), c.expected.Height())));
    const QImage* image = h.doc.LockImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixelColor(0, 0), MapPixel(c.expected.left, c.expected.top));
    EXPECT_EQ(image->pixelColor(image->width() - 1, image->height() - 1),
              MapPixel(c.expected.right - 1, c.expected.bottom - 1));
    h.doc.UnlockImage();
}

TEST_P(CropAndErase, EraseAskedAndAppliedOnYesOnly)
{
    const BandCase& c = GetParam();
    ViewHarness h;
    h.OpenMap(1000, 500);
    h.SetZoom(c.zoom);
    h.view->ScrollToPosition(c.scroll);
    h.Grab();
    h.view->OnCmdMsg(ID_TOOL_ERASE);

    const QPoint inside = h.view->MapToClient(
        QPoint((c.expected.left + c.expected.right) / 2, (c.expected.top + c.expected.bottom) / 2));
    QColor insideDuringQuestion;
    h.prompts.onPrompt = [&](const RecordingPrompts::Entry& asked) {
        if (asked.kind != RecordingPrompts::Entry::Confirm) {
            return;
        }
        EXPECT_TRUE(h.view->IsErasePending());
        insideDuringQuestion = h.Grab().pixelColor(inside);
    };
    h.prompts.AnswerNext(false);
    Drag(h.Client(), c.from, c.to);
    ASSERT_EQ(h.prompts.Texts(RecordingPrompts::Entry::Confirm),
              (QStringList{QStringLiteral("Effacer cette zone de la carte ?")}));
    EXPECT_EQ(insideDuringQuestion, QColor(Qt::white));
    EXPECT_NE(h.Grab().pixelColor(inside), QColor(Qt::white));
    EXPECT_FALSE(h.view->IsBandActive());

    h.prompts.onPrompt = nullptr;
    h.prompts.AnswerNext(true);
    Drag(h.Client(), c.from, c.to);
    ASSERT_TRUE(WaitFor(
        [&] {
            if (h.doc.IsWorkerBusy() || !h.doc.IsMapShown()) {
                return false;
            }
            const QImage* image = h.doc.LockImage();
            const bool erased =
                image != nullptr && image->pixelColor(c.expected.left, c.expected.top) == Qt::white;
            h.doc.UnlockImage();
            return erased;
        },
        20000));
    const QImage* image = h.doc.LockImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), QSize(1000, 500));
    EXPECT_EQ(image->pixelColor(c.expected.right - 1, c.expected.bottom - 1), QColor(Qt::white));
    if (c.expected.right < 1000) {
        EXPECT_EQ(image->pixelColor(c.expected.right, c.expected.top),
                  MapPixel(c.expected.right, c.expected.top));
    }
    if (c.expected.left > 0) {
        EXPECT_EQ(image->pixelColor(c.expected.left - 1, c.expected.top),
                  MapPixel(c.expected.left - 1, c.expected.top));
    }
    h.doc.UnlockImage();
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, CropAndErase,
    ::testing::Values(
        BandCase{"Forwards", 1, {0, 0}, {50, 60}, {150, 160}, {50, 60, 150, 160}},
        BandCase{"Backwards", 1, {0, 0}, {150, 160}, {50, 60}, {50, 60, 150, 160}},
        BandCase{"ScrolledZoomed", 2, {200, 100}, {100, 50}, {300, 250}, {150, 75, 250, 175}},
        BandCase{
            "ClampedAtTheFarEdge", 1, {600, 200}, {300, 200}, {450, 350}, {900, 400, 1000, 500}},
        BandCase{"ClampedAtTheNearEdge", 1, {0, 0}, {100, 80}, {-50, -70}, {0, 0, 100, 80}},
        BandCase{"CentredClamped", 0.3, {0, 0}, {110, 90}, {395, 295}, {200, 50, 1000, 500}}),
    [](const ::testing::TestParamInfo<BandCase>& info) { return info.param.name; });

TEST(TessalyView, CtrlDragPansWithTheCropTool)
{
    ViewHarness h;
    h.OpenMap(1000, 500);
    h.view->ScrollToPosition(QPoint(300, 100));
    h.view->OnCmdMsg(ID_TOOL_CROP);
    QTest::mouseMove(h.Client(), QPoint(200, 150));
    EXPECT_EQ(h.view->CurrentCursor(), ViewCursor::Crop);

    QTest::mousePress(h.Client(), Qt::LeftButton, Qt::ControlModifier, QPoint(200, 150));
    EXPECT_TRUE(h.view->IsCtrlPan());
    EXPECT_EQ(h.view->CurrentCursor(), ViewCursor::Grab);
    QTest::mouseMove(h.Client(), QPoint(180, 140));
    QTest::mouseRelease(h.Client(), Qt::LeftButton, Qt::ControlModifier, QPoint(170, 130));
    EXPECT_EQ(h.view->GetScrollPosition(), QPoint(330, 120));
    EXPECT_FALSE(h.view->IsCtrlPan());
    EXPECT_FALSE(h.view->IsBandActive());
    EXPECT_TRUE(h.prompts.Texts(RecordingPrompts::Entry::Confirm).empty());
    EXPECT_EQ(h.view->GetTool(), ViewTool::Crop);

    // The next plain drag crops again.
    h.prompts.AnswerNext(false);
    Drag(h.Client(), QPoint(10, 10), QPoint(50, 50));
    EXPECT_EQ(h.prompts.Texts(RecordingPrompts::Entry::Confirm).size(), 1);
}

TEST(TessalyView, CalibrationLineGivesItsLengthInMapPixels)
{
    struct Case
    {
        double zoom;
        QPoint from, to;
        double length;
    } const cases[] = {
        {1, {10, 10}, {13, 14}, 5.0},
        {2, {20, 20}, {26, 28}, 5.0},
        {1, {40, 40}, {40, 40}, 0.0},
        {1, {100, 75}, {900, 900}, 375.0}, // the end stops at the map's corner (400, 300)
    };
    for (const Case& c : cases) {
        ViewHarness h;
        h.OpenMap(400, 300);
        if (c.zoom != 1) {
            h.SetZoom(c.zoom);
        }
        h.Grab();
        h.view->OnCmdMsg(ID_TOOL_CALIBRATE);
        QTest::mouseMove(h.Client(), c.from);
        EXPECT_EQ(h.view->CurrentCursor(), ViewCursor::Calibrate);
        QTest::mousePress(h.Client(), Qt::LeftButton, {}, c.from);
        EXPECT_TRUE(h.view->IsLineActive());
        QTest::mouseMove(h.Client(), c.to);
        QTest::mouseRelease(h.Client(), Qt::LeftButton, {}, c.to);
        ASSERT_EQ(h.view->tracedLengths.size(), 1u);
        EXPECT_DOUBLE_EQ(h.view->tracedLengths[0], c.length);
        EXPECT_FALSE(h.view->IsLineActive());
        EXPECT_EQ(h.view->GetTool(), ViewTool::Move);
    }
}

TEST(TessalyView, CalibrationLineIsDrawnInRed)
{
    ViewHarness h;
    h.OpenMap(1000, 500);
    h.view->OnCmdMsg(ID_TOOL_CALIBRATE);
    QTest::mousePress(h.Client(), Qt::LeftButton, {}, QPoint(50, 100));
    QTest::mouseMove(h.Client(), QPoint(350, 100));
    EXPECT_EQ(h.Grab().pixelColor(200, 100), QColor(255, 0, 0));
    EXPECT_EQ(h.Grab().pixelColor(200, 110), MapPixel(200, 110));
    QTest::mouseRelease(h.Client(), Qt::LeftButton, {}, QPoint(350, 100));
    EXPECT_EQ(h.Grab().pixelColor(200, 100), MapPixel(200, 100));
}

TEST(TessalyView, ScrollingKeysAndWheel)
{
    ViewHarness h;
    h.OpenMap(1000, 500);
    struct Step
    {
        Qt::Key key;
        QPoint expected;
    } const steps[] = {
        {Qt::Key_End, {600, 200}}, {Qt::Key_Home, {0, 0}},        {Qt::Key_Right, {40, 0}},
        {Qt::Key_Down, {40, 30}},  {Qt::Key_PageDown, {40, 200}}, {Qt::Key_Left, {0, 200}},
        {Qt::Key_Up, {0, 170}},    {Qt::Key_PageUp, {0, 0}},
    };
    for (const Step& s : steps) {
        QTest::keyClick(h.view, s.key);
        EXPECT_EQ(h.view->GetScrollPosition(), s.expected) << s.key;
    }

    QWheelEvent down(QPointF(200, 150), h.Client()->mapToGlobal(QPointF(200, 150)), QPoint(),
                     QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(h.Client(), &down);
    EXPECT_EQ(h.view->GetScrollPosition(), QPoint(0, 90));
    EXPECT_EQ(h.doc.GetZoom(), 1);

    // Only a horizontal range: the wheel scrolls sideways.
    h.SetZoom(0.5);
    h.Grab();
    QWheelEvent again(QPointF(200, 150), h.Client()->mapToGlobal(QPointF(200, 150)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    const int x = h.view->GetScrollPosition().x();
    QCoreApplication::sendEvent(h.Client(), &again);
    EXPECT_EQ(h.view->GetScrollPosition().x(), std::min(100, x + 3 * 40));
}

TEST(TessalyView, CtrlWheelZoomsKeepingThePointUnderTheCursor)
{
    ViewHarness h;
    h.OpenMap(1000, 500);
    h.view->ScrollToPosition(QPoint(300, 100));
    const QPoint cursor(200, 150); // map (500, 250)
    const auto wheel = [&](int delta) {
        QWheelEvent event(cursor, h.Client()->mapToGlobal(QPointF(cursor)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase,
                          false);
        QCoreApplication::sendEvent(h.Client(), &event);
    };
    struct Step
    {
        int delta;
        double zoom;
        QPoint scroll;
    } const steps[] = {
        {120, 1.5, {550, 225}}, // forward: in
        {60, 1.5, {550, 225}},  // half a notch waits for the other half
        {60, 2, {800, 350}},
        {-360, 0.7, {150, 25}}, // three notches back: 1.5, 1, 0.7
    };
    for (const Step& s : steps) {
        wheel(s.delta);
        EXPECT_EQ(h.doc.GetZoom(), s.zoom) << s.delta;
        EXPECT_EQ(h.view->GetScrollPosition(), s.scroll) << s.delta;
        EXPECT_EQ(h.view->ClientToMap(cursor), QPoint(500, 250)) << s.delta;
    }
    // At the end of the ladder the wheel changes nothing.
    h.SetZoom(10);
    const QPoint before = h.view->GetScrollPosition();
    wheel(120);
    EXPECT_EQ(h.doc.GetZoom(), 10);
    EXPECT_EQ(h.view->GetScrollPosition(), before);
}

TEST(TessalyView, FitToWindowAndActualSize)
{
    struct Case
    {
        QSize map;
        double fit; // the largest rung at which the map is smaller than 400 x 300
    } const cases[] = {
        {{1000, 500}, 0.3}, {{100, 80}, 3},      {{39, 29}, 10},
        {{40, 29}, 7},      {{45000, 10}, 0.01}, // nothing fits: the smallest rung
    };
    for (const Case& c : cases) {
        ViewHarness h;
        h.OpenMap(c.map.width(), c.map.height());
        h.view->OnCmdMsg(ID_VIEW_ZOOM_FIT);
        EXPECT_EQ(h.doc.GetZoom(), c.fit) << c.map.width();
        h.view->OnCmdMsg(ID_VIEW_ZOOM_ACTUAL);
        EXPECT_EQ(h.doc.GetZoom(), 1) << c.map.width();
    }

    // 100 % keeps the map's centre in the middle of the window.
    ViewHarness h;
    h.OpenMap(1000, 500);
    h.view->OnCmdMsg(ID_VIEW_ZOOM_FIT);
    EXPECT_TRUE(h.view->MapFitsClient());
    h.view->OnCmdMsg(ID_VIEW_ZOOM_ACTUAL);
    EXPECT_EQ(h.view->GetScrollPosition(), QPoint(300, 100));
}

TEST(TessalyView, ScrollRangeIsTheZoomedSizeBeyondTheClient)
{
    ViewHarness h(QSize(400, 300), true);
    h.OpenMap(1000, 500);
    const QSize client = h.view->ClientSize();
    EXPECT_EQ(h.view->horizontalScrollBar()->maximum(), 1000 - client.width());
    EXPECT_EQ(h.view->verticalScrollBar()->maximum(), 500 - client.height());
    h.SetZoom(0.3);
    EXPECT_EQ(h.view->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(h.view->verticalScrollBar()->maximum(), 0);
}

TEST(TessalyView, DocumentMessagesGiveBoxesAndHelp)
{
    ViewHarness h;
    h.OpenMap(300, 200);
    const QPointer<QObject> view(h.view);
    PostDocMessage(view, WM_CAPTURE_NOT_PLACED);
    PostDocMessage(view, WM_MERGE_FAILED);
    PostDocMessage(view, WM_CAPTURE_MOVED);
    ASSERT_TRUE(WaitFor([&] { return h.prompts.HelpMessages().size() == 3; }, 5000));
    EXPECT_EQ(h.prompts.HelpMessages(), (std::vector<int>{102, 20, 30}));

    // A refused capture: "aucune zone commune" (help message 102) only when
    // there is none; the other reasons are said in a box of their own.
    for (PlacementRefusal why : {PlacementRefusal::NoTexture, PlacementRefusal::Ambiguous,
                                 PlacementRefusal::VerificationFailed, PlacementRefusal::TooSmall,
                                 PlacementRefusal::OutOfMemory, PlacementRefusal::NoCommonZone}) {
        PostDocMessage(view, WM_CAPTURE_NOT_PLACED, 1, static_cast<int>(why));
    }
    ASSERT_TRUE(WaitFor([&] { return h.prompts.HelpMessages().size() == 4; }, 5000));
    EXPECT_EQ(h.prompts.HelpMessages().back(), 102);
    const QStringList warnings = h.prompts.Texts(RecordingPrompts::Entry::Warning);
    ASSERT_EQ(warnings.size(), 5);
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("trop uniforme")));
    EXPECT_TRUE(warnings[1].contains(QStringLiteral("plusieurs endroits")));
    EXPECT_TRUE(warnings[2].contains(QStringLiteral("ne correspond pas")));
    EXPECT_TRUE(warnings[3].contains(QStringLiteral("trop petite")));
    EXPECT_TRUE(warnings[4].startsWith(QStringLiteral("Mémoire insuffisante")));
    for (const QString& text : warnings) {
        EXPECT_FALSE(text.contains(QStringLiteral("aucune zone commune")));
    }

    h.doc.SetModifiedFlag(true);
    PostDocMessage(view, WM_MAP_OPEN_FAILED, OPEN_OUT_OF_MEMORY);
    ASSERT_TRUE(WaitFor([&] { return !h.doc.IsMapShown(); }, 5000));
    EXPECT_EQ(h.prompts.Texts(RecordingPrompts::Entry::Error),
              (QStringList{QStringLiteral("Mémoire insuffisante pour ouvrir la carte...")}));
    EXPECT_FALSE(h.doc.IsModified());
    EXPECT_EQ(h.view->GetScrollSizes(), QSize(0, 0));
    // The reset's own 0x473 (2) gives the empty document's title.
    ASSERT_TRUE(WaitFor([&] { return h.doc.GetTitle() == QStringLiteral("Quarvel"); }, 5000));

    h.OpenMap(300, 200);
    PostDocMessage(view, WM_MAP_OPEN_FAILED, OPEN_NOT_AN_IMAGE);
    ASSERT_TRUE(
        WaitFor([&] { return h.prompts.Texts(RecordingPrompts::Entry::Error).size() == 2; }, 5000));
    EXPECT_EQ(h.prompts.Texts(RecordingPrompts::Entry::Error)[1],
              QStringLiteral("Une erreur est survenue lors de l'ouverture de "
                             "la carte...\nLe fichier spécifié n'est pas une "
                             "image valide"));

    // The end of automatic moving goes to whoever runs it.
    int stopped = 0;
    QObject::connect(h.view, &CTessalyView::autoMoveStopped, [&] { ++stopped; });
    PostDocMessage(view, WM_AUTOMOVE_STOPPED);
    ASSERT_TRUE(WaitFor([&] { return stopped == 1; }, 5000));

    // An edited map is modified once the edit job reports it.
    h.OpenMap(300, 200);
    EXPECT_FALSE(h.doc.IsModified());
    h.doc.EraseZone({10, 10, 50, 40});
    ASSERT_TRUE(WaitFor([&] { return h.doc.IsModified(); }, 5000));
}

TEST(TessalyView, ReducedDisplayIsStretchedAndCapsTheZoomAtThree)
{
    ViewHarness h;
    h.doc.SetDisplayMemoryBudget(1000 * 500); // the full display would take 2 MB
    h.OpenMap(1000, 500);
    ASSERT_TRUE(h.doc.IsReducedDisplay());
    ASSERT_LT(h.doc.GetDisplayWidth(), 1000u);
    // The whole client area shows the map, coarser.
    const QImage shot = h.Grab();
    for (const QPoint& p : {QPoint(0, 0), QPoint(399, 299), QPoint(200, 150)}) {
        EXPECT_NE(shot.pixelColor(p), Workspace(*h.view)) << p.x() << "," << p.y();
    }
    h.SetZoom(2);
    bool enabled = false;
    bool checked = false;
    for (int i = 0; i < 3; ++i) {
        h.view->OnCmdMsg(ID_ZOOM_IN);
        EXPECT_EQ(h.doc.GetZoom(), 3);
        ASSERT_TRUE(h.view->OnUpdateCmdUI(ID_ZOOM_IN, &enabled, &checked));
        EXPECT_TRUE(enabled);
    }
    // The command the document posts for it shows help message 52.
    h.prompts.Clear();
    EXPECT_TRUE(h.view->OnCmdMsg(ID_REDUCED_DISPLAY));
    EXPECT_EQ(h.prompts.HelpMessages(), (std::vector<int>{52}));
}

TEST(TessalyView, DraggedRectangleShowsItsFrame)
{
    ViewHarness h;
    h.OpenMap(1000, 500);
    h.doc.SetScale(1, 25000);
    h.doc.SetResolution(254); // 100 pixels: 1 cm on the map, 250 m on the ground
    h.view->OnCmdMsg(ID_TOOL_ERASE);
    QTest::mousePress(h.Client(), Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(h.Client(), QPoint(300, 200));
    EXPECT_TRUE(h.view->IsBandActive());
    const QImage shot = h.Grab();
    // Each side is two pixels of white and black dashes, whatever the map
    // shows beneath.
    const auto side = [&](QPoint from, QPoint step) {
        bool white = false;
        bool black = false;
        for (int i = 0; i < 20; ++i) {
            for (const QPoint p : {from + i * step, from + i * step + QPoint(step.y(), step.x())}) {
                const QColor c = shot.pixelColor(p);
                white = white || c == Qt::white;
                black = black || c == Qt::black;
                EXPECT_TRUE(c == Qt::white || c == Qt::black) << p.x() << "," << p.y();
            }
        }
        return white && black;
    };
    EXPECT_TRUE(side({150, 100}, {1, 0}));                    // top
    EXPECT_TRUE(side({150, 198}, {1, 0}));                    // bottom
    EXPECT_TRUE(side({100, 130}, {0, 1}));                    // left
    EXPECT_TRUE(side({298, 130}, {0, 1}));                    // right
    EXPECT_EQ(shot.pixelColor(200, 150), MapPixel(200, 150)); // inside
    EXPECT_EQ(shot.pixelColor(150, 97), MapPixel(150, 97));   // outside
    // Its size, in pixels and on the ground.
    EXPECT_EQ(h.bar->PaneText(ID_SEPARATOR),
              QStringLiteral("Sélection : 200 x 100 pixels, soit 500 m x 250 m sur le terrain"));
    QTest::mouseMove(h.Client(), QPoint(150, 120));
    EXPECT_EQ(h.bar->PaneText(ID_SEPARATOR),
              QStringLiteral("Sélection : 50 x 20 pixels, soit 125 m x 50 m sur le terrain"));

    // A new map from the document drops the rectangle: the release asks nothing.
    const QPointer<QObject> view(h.view);
    DocMessageEvent shown(WM_MAP_SHOWN, 1000, 500);
    QCoreApplication::sendEvent(h.view, &shown);
    EXPECT_FALSE(h.view->IsBandActive());
    QTest::mouseRelease(h.Client(), Qt::LeftButton, {}, QPoint(300, 200));
    EXPECT_TRUE(h.prompts.Texts(RecordingPrompts::Entry::Confirm).empty());
    EXPECT_FALSE(h.view->HasMouseCapture());
}

TEST(TessalyView, OutlinedCaptureIsFramedInRedAndScrolledIntoView)
{
    ViewHarness h;
    h.OpenMap(3000, 2000);
    // Red on the left edge of the rectangle (the pen is 2 pixels wide).
    auto edgeIsRed = [&](const QImage& shot, QPoint corner) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (shot.pixelColor(corner + QPoint(dx, 20)) == QColor(255, 0, 0)) {
                return true;
            }
        }
        return false;
    };
    h.view->SetOutlinedCapture(QRect(100, 60, 200, 150));
    const QImage shot = h.Grab();
    EXPECT_TRUE(edgeIsRed(shot, h.view->MapToClient(QPoint(100, 60))));
    EXPECT_EQ(shot.pixelColor(h.view->MapToClient(QPoint(200, 130))), MapPixel(200, 130));

    // Far outside the window: scrolled to it.
    h.view->SetOutlinedCapture(QRect(2600, 1700, 300, 200));
    const QPoint far = h.view->MapToClient(QPoint(2600, 1700));
    EXPECT_TRUE(h.view->viewport()->rect().contains(far));
    EXPECT_TRUE(edgeIsRed(h.Grab(), far));
    h.view->SetOutlinedCapture(QRect());
    EXPECT_FALSE(edgeIsRed(h.Grab(), far));
}

TEST(TessalyView, ChangingToolDuringADragEndsIt)
{
    ViewHarness h;
    h.OpenMap(1000, 500);
    h.view->OnCmdMsg(ID_TOOL_CROP);
    QTest::mousePress(h.Client(), Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(h.Client(), QPoint(200, 200));
    h.view->OnCmdMsg(ID_TOOL_ZOOM);
    EXPECT_FALSE(h.view->IsBandActive());
    EXPECT_FALSE(h.view->HasMouseCapture());
    QTest::mouseRelease(h.Client(), Qt::LeftButton, {}, QPoint(200, 200));
    EXPECT_TRUE(h.prompts.Texts(RecordingPrompts::Entry::Confirm).empty());
    EXPECT_EQ(h.doc.GetZoom(), 1);
}

TEST(TessalyView, FirstHelpMessageFollowsTheInitialUpdate)
{
    ViewHarness h;
    h.view->OnInitialUpdate();
    EXPECT_TRUE(h.prompts.HelpMessages().empty());
    ASSERT_TRUE(WaitFor([&] { return !h.prompts.HelpMessages().empty(); }, 5000));
    EXPECT_EQ(h.prompts.HelpMessages(), (std::vector<int>{1}));
}

TEST(TessalyView, CursorsFollowTheToolsTheMarginAndCtrl)
{
    ViewHarness h;
    h.OpenMap(1000, 500);
    struct Case
    {
        int command;
        ViewCursor cursor;
    } const cases[] = {
        {ID_TOOL_MOVE, ViewCursor::Pan},
        {ID_TOOL_ZOOM, ViewCursor::Zoom},
        {ID_TOOL_CROP, ViewCursor::Crop},
        {ID_TOOL_ERASE, ViewCursor::Erase},
        {ID_TOOL_CALIBRATE, ViewCursor::Calibrate},
    };
    for (const Case& c : cases) {
        h.view->OnCmdMsg(c.command);
        EXPECT_EQ(h.view->CursorAt(QPoint(100, 100), false), c.cursor) << c.command;
        EXPECT_EQ(h.view->CursorAt(QPoint(100, 100), true), ViewCursor::Pan) << c.command;
    }
    h.SetZoom(0.3);
    h.Grab();
    h.view->OnCmdMsg(ID_TOOL_CROP);
    EXPECT_EQ(h.view->CursorAt(QPoint(10, 10), false), ViewCursor::Arrow); // margin
    EXPECT_EQ(h.view->CursorAt(QPoint(100, 100), false), ViewCursor::Crop);
    EXPECT_EQ(h.view->CursorAt(QPoint(100, 100), true), ViewCursor::Arrow); // fits: no pan
}

} // namespace

namespace {

// Records the region of every paint event of the widget it filters.
class PaintRecorder : public QObject
{
public:
    QRegion painted;
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            painted |= static_cast<QPaintEvent*>(event)->region();
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// An erased zone inside the map repaints the part of the viewport that shows
// it and nothing else, zoomed in place or out; a zone that widens the map
// repaints all.
TEST(TessalyView, ChangeInsideTheMapRepaintsOnlyItsPart)
{
    struct Case
    {
        double zoom;
        DocRect zone;
        QRect repainted; // viewport pixels, before the one-pixel margin
        QPoint white;    // a viewport pixel of the erased zone
    };
    const Case cases[] = {
        {1, {100, 50, 150, 80}, {100, 50, 50, 30}, {125, 65}},
        {1, {0, 299, 400, 300}, {0, 299, 400, 1}, {200, 299}},
        // The map centred at (100, 75): display pixels 101..150 land on 50..75.
        {0.5, {101, 51, 151, 81}, {150, 100, 26, 16}, {163, 108}},
        {1, {390, 290, 420, 300}, {0, 0, 400, 300}, {395, 295}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        ViewHarness h;
        h.OpenMap(400, 300);
        h.SetZoom(c.zoom);
        ASSERT_TRUE(h.WaitForMap(QSize(400, 300)));
        QApplication::processEvents();
        PaintRecorder recorder;
        h.Client()->installEventFilter(&recorder);
        h.doc.EraseZone(c.zone);
        const QSize size(std::max(400, c.zone.right), std::max(300, c.zone.bottom));
        ASSERT_TRUE(h.WaitForMap(size));
        ASSERT_TRUE(WaitFor([&] { return recorder.paints > 0; }, 10000));
        QApplication::processEvents();
        const QRect allowed = c.repainted.adjusted(-1, -1, 1, 1) & h.Client()->rect();
        EXPECT_TRUE(QRegion(allowed).contains(recorder.painted.boundingRect()))
            << recorder.painted.boundingRect().x() << "," << recorder.painted.boundingRect().y()
            << " " << recorder.painted.boundingRect().width() << "x"
            << recorder.painted.boundingRect().height();
        EXPECT_TRUE(recorder.painted.contains(c.repainted & h.Client()->rect()));
        EXPECT_EQ(h.Grab().pixelColor(c.white), QColor(Qt::white));
        h.Client()->removeEventFilter(&recorder);
    }
}
