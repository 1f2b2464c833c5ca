#pragma once

// The window system of an X server: EWMH hints for the window list and the
// foreground, X Composite for rendering covered windows, MIT-SHM (or plain
// GetImage) for reading pixels, XTest for the mouse, a passive key grab and
// XInput 2 raw events for the keyboard hook. The X11 headers stay in the
// implementation.

#include <memory>

#include "WindowSystem.h"

struct X11Options
{
    // Read pixels through a shared-memory segment when the server allows it;
    // false always uses plain GetImage requests.
    bool useSharedMemory = true;
};

class X11WindowSystem final : public WindowSystem
{
public:
    // Connects to displayName (null: $DISPLAY) and starts keeping the
    // contents of every top-level window, covered or not. Null when there is
    // no such display.
    static std::unique_ptr<X11WindowSystem> Open(const char* displayName = nullptr,
                                                 X11Options options = {});
    ~X11WindowSystem() override;

    // Whether a window manager runs (it publishes _NET_SUPPORTING_WM_CHECK).
    bool HasWindowManager();
    // Whether pixels are read through shared memory (and not plain GetImage).
    bool UsesSharedMemory() const;

    std::vector<WindowInfo> ListWindows() override;
    std::optional<WindowInfo> QueryWindow(WindowHandle window) override;
    QRect ScreenRect() override;
    bool RenderWindow(WindowHandle window, int width, int height, ScreenPixels& out) override;
    bool GrabScreen(const QRect& area, ScreenPixels& out) override;
    void SendMouseInput(const MouseInput& input) override;
    void WaitForInput(int milliseconds) override;
    KeyboardHookStatus InstallKeyboardHook(QObject* mainWindow) override;
    void RemoveKeyboardHook() override;
    bool KeyboardHookInstalled() const override;
    bool SetForegroundWindow(WindowHandle window) override;
    void MinimizeWindow(WindowHandle window) override;
    void RestoreWindow(WindowHandle window) override;

private:
    struct Impl;
    explicit X11WindowSystem(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};
