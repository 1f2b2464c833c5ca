#pragma once

#include <vector>

#include <QColor>
#include <QImage>
#include <QMainWindow>
#include <QScrollBar>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

#include "document/CommandIds.h"
#include "document/TessalyDoc.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/Sandbox.h"
#include "tests/support/Wait.h"
#include "view/DuriruvuveStatusBar.h"
#include "view/TessalyView.h"

// The colour of map pixel (x, y) in the test maps: every pixel tells where
// it comes from.
inline QColor MapPixel(int x, int y)
{
    return QColor(x % 256, y % 256, ((x / 256) * 16 + (y / 256)) % 256);
}

inline QImage MakeTestMap(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            row[x] = MapPixel(x, y).rgb();
        }
    }
    return image;
}

// A view that records the traced lengths instead of opening the dialog.
class TestView final : public CTessalyView
{
public:
    using CTessalyView::CTessalyView;
    std::vector<double> tracedLengths;

protected:
    void RunCalibrationDialog(double tracedLength) override
    {
        tracedLengths.push_back(tracedLength);
    }
};

// A main window with the view and the status bar over a real document,
// shown offscreen. The view's scroll bars are off, so its client area is
// exactly `client`.
struct ViewHarness
{
    explicit ViewHarness(QSize client = {400, 300}, bool scrollBars = false)
    {
        view = new TestView(doc, &window);
        if (!scrollBars) {
            view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
        window.setCentralWidget(view);
        window.setFocusProxy(view);
        bar = new CDuriruvuveStatusBar(&window);
        window.setStatusBar(bar);
        bar->SetDocument(&doc);
        view->setFixedSize(client);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The first paint hands the display format to the document.
        EXPECT_TRUE(WaitFor([this] { return doc.IsFormatValid(); }, 10000));
    }

    ~ViewHarness() { doc.OnCloseDocument(); }

    // Opens a generated map of width x height and waits until it is shown.
    void OpenMap(int width, int height)
    {
        const QString path = SandboxPath(QStringLiteral("map-%1x%2.png").arg(width).arg(height));
        ASSERT_TRUE(MakeTestMap(width, height).save(path));
        // As the application opens a file.
        doc.OnOpenDocument(path);
        doc.SetPathName(path);
        ASSERT_TRUE(WaitForMap(QSize(width, height)));
    }

    // Waits until the document shows a map of size and is idle, and the view
    // has its scroll sizes.
    bool WaitForMap(const QSize& size)
    {
        return WaitFor(
            [&] {
                return doc.IsMapShown() && doc.IsDisplayValid() && !doc.IsWorkerBusy() &&
                       doc.GetMapWidth() == size.width() && doc.GetMapHeight() == size.height() &&
                       view->GetScrollSizes() == doc.GetZoomedSize();
            },
            20000);
    }

    // Zooms with the commands until the factor is z (on the ladder).
    void SetZoom(double z)
    {
        for (int i = 0; i < 20 && doc.GetZoom() < z; ++i) {
            view->OnCmdMsg(ID_ZOOM_IN);
        }
        for (int i = 0; i < 20 && doc.GetZoom() > z; ++i) {
            view->OnCmdMsg(ID_ZOOM_OUT);
        }
        ASSERT_EQ(doc.GetZoom(), z);
    }

    QWidget* Client() const { return view->viewport(); }
    QImage Grab() const { return view->viewport()->grab().toImage(); }

    RecordingPrompts prompts;
    CTessalyDoc doc;
    QMainWindow window;
    TestView* view = nullptr;
    CDuriruvuveStatusBar* bar = nullptr;
};
