// Which windows the capture dialog lists.

#include <gtest/gtest.h>

#include "capture/WindowFilter.h"
#include "platform/FakeWindowSystem.h"

namespace {

constexpr WindowHandle kDialog = 0x99;

TEST(WindowFilter, Rules)
{
    const QString longTitle = QString(kMaxWindowTitle, QLatin1Char('x'));
    struct Case
    {
        const char* name;
        WindowInfo window;
        bool listed;
    };
    const Case cases[] = {
        {"plain window", {1, "Carte", true, QRect(0, 0, 300, 200), false}, true},
        {"hidden", {1, "Carte", false, QRect(0, 0, 300, 200), false}, false},
        {"the dialog itself", {kDialog, "Carte", true, QRect(0, 0, 300, 200), true}, false},
        {"49 high", {1, "Carte", true, QRect(0, 0, 300, 49), false}, false},
        {"50 high", {1, "Carte", true, QRect(0, 0, 300, 50), false}, true},
        {"1 wide", {1, "Carte", true, QRect(-20, -20, 1, 50), false}, true},
        {"no width", {1, "Carte", true, QRect(0, 0, 0, 200), false}, false},
        {"empty title", {1, "", true, QRect(0, 0, 300, 200), false}, false},
        {"desktop shell", {1, "Program Manager", true, QRect(0, 0, 300, 200), false}, false},
        {"shell in a title", {1, "x Program Managers", true, QRect(0, 0, 300, 200), false}, false},
        {"shell, other case", {1, "program manager", true, QRect(0, 0, 300, 200), false}, true},
        {"our main window", {1, "carte.bmp - Tessaly", true, QRect(0, 0, 300, 200), false}, false},
        {"our name, other case", {1, "tessaly", true, QRect(0, 0, 300, 200), false}, true},
        // Only the first 259 characters of a title are read.
        {"name past the cut", {1, longTitle + "Tessaly", true, QRect(0, 0, 300, 200), false}, true},
        {"name at the cut",
         {1, longTitle.left(kMaxWindowTitle - 7) + "Tessaly", true, QRect(0, 0, 300, 200), false},
         false},
        // Our other windows are judged like any other.
        {"own window", {1, "Aperçu", true, QRect(0, 0, 300, 200), true}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsCaptureCandidate(c.window, kDialog), c.listed) << c.name;
    }
}

TEST(WindowFilter, ListsTheAcceptedWindowsFrontToBack)
{
    FakeWindowSystem fake;
    const QImage image(10, 10, QImage::Format_RGB32);
    const WindowHandle back =
        fake.AddWindow({"Carte IGN", QRect(0, 0, 400, 300), true, false, false, image, {}});
    fake.AddWindow({"barre", QRect(0, 0, 400, 20), true, false, false, image, {}});
    fake.AddWindow({"Tessaly", QRect(0, 0, 400, 300), true, false, true, image, {}});
    const WindowHandle iconic = fake.AddWindow(
        {QString(300, QLatin1Char('t')), QRect(0, 0, 400, 300), true, true, false, image, {}});
    const WindowHandle front =
        fake.AddWindow({"Géoportail", QRect(0, 0, 400, 300), true, false, false, image, {}});

    const QList<WindowStruct> list = EnumerateCaptureWindows(fake, kDialog);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].hWnd, front);
    EXPECT_EQ(list[0].title, "Géoportail");
    // Minimised windows stay listed, like in a task bar.
    EXPECT_EQ(list[1].hWnd, iconic);
    EXPECT_EQ(list[1].title, QString(kMaxWindowTitle, QLatin1Char('t')));
    EXPECT_EQ(list[2].hWnd, back);
}

} // namespace
