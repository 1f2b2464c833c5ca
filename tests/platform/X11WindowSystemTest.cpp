// The X11 window system against real clients on the test's own Xvfb, with or
// without a window manager (openbox): the window list, off-screen rendering of
// covered, resized and minimised windows, the screen grab, the pointer, the
// foreground, and the keyboard hook.

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRasterWindow>
#include <QRegularExpression>

#include "CommandRecorder.h"
#include "XClients.h"
#include "document/CommandIds.h"
#include "document/DocMessages.h"
#include "platform/X11WindowSystem.h"
#include "tests/support/ImageCompare.h"
#include "tools/testwindow/TestPattern.h"

namespace {

bool gExpectWindowManager = false;

int IndexOf(const std::vector<WindowInfo>& list, WindowHandle handle)
{
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].handle == handle) {
            return int(i);
        }
    }
    return -1;
}

// Openbox's stock configuration binds Print Screen (to a screenshot tool),
// which holds the key the way any desktop's screenshot service does. Writes
// the user configuration with or without those bindings, has openbox reload
// it, and waits until the grab is held or released accordingly.
bool SetOpenboxPrintBinding(X11WindowSystem& windows, bool bound)
{
    QFile stock(QStringLiteral("/etc/xdg/openbox/rc.xml"));
    if (!stock.open(QIODevice::ReadOnly)) {
        return false;
    }
    QString config = QString::fromUtf8(stock.readAll());
    if (!bound) {
        config.remove(
            QRegularExpression(QStringLiteral("<keybind key=\"(A-)?Print\">.*?</keybind>"),
                               QRegularExpression::DotMatchesEverythingOption));
    }
    const QString dir = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/openbox");
    QFile user(dir + QStringLiteral("/rc.xml"));
    if (!QDir().mkpath(dir) || !user.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        user.write(config.toUtf8()) < 0) {
        return false;
    }
    user.close();
    if (RunProgram("openbox", {"--reconfigure"}) != 0) {
        return false;
    }
    // Openbox handles its requests in order: once it has mapped a window
    // started after the reload request, the new bindings are in place.
    auto marker = xtest::StartTestWindow("repère", 0, 40, 40, 0, 0);
    if (!marker || !xtest::WaitForWindow(windows, "repère")) {
        return false;
    }
    QObject sink;
    const bool held = !windows.InstallKeyboardHook(&sink).printScreenTaken;
    windows.RemoveKeyboardHook();
    return held == bound;
}

class X11WindowSystemTest : public ::testing::Test
{
protected:
    // Opened before any client starts, as the program does at start-up, so
    // that every window's contents are kept from its creation on.
    static void SetUpTestSuite() { windows = X11WindowSystem::Open(); }
    static void TearDownTestSuite() { windows.reset(); }

    void SetUp() override { ASSERT_NE(windows, nullptr) << "no X server"; }

    // The key tests need Print Screen free of the window manager's binding.
    static void FreePrintScreen()
    {
        if (gExpectWindowManager) {
            ASSERT_TRUE(SetOpenboxPrintBinding(*windows, false));
        }
    }

    // The rendering of the window's client area, located with xwininfo.
    static QImage RenderClient(WindowHandle handle)
    {
        const std::optional<WindowInfo> info = windows->QueryWindow(handle);
        ScreenPixels pixels;
        if (!info ||
            !windows->RenderWindow(handle, info->rect.width(), info->rect.height(), pixels)) {
            return QImage();
        }
        const QRect client = xtest::ClientRect(handle).translated(-info->rect.topLeft());
        return xtest::ToImage(pixels).copy(client);
    }

    static inline std::unique_ptr<X11WindowSystem> windows;
};

TEST_F(X11WindowSystemTest, WindowManagerIsAsRegistered)
{
    EXPECT_EQ(windows->HasWindowManager(), gExpectWindowManager);
}

