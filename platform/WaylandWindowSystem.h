#pragma once

// The window system of a Wayland desktop, for native Wayland windows: the
// desktop portal's screen cast (the user picks a screen or a window in the
// portal's own chooser, once: the grant's restore token is kept in the
// settings) with its PipeWire stream for the pictures, and for the drags the
// portal's remote desktop where the desktop offers it (GNOME, KDE: the same
// session, in the stream's coordinates), else the compositor's virtual
// pointer (wlroots). Wayland gives no window positions and no window list,
// so it offers a single target: what the portal shares, at its place in the
// output layout.
// Where the portal offers no screen cast but screenshots, the target is the
// whole desktop, read one still at a time: enough for captures made one by
// one, not for automatic moving.

#include <memory>

#include "WindowSystem.h"

class WaylandWindowSystem final : public WindowSystem
{
public:
    // The one target's handle; beyond every X window id, so that a window
    // system made of both tells them apart.
    static constexpr WindowHandle kSharedTarget = WindowHandle(1) << 40;

    // Connects to the compositor of $WAYLAND_DISPLAY. Null when there is no
    // such display or its session bus offers neither a screen-cast nor a
    // screenshot portal.
    static std::unique_ptr<WaylandWindowSystem> Open();
    ~WaylandWindowSystem() override;

    // What this desktop does not let the program do, in French for the user,
    // with what to do instead; empty when it offers everything needed.
    QString Limits() const;
    // Whether the pointer can be driven (for the drags): through the
    // portal's remote desktop, unless the user refused it when the session
    // started, else through the compositor's virtual pointer.
    bool CanDrive() const;

    std::vector<WindowInfo> ListWindows() override;
    // Starts the screen cast on the first query of the shared target: the
    // portal asks the user which screen or window to share, unless a kept
    // grant answers for them.
    std::optional<WindowInfo> QueryWindow(WindowHandle window) override;
    // Why the portal did not share the target, its chooser cancelled
    // included (choosing the target again asks again).
    QString WindowProblem(WindowHandle window) override;
    QRect ScreenRect() override;
    bool RenderWindow(WindowHandle window, int width, int height, ScreenPixels& out) override;
    // Reads the area from the shared screen (started as for QueryWindow);
    // false when a window, not a screen, is shared, or the area lies outside.
    bool GrabScreen(const QRect& area, ScreenPixels& out) override;
    void SendMouseInput(const MouseInput& input) override;
    void WaitForInput(int milliseconds) override;
    KeyboardHookStatus InstallKeyboardHook(QObject* mainWindow) override;
    void RemoveKeyboardHook() override;
    bool KeyboardHookInstalled() const override;
    // No keyboard hook hears what is pressed in a Wayland window.
    bool HookHearsKeysIn(WindowHandle target) override;
    // With stills only, automatic moving is refused, for every target.
    QString AutoMoveProblem(WindowHandle target) override;
    // Nothing to raise: the shared screen shows what lies on it, a shared
    // window is streamed even when covered. True while the cast runs.
    bool SetForegroundWindow(WindowHandle window) override;
    void MinimizeWindow(WindowHandle window) override;
    void RestoreWindow(WindowHandle window) override;

private:
    struct Impl;
    explicit WaylandWindowSystem(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};
