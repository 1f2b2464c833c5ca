#pragma once

// An in-memory window system for the tests of the layers above platform/: a
// desktop of windows that hold pixels, a recorder of the mouse input and the
// pauses, and keys that can be pressed into the keyboard hook. It behaves
// like the X11 one where the layers above can tell: windows are listed front
// to back, a minimised window is listed but cannot be rendered, rendering
// ignores what covers a window, the screen shows the windows stacked.

#include <deque>
#include <map>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPointer>

#include "KeyboardHook.h"
#include "WindowSystem.h"

struct FakeWindow
{
    QString title;
    QRect rect;         // screen coordinates, frame included
    bool mapped = true; // false: hidden (neither visible nor renderable)
    bool minimized = false;
    bool own = false;
    // What the window shows; a rendering reads its top-left part (outside
    // the image, black). Converted to Format_RGB32 when added.
    QImage image;
    // Successive renderings handed out one per RenderWindow call before the
    // window falls back to image: lets a test play a window that is still
    // painting itself.
    std::deque<QImage> renderings;
};

// One recorded input: a mouse input, or a pause of WaitForInput.
struct RecordedInput
{
    bool isPause = false;
    MouseInput mouse;
    int milliseconds = 0;

    static RecordedInput Mouse(MouseAction action, int x = 0, int y = 0)
    {
        return {false, MouseInput{action, x, y}, 0};
    }
    static RecordedInput Pause(int milliseconds) { return {true, MouseInput{}, milliseconds}; }

    friend bool operator==(const RecordedInput&, const RecordedInput&) = default;
};

class FakeWindowSystem final : public WindowSystem
{
public:
    explicit FakeWindowSystem(QSize screenSize = QSize(1920, 1080));

    // Adds a window in front of the others and returns its handle.
    WindowHandle AddWindow(FakeWindow window);
    void RemoveWindow(WindowHandle window);
    // The window's record, to change it in place; null when it does not exist.
    FakeWindow* Window(WindowHandle window);
    // How many times the window was rendered.
    int RenderCount(WindowHandle window) const;

    void SetScreenSize(QSize size) { m_screenSize = size; }
    // The colour of the desktop where no window lies.
    void SetDesktopColor(QColor color) { m_desktopColor = color; }

    const std::vector<RecordedInput>& RecordedInputs() const { return m_inputs; }
    void ClearRecordedInputs() { m_inputs.clear(); }

    // A key pressed (down) or released in the foreground application: the
    // installed hook sees it first. Returns true when the hook hid the key
    // from the application.
    bool PressKey(HookKey key, bool down);
    WindowHandle ForegroundWindow() const { return m_foreground; }

    std::vector<WindowInfo> ListWindows() override;
    std::optional<WindowInfo> QueryWindow(WindowHandle window) override;
    QRect ScreenRect() override;
    bool RenderWindow(WindowHandle window, int width, int height, ScreenPixels& out) override;
    bool GrabScreen(const QRect& area, ScreenPixels& out) override;
    void SendMouseInput(const MouseInput& input) override;
    void WaitForInput(int milliseconds) override;
    KeyboardHookStatus InstallKeyboardHook(QObject* mainWindow) override;
    void RemoveKeyboardHook() override;
    bool KeyboardHookInstalled() const override { return m_hookInstalled; }
    bool SetForegroundWindow(WindowHandle window) override;
    void MinimizeWindow(WindowHandle window) override;
    void RestoreWindow(WindowHandle window) override;

private:
    struct Entry
    {
        FakeWindow window;
        int renderCount = 0;
    };

    WindowInfo Describe(WindowHandle handle, const FakeWindow& window) const;
    void Raise(WindowHandle window);

    QSize m_screenSize;
    QColor m_desktopColor = QColor(0, 96, 128);
    std::map<WindowHandle, Entry> m_windows;
    std::vector<WindowHandle> m_stacking; // front to back
    WindowHandle m_nextHandle = 0x400001;
    WindowHandle m_foreground = 0;
    std::vector<RecordedInput> m_inputs;
    bool m_hookInstalled = false;
    QPointer<QObject> m_hookTarget;
};