TEST_F(X11WindowSystemTest, ListsWindowsFrontToBackWithTitlesAndRectangles)
{
    const QString imagePath = QDir::temp().filePath("carte.png");
    ASSERT_TRUE(PatternImage(3, 1200, 900).save(imagePath));
    const QString titleA = QStringLiteral("Fenêtre « A » de test");
    auto a = xtest::StartTestWindow(titleA, 1, 300, 200, 40, 50);
    ASSERT_NE(a, nullptr);
    const WindowHandle handleA = xtest::AnnouncedHandle(*a);
    ASSERT_TRUE(xtest::WaitForWindow(*windows, titleA));
    auto feh = xtest::StartFeh(imagePath, "feh carte", 400, 300, 200, 150);
    const std::optional<WindowInfo> fehInfo = xtest::WaitForWindow(*windows, "feh carte");
    ASSERT_TRUE(fehInfo);

    // The newer window is in front.
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<WindowInfo> list = windows->ListWindows();
        const int indexA = IndexOf(list, handleA);
        const int indexFeh = IndexOf(list, fehInfo->handle);
        return indexA >= 0 && indexFeh >= 0 && indexFeh < indexA;
    }));

    for (const auto& [handle, title, size] :
         {std::tuple{handleA, titleA, QSize(300, 200)},
          std::tuple{fehInfo->handle, QStringLiteral("feh carte"), QSize(400, 300)}}) {
        SCOPED_TRACE(title.toStdString());
        const std::optional<WindowInfo> info = windows->QueryWindow(handle);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->title, title);
        EXPECT_TRUE(info->visible);
        EXPECT_FALSE(info->own);
        // The rectangle is the outer one: the client area, plus the frame
        // when a window manager draws one.
        const QRect client = xtest::ClientRect(handle);
        EXPECT_EQ(client.size(), size);
        EXPECT_TRUE(info->rect.contains(client)) << info->rect.x() << "," << info->rect.y();
        if (!gExpectWindowManager) {
            EXPECT_EQ(info->rect, client);
        } else {
            EXPECT_GT(info->rect.height(), client.height());
        }
    }
    if (!gExpectWindowManager) {
        EXPECT_EQ(windows->QueryWindow(handleA)->rect, QRect(40, 50, 300, 200));
    }

    // Bringing A to the front reorders the list.
    ASSERT_TRUE(windows->SetForegroundWindow(handleA));
    EXPECT_TRUE(WaitFor([&] {
        const std::vector<WindowInfo> list = windows->ListWindows();
        return IndexOf(list, handleA) >= 0 &&
               IndexOf(list, handleA) < IndexOf(list, fehInfo->handle);
    }));
}

TEST_F(X11WindowSystemTest, TitleFallsBackToWmName)
{
    const QString title = QStringLiteral("Titre accentué");
    auto a = xtest::StartTestWindow(title, 1, 200, 100, 10, 10);
    ASSERT_NE(a, nullptr);
    const WindowHandle handle = xtest::AnnouncedHandle(*a);
    ASSERT_EQ(RunProgram("xprop", {"-id", QString::number(handle), "-remove", "_NET_WM_NAME"}), 0);
    ASSERT_TRUE(WaitFor([&] {
        QByteArray output;
        RunProgram("xprop", {"-id", QString::number(handle), "_NET_WM_NAME"}, &output);
        return output.contains("not found");
    }));
    const std::optional<WindowInfo> info = windows->QueryWindow(handle);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->title, title);
}

