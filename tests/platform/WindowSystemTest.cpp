// The parts of the window-system layer that need no X server: the hook
// procedure, the loader's choice, and the in-memory fake the layers above
// are tested on.

#include <cstring>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "CommandRecorder.h"
#include "document/CommandIds.h"
#include "document/DocMessages.h"
#include "platform/FakeWindowSystem.h"
#include "platform/KeyboardHook.h"
#include "platform/X11WindowSystem.h"

namespace {

const char* gExpectedLoader = "";

TEST(KeyboardHookProcedure, PrintCapturesAndIsHiddenEscapeStopsAndPassesOn)
{
    CommandRecorder recorder;
    const QPointer<QObject> target(&recorder);
    struct Case
    {
        HookKey key;
        bool down;
        bool hidden;
        std::vector<qintptr> posted;
    };
    const Case cases[] = {{HookKey::PrintScreen, true, true, {ID_CAPTURE}},
                          {HookKey::PrintScreen, false, true, {}},
                          {HookKey::Escape, true, false, {ID_CAPTURE_STOP}},
                          {HookKey::Escape, false, false, {}},
                          {HookKey::Other, true, false, {}},
                          {HookKey::Other, false, false, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.key) * 10 + c.down);
        recorder.commands.clear();
        EXPECT_EQ(KeyboardHookProcedure(target, c.key, c.down), c.hidden);
        QCoreApplication::sendPostedEvents(&recorder);
        EXPECT_EQ(recorder.commands, c.posted);
    }
    // A main window that has gone receives nothing, and nothing crashes.
    QPointer<QObject> gone;
    {
        QObject transient;
        gone = &transient;
    }
    EXPECT_TRUE(KeyboardHookProcedure(gone, HookKey::PrintScreen, true));
}

TEST(Loader, PicksTheWindowSystemOnce)
{
    WindowSystem& chosen = TheWindowSystem();
    EXPECT_EQ(&chosen, &TheWindowSystem());
    if (std::strcmp(gExpectedLoader, "fake") == 0) {
        EXPECT_NE(dynamic_cast<FakeWindowSystem*>(&chosen), nullptr);
        EXPECT_TRUE(WindowSystemProblem().isEmpty());
    } else {
        // No X server: nothing is listed and every grab fails.
        EXPECT_EQ(dynamic_cast<FakeWindowSystem*>(&chosen), nullptr);
        EXPECT_EQ(dynamic_cast<X11WindowSystem*>(&chosen), nullptr);
        EXPECT_TRUE(chosen.ListWindows().empty());
        ScreenPixels pixels;
        EXPECT_FALSE(chosen.GrabScreen(QRect(0, 0, 10, 10), pixels));
        // The user is told why, at start-up as when configuring a capture.
        const KeyboardHookStatus status = chosen.InstallKeyboardHook(nullptr);
        EXPECT_FALSE(status.installed);
        EXPECT_TRUE(WindowSystemProblem().startsWith("Aucun serveur X n'est accessible"))
            << WindowSystemProblem().toStdString();
        EXPECT_EQ(status.problem, WindowSystemProblem());
    }
}

TEST(X11WindowSystem, NoSuchDisplayGivesNothing)
{
    EXPECT_EQ(X11WindowSystem::Open(":4242"), nullptr);
}

// The fake stands in for the X server in the tests of the layers above; it
// must behave like it where they can tell.
TEST(FakeWindowSystem, BehavesLikeTheXServer)
{
    FakeWindowSystem fake(QSize(200, 100));
    fake.SetDesktopColor(QColor(1, 2, 3));
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    QImage green(50, 20, QImage::Format_RGB32);
    green.fill(QColor(0, 255, 0));
    const WindowHandle back =
        fake.AddWindow({"arrière", QRect(10, 10, 40, 30), true, false, false, red, {}});
    const WindowHandle front =
        fake.AddWindow({"avant", QRect(30, 20, 60, 20), true, false, false, green, {}});

    // Front to back.
    const std::vector<WindowInfo> list = fake.ListWindows();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].handle, front);
    EXPECT_EQ(list[1].handle, back);

    // The covered window renders whole; the screen shows the front one on
    // top, black where its image does not reach, the desktop elsewhere.
    ScreenPixels pixels;
    ASSERT_TRUE(fake.RenderWindow(back, 40, 30, pixels));
    EXPECT_TRUE(std::all_of(pixels.pixels.begin(), pixels.pixels.end(),
                            [](std::uint32_t p) { return (p & 0xffffff) == 0xff0000; }));
    ASSERT_TRUE(fake.GrabScreen(QRect(0, 0, 200, 100), pixels));
    const auto at = [&](int x, int y) { return pixels.pixels[y * 200 + x] & 0xffffff; };
    EXPECT_EQ(at(0, 0), 0x010203u);
    EXPECT_EQ(at(15, 15), 0xff0000u);
    EXPECT_EQ(at(35, 25), 0x00ff00u);
    EXPECT_EQ(at(85, 25), 0x000000u);
    EXPECT_FALSE(fake.GrabScreen(QRect(190, 0, 20, 10), pixels));

    // Minimised: listed as visible, not renderable; restored on foreground.
    fake.MinimizeWindow(back);
    EXPECT_TRUE(fake.QueryWindow(back)->visible);
    EXPECT_FALSE(fake.RenderWindow(back, 40, 30, pixels));
    EXPECT_TRUE(fake.SetForegroundWindow(back));
    EXPECT_TRUE(fake.RenderWindow(back, 40, 30, pixels));
    EXPECT_EQ(fake.ListWindows().front().handle, back);
    EXPECT_EQ(fake.ForegroundWindow(), back);

    // Gone: everything fails.
    fake.RemoveWindow(back);
    EXPECT_FALSE(fake.QueryWindow(back));
    EXPECT_FALSE(fake.RenderWindow(back, 40, 30, pixels));
    EXPECT_FALSE(fake.SetForegroundWindow(back));
    EXPECT_EQ(fake.RenderCount(front), 0);
}

TEST(FakeWindowSystem, KeysReachTheHookOnlyWhileItIsInstalled)
{
    FakeWindowSystem fake;
    CommandRecorder recorder;
    EXPECT_FALSE(fake.PressKey(HookKey::PrintScreen, true));
    EXPECT_TRUE(fake.InstallKeyboardHook(&recorder).printScreenTaken);
    EXPECT_TRUE(fake.PressKey(HookKey::PrintScreen, true));
    EXPECT_TRUE(fake.PressKey(HookKey::PrintScreen, false));
    EXPECT_FALSE(fake.PressKey(HookKey::Escape, true));
    fake.RemoveKeyboardHook();
    EXPECT_FALSE(fake.PressKey(HookKey::PrintScreen, true));
    QCoreApplication::sendPostedEvents(&recorder);
    EXPECT_EQ(recorder.commands, (std::vector<qintptr>{ID_CAPTURE, ID_CAPTURE_STOP}));
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--expect=", 9) == 0) {
            gExpectedLoader = argv[i] + 9;
        }
    }
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
