#pragma once

// The window-system services the capture layers stand on: the list of
// top-level windows, rendering a window off screen even when it is covered,
// reading the screen, simulated mouse input, the global keyboard hook, and
// the foreground and show state of windows.
//
// One abstract interface, chosen once per process (TheWindowSystem): the X
// server of $DISPLAY, or an in-memory fake for tests. Nothing above platform/
// knows which one runs, and only platform/ sees X11.
//
// Every operation is called on the user-interface thread only; none of them
// takes a lock.

#include <cstdint>
#include <optional>
#include <vector>

#include <QObject>
#include <QRect>
#include <QString>

// A top-level window; the same value as QWidget::winId() for the program's
// own windows. 0 is "no window".
using WindowHandle = quint64;

struct WindowInfo
{
    WindowHandle handle = 0;
    QString title;
    // Shown on screen, or minimised (a minimised window stays "visible", as
    // it stays in the task bar; it cannot be rendered, though).
    bool visible = false;
    // The outer rectangle in screen coordinates, frame included: pixel (0, 0)
    // of RenderWindow's result lies at rect.topLeft().
    QRect rect;
    // One of this program's own windows.
    bool own = false;
};

// Pixels as the screen holds them: width x height values, top row first,
// each 0x??RRGGBB (the high byte is undefined and must be ignored).
struct ScreenPixels
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// One simulated mouse input. The numbers are the mouse-event flags the
// acquisition logic is written in terms of.
enum class MouseAction : int
{
    MoveAbsolute = 0x8001, // to (x, y)
    LeftDown = 0x0002,     // at the current position
    LeftUp = 0x0004,       // at the current position
};

// Positions are screen pixels, in the coordinates of ScreenRect(): the X
// server places the pointer by whole pixels, so a move between two points
// travels exactly their difference.
struct MouseInput
{
    MouseAction action = MouseAction::MoveAbsolute;
    int x = 0; // used by MoveAbsolute only
    int y = 0;

    friend bool operator==(const MouseInput&, const MouseInput&) = default;
};

struct KeyboardHookStatus
{
    // The hook runs: Escape is observed and the commands are posted.
    bool installed = false;
    // Print Screen is taken from every application.
    bool printScreenTaken = false;
    // When something did not work, the French text to show the user (the
    // caller shows it); empty otherwise.
    QString problem;
};

class WindowSystem
{
public:
    virtual ~WindowSystem() = default;

    // The top-level windows, front to back.
    virtual std::vector<WindowInfo> ListWindows() = 0;
    // One window as it is now; nothing when it no longer exists.
    virtual std::optional<WindowInfo> QueryWindow(WindowHandle window) = 0;
    // Why the last QueryWindow of window gave nothing, as the French text to
    // show the user, when there is more to say than that it is gone (a
    // desktop portal that refused to share it); empty otherwise.
    virtual QString WindowProblem(WindowHandle window)
    {
        static_cast<void>(window);
        return QString();
    }
    // The whole screen in screen coordinates (the desktop window's rectangle),
    // which the pointer cannot leave.
    virtual QRect ScreenRect() = 0;

    // Renders the top-left width x height pixels of the window, frame
    // included, as they would look on screen even where other windows cover
    // it. out gets exactly width x height pixels; parts beyond the window are
    // black. False (out unspecified) when the window is gone, minimised or
    // unmapped, or cannot be read.
    virtual bool RenderWindow(WindowHandle window, int width, int height, ScreenPixels& out) = 0;
    // Reads area of the visible screen (whatever windows lie on it). False
    // when the area does not lie inside ScreenRect() or cannot be read.
    virtual bool GrabScreen(const QRect& area, ScreenPixels& out) = 0;

    // Sends one mouse input to whatever lies under the pointer.
    virtual void SendMouseInput(const MouseInput& input) = 0;
    // Blocks for the given time after making sure the inputs sent so far have
    // left the program, so the other applications can handle them.
    virtual void WaitForInput(int milliseconds) = 0;

    // The program's global keyboard hook: from now on, Print Screen pressed
    // in any application posts the command ID_CAPTURE to mainWindow (as
    // WM_COMMAND_MESSAGE) and is hidden from that application, and Escape
    // posts ID_CAPTURE_STOP and still reaches it. One hook per program: an
    // installed hook is removed first.
    virtual KeyboardHookStatus InstallKeyboardHook(QObject* mainWindow) = 0;
    virtual void RemoveKeyboardHook() = 0;
    virtual bool KeyboardHookInstalled() const = 0;
    // Whether the hook hears the keys pressed while target (0 for the whole
    // screen) has the focus: a key grab of the X server hears nothing of a
    // native Wayland window's keys.
    virtual bool HookHearsKeysIn(WindowHandle target)
    {
        static_cast<void>(target);
        return true;
    }
    // Why automatic moving cannot run on target (0 for the whole screen), as
    // the French text to show the user with what to do instead; empty when it
    // can.
    virtual QString AutoMoveProblem(WindowHandle target)
    {
        static_cast<void>(target);
        return QString();
    }

    // Brings the window to the front and gives it the keyboard focus (a
    // minimised window is restored). False when the window is gone.
    virtual bool SetForegroundWindow(WindowHandle window) = 0;
    // Minimises and restores a window (used on the program's own main window).
    virtual void MinimizeWindow(WindowHandle window) = 0;
    virtual void RestoreWindow(WindowHandle window) = 0;
};

// The process's window system, chosen on first use: the in-memory fake when
// the environment variable TESSALY_WINDOW_SYSTEM is "fake"; in a Wayland
// session ($WAYLAND_DISPLAY) whose desktop portal offers screen casts or
// screenshots, one that sends each target to its own side (X windows to the
// X server of $DISPLAY, what the portal shares to the compositor; "x11" in
// that variable keeps to the X server); otherwise the X server of $DISPLAY (a
// process without one gets a window system on which every operation fails).
// The application calls it once at start-up, before it shows any window, so
// that the X server keeps the contents of covered windows from then on.
WindowSystem& TheWindowSystem();

// Why TheWindowSystem() can do nothing, as the French text to show the user:
// no X server is reachable (and the fake was not asked for). Empty when it is
// the X server or the fake.
QString WindowSystemProblem();
