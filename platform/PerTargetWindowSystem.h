#pragma once

// The window system of a Wayland desktop that also runs XWayland: X windows
// (the program's own among them) go to the X11 window system, which renders
// them covered or not and drives them through XTest; what the desktop portal
// shares goes to the Wayland one. Each operation on a window goes to the
// window system that listed it; the mouse goes to the window system of the
// window last brought to the front, and before that through the
// compositor's pointer when it can be driven.

#include <memory>

#include "WaylandWindowSystem.h"
#include "WindowSystem.h"

class PerTargetWindowSystem final : public WindowSystem
{
public:
    // x11 may be null (a Wayland session without XWayland).
    PerTargetWindowSystem(std::unique_ptr<WindowSystem> x11,
                          std::unique_ptr<WaylandWindowSystem> wayland);

    // X windows first, front to back, then the portal's target.
    std::vector<WindowInfo> ListWindows() override;
    std::optional<WindowInfo> QueryWindow(WindowHandle window) override;
    QString WindowProblem(WindowHandle window) override;
    // The compositor's output layout, which XWayland's root window matches.
    QRect ScreenRect() override;
    bool RenderWindow(WindowHandle window, int width, int height, ScreenPixels& out) override;
    // From the portal's shared screen: XWayland's root shows X windows only.
    bool GrabScreen(const QRect& area, ScreenPixels& out) override;
    void SendMouseInput(const MouseInput& input) override;
    void WaitForInput(int milliseconds) override;
    // The X server's hook (it hears the keys pressed in X windows), with
    // what the compositor does not allow said as the problem.
    KeyboardHookStatus InstallKeyboardHook(QObject* mainWindow) override;
    void RemoveKeyboardHook() override;
    bool KeyboardHookInstalled() const override;
    // The X server's hook hears X windows only; the whole screen is read
    // from the compositor, where Wayland windows may have the focus.
    bool HookHearsKeysIn(WindowHandle target) override;
    // The whole screen is the Wayland side's, as its grabs are.
    QString AutoMoveProblem(WindowHandle target) override;
    bool SetForegroundWindow(WindowHandle window) override;
    void MinimizeWindow(WindowHandle window) override;
    void RestoreWindow(WindowHandle window) override;

private:
    WindowSystem& Owner(WindowHandle window);

    std::unique_ptr<WindowSystem> m_x11;
    std::unique_ptr<WaylandWindowSystem> m_wayland;
    WindowSystem* m_input = nullptr;
};