TEST_F(X11WindowSystemTest, CoveredWindowIsRenderedWithItsOwnPixels)
{
    const auto covered = xtest::StartCoveredWindow(
        *windows, "recouverte", QRect(100, 100, 320, 240), "couvercle", QRect(20, 20, 600, 500));
    ASSERT_TRUE(covered);
    const WindowHandle handle = covered->handle;

    // The screen shows the cover where the window lies...
    const QRect client = xtest::ClientRect(handle);
    ASSERT_TRUE(WaitFor([&] {
        ScreenPixels screen;
        return windows->GrabScreen(client, screen) && DecodePattern(screen.pixels[0]).pattern == 2;
    }));
    // ...while the rendering shows the window itself, byte for byte.
    const QImage expected = PatternImage(1, 320, 240);
    EXPECT_TRUE(WaitFor([&] { return SameImage(RenderClient(handle), expected); }));

    // Plain GetImage requests read the same bytes as shared memory.
    EXPECT_TRUE(windows->UsesSharedMemory());
    std::unique_ptr<X11WindowSystem> plain = X11WindowSystem::Open(nullptr, X11Options{false});
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->UsesSharedMemory());
    const QRect outer = windows->QueryWindow(handle)->rect;
    ScreenPixels shared;
    ScreenPixels read;
    ASSERT_TRUE(windows->RenderWindow(handle, outer.width(), outer.height(), shared));
    ASSERT_TRUE(plain->RenderWindow(handle, outer.width(), outer.height(), read));
    EXPECT_TRUE(SameImage(xtest::ToImage(shared), xtest::ToImage(read)));

    // Asking for more than the window holds gives black beyond it.
    ScreenPixels larger;
    ASSERT_TRUE(windows->RenderWindow(handle, outer.width() + 8, outer.height() + 3, larger));
    const QImage largerImage = xtest::ToImage(larger);
    EXPECT_TRUE(
        SameImage(largerImage.copy(0, 0, outer.width(), outer.height()), xtest::ToImage(shared)));
    EXPECT_EQ(largerImage.pixel(outer.width() + 7, outer.height() + 2) & 0xffffffu, 0u);
    EXPECT_EQ(largerImage.pixel(outer.width(), 0) & 0xffffffu, 0u);
}

TEST_F(X11WindowSystemTest, RenderingFollowsAResize)
{
    auto a = xtest::StartTestWindow("redimensionnée", 0, 200, 150, 30, 30);
    ASSERT_NE(a, nullptr);
    const WindowHandle handle = xtest::AnnouncedHandle(*a);
    EXPECT_TRUE(
        WaitFor([&] { return SameImage(RenderClient(handle), PatternImage(0, 200, 150)); }));
    ASSERT_EQ(RunProgram("xdotool", {"windowsize", QString::number(handle), "500", "400"}), 0);
    EXPECT_TRUE(
        WaitFor([&] { return SameImage(RenderClient(handle), PatternImage(0, 500, 400)); }));
}

TEST_F(X11WindowSystemTest, MinimisedWindowIsListedButNotRendered)
{
    auto a = xtest::StartTestWindow("réduite", 1, 200, 150, 300, 300);
    ASSERT_NE(a, nullptr);
    const WindowHandle handle = xtest::AnnouncedHandle(*a);
    ASSERT_TRUE(xtest::WaitForWindow(*windows, "réduite"));
    ScreenPixels pixels;

    windows->MinimizeWindow(handle);
    ASSERT_TRUE(WaitFor([&] { return !windows->RenderWindow(handle, 200, 150, pixels); }));
    const std::optional<WindowInfo> info = windows->QueryWindow(handle);
    ASSERT_TRUE(info);
    // A window manager keeps it as an icon: still "visible", as in a task
    // bar. Without one it is simply unmapped.
    EXPECT_EQ(info->visible, gExpectWindowManager);

    windows->RestoreWindow(handle);
    EXPECT_TRUE(
        WaitFor([&] { return SameImage(RenderClient(handle), PatternImage(1, 200, 150)); }));
    EXPECT_TRUE(windows->QueryWindow(handle)->visible);
}

TEST_F(X11WindowSystemTest, VanishedWindowFailsEverything)
{
    auto a = xtest::StartTestWindow("éphémère", 1, 100, 80, 0, 0);
    ASSERT_NE(a, nullptr);
    const WindowHandle handle = xtest::AnnouncedHandle(*a);
    ASSERT_TRUE(windows->QueryWindow(handle));
    a.reset();
    ASSERT_TRUE(WaitFor([&] { return !windows->QueryWindow(handle); }));
    ScreenPixels pixels;
    EXPECT_FALSE(windows->RenderWindow(handle, 100, 80, pixels));
    EXPECT_FALSE(windows->SetForegroundWindow(handle));
    windows->MinimizeWindow(handle);
    windows->RestoreWindow(handle);
    EXPECT_FALSE(windows->QueryWindow(0));
    EXPECT_FALSE(windows->RenderWindow(0, 100, 80, pixels));
}

TEST_F(X11WindowSystemTest, OwnWindowsAreRecognised)
{
    QRasterWindow own;
    own.setTitle("Tessaly en test");
    own.setGeometry(500, 500, 120, 90);
    own.show();
    std::optional<WindowInfo> info;
    ASSERT_TRUE(WaitFor([&] {
        info = windows->QueryWindow(own.winId());
        return info && info->visible;
    }));
    EXPECT_TRUE(info->own);
    EXPECT_EQ(info->title, "Tessaly en test");
    const std::vector<WindowInfo> list = windows->ListWindows();
    EXPECT_GE(IndexOf(list, own.winId()), 0);
}

TEST_F(X11WindowSystemTest, ScreenRectangleIsTheWholeScreen)
{
    EXPECT_EQ(windows->ScreenRect(), QRect(0, 0, 1920, 1080));
    ScreenPixels pixels;
    EXPECT_FALSE(windows->GrabScreen(QRect(1900, 0, 40, 10), pixels));
    EXPECT_TRUE(windows->GrabScreen(QRect(1880, 1070, 40, 10), pixels));
    EXPECT_EQ(pixels.width, 40);
    EXPECT_EQ(pixels.height, 10);
}

TEST_F(X11WindowSystemTest, PointerMovesToTheExactPixel)
{
    // Every pixel of the screen can be reached, the edges included, so a move
    // between two points travels exactly their difference.
    const QPoint points[] = {{0, 0},      {1919, 1079}, {1, 1078},   {1918, 1},
                             {959, 540},  {960, 539},   {333, 777},  {334, 777},
                             {1234, 567}, {1235, 567},  {1679, 1000}};
    for (const QPoint point : points) {
        SCOPED_TRACE(testing::Message() << point.x() << "," << point.y());
        windows->SendMouseInput(MouseInput{MouseAction::MoveAbsolute, point.x(), point.y()});
        windows->WaitForInput(0);
        QByteArray location;
        ASSERT_EQ(RunProgram("xdotool", {"getmouselocation", "--shell"}, &location), 0);
        const QStringList lines = QString::fromLatin1(location).split(QLatin1Char('\n'));
        EXPECT_TRUE(lines.contains(QStringLiteral("X=%1").arg(point.x()))) << location.data();
        EXPECT_TRUE(lines.contains(QStringLiteral("Y=%1").arg(point.y()))) << location.data();
    }
}

TEST_F(X11WindowSystemTest, PrintScreenGoesToTheHookAloneAndEscapeToBoth)
{
    FreePrintScreen();
    auto focused = xtest::StartTestWindow("au clavier", 1, 300, 200, 600, 100);
    ASSERT_NE(focused, nullptr);
    const WindowHandle handle = xtest::AnnouncedHandle(*focused);
    ASSERT_TRUE(xtest::WaitForWindow(*windows, "au clavier"));
    ASSERT_TRUE(windows->SetForegroundWindow(handle));
    ASSERT_FALSE(focused->WaitForLine("focus in").isEmpty());

    CommandRecorder recorder;
    const KeyboardHookStatus status = windows->InstallKeyboardHook(&recorder);
    EXPECT_TRUE(status.installed);
    EXPECT_TRUE(status.printScreenTaken);
    EXPECT_TRUE(status.problem.isEmpty()) << status.problem.toStdString();
    EXPECT_TRUE(windows->KeyboardHookInstalled());

    // Print with no lock modifier, with Caps Lock, with Num Lock.
    const QStringList presses[] = {{"key", "Print"},
                                   {"key", "Caps_Lock", "key", "Print", "key", "Caps_Lock"},
                                   {"key", "Num_Lock", "key", "Print", "key", "Num_Lock"}};
    int expected = 0;
    for (const QStringList& keys : presses) {
        SCOPED_TRACE(keys.join(' ').toStdString());
        ASSERT_EQ(RunProgram("xdotool", keys), 0);
        ++expected;
        EXPECT_TRUE(WaitFor([&] { return recorder.Count(ID_CAPTURE) == expected; }));
    }
    ASSERT_EQ(RunProgram("xdotool", {"key", "Escape"}), 0);
    EXPECT_TRUE(WaitFor([&] { return recorder.Count(ID_CAPTURE_STOP) == 1; }));
    EXPECT_FALSE(focused->WaitForLine("press Escape").isEmpty());
    // Key events arrive in order: had Print reached the window, it would be
    // logged before Escape.
    EXPECT_FALSE(focused->Lines().contains("press Print"));
    EXPECT_FALSE(focused->Lines().contains("release Print"));
    EXPECT_EQ(recorder.Count(ID_CAPTURE), 3);

    // Without the hook, Print reaches the window again.
    windows->RemoveKeyboardHook();
    EXPECT_FALSE(windows->KeyboardHookInstalled());
    ASSERT_EQ(RunProgram("xdotool", {"key", "Print"}), 0);
    EXPECT_FALSE(focused->WaitForLine("press Print").isEmpty());
    EXPECT_EQ(recorder.Count(ID_CAPTURE), 3);
}

TEST_F(X11WindowSystemTest, PrintScreenHeldByAnotherProgramIsReported)
{
    FreePrintScreen();
    std::unique_ptr<X11WindowSystem> other = X11WindowSystem::Open();
    ASSERT_NE(other, nullptr);
    CommandRecorder otherRecorder;
    ASSERT_TRUE(other->InstallKeyboardHook(&otherRecorder).printScreenTaken);

    CommandRecorder recorder;
    KeyboardHookStatus status = windows->InstallKeyboardHook(&recorder);
    EXPECT_TRUE(status.installed);
    EXPECT_FALSE(status.printScreenTaken);
    EXPECT_TRUE(status.problem.contains(QStringLiteral("Impr. écran")));
    EXPECT_TRUE(status.problem.contains(QStringLiteral("F11")));

    // Escape is still observed; Print goes to the program that holds it.
    ASSERT_EQ(RunProgram("xdotool", {"key", "Print", "key", "Escape"}), 0);
    EXPECT_TRUE(WaitFor([&] { return recorder.Count(ID_CAPTURE_STOP) == 1; }));
    EXPECT_TRUE(WaitFor([&] { return otherRecorder.Count(ID_CAPTURE) == 1; }));
    EXPECT_EQ(recorder.Count(ID_CAPTURE), 0);

    other.reset();
    status = windows->InstallKeyboardHook(&recorder);
    EXPECT_TRUE(status.printScreenTaken);
    EXPECT_TRUE(status.problem.isEmpty());
    ASSERT_EQ(RunProgram("xdotool", {"key", "Print"}), 0);
    EXPECT_TRUE(WaitFor([&] { return recorder.Count(ID_CAPTURE) == 1; }));
    windows->RemoveKeyboardHook();
}

TEST_F(X11WindowSystemTest, PrintScreenHeldByTheWindowManagerIsReported)
{
    if (!gExpectWindowManager) {
        GTEST_SKIP() << "needs a window manager";
    }
    ASSERT_TRUE(SetOpenboxPrintBinding(*windows, true));
    CommandRecorder recorder;
    const KeyboardHookStatus status = windows->InstallKeyboardHook(&recorder);
    EXPECT_TRUE(status.installed);
    EXPECT_FALSE(status.printScreenTaken);
    EXPECT_TRUE(status.problem.contains(QStringLiteral("Impr. écran")));
    ASSERT_EQ(RunProgram("xdotool", {"key", "Escape"}), 0);
    EXPECT_TRUE(WaitFor([&] { return recorder.Count(ID_CAPTURE_STOP) == 1; }));
    windows->RemoveKeyboardHook();
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--expect-window-manager") == 0) {
            gExpectWindowManager = true;
        }
    }
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
