#pragma once

#include <optional>
#include <utility>

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include "tests/support/Wait.h"

// Drives the real program on the test's X server as a person would: starts
// it, types keys through XTEST (xdotool), takes screenshots (ImageMagick's
// import) and looks for pictures in them.

// How often the scenarios look again at the screen or the windows: each look
// runs a program.
inline constexpr int kLookAgainMs = 100;

// Runs program with args and returns its standard output ("" on failure).
QString RunTool(const QString& program, const QStringList& args, int timeoutMs = 30000);

// The whole screen, Format_RGB32.
QImage Screenshot();

// Waits until a visible window whose name matches the regular expression
// exists; returns its id, or "" when none appeared before the deadline.
QString WaitForWindow(const QString& namePattern, int timeoutMs = 30000);
// The visible windows whose name matches.
QStringList FindWindows(const QString& namePattern);

// Runs xdotool with args (a command chain), waiting for its end.
void Xdotool(const QStringList& args);

// A left-button drag as a hand makes it: press, move in two steps, release.
void DragMouse(QPoint from, QPoint to);

// The window's client area on the screen, as xdotool reports it (its size;
// under a window manager the position is off by the frame).
QRect WindowGeometry(const QString& window);

// Where the window's top-left pixel lies on the screen (xwininfo's absolute
// position).
QPoint WindowOrigin(const QString& window);

// Gives the window the keyboard focus, then types keys (xdotool key names).
void PressKeys(const QString& windowId, const QStringList& keys);

// Where ref (Format_RGB32) appears pixel for pixel in screen, looking for a
// patch of it (patchRect, in ref coordinates) and checking the whole of
// checkRect around each place the patch matches. Returns the screen position
// of ref's (0, 0).
std::optional<QPoint> FindPicture(const QImage& screen, const QImage& ref, const QRect& patchRect,
                                  const QRect& checkRect);

// Whether screen at position origin (ref's (0, 0)) shows rect of ref exactly.
bool ShowsRegion(const QImage& screen, const QImage& ref, const QPoint& origin, const QRect& rect);

// Screenshots until predicate holds on one, or the deadline passes; returns
// the last screenshot taken, and whether the predicate held.
template <typename Predicate>
std::pair<QImage, bool> WaitForScreen(Predicate predicate, int timeoutMs = 30000)
{
    QImage screen;
    // The program draws in its own time; look again shortly.
    const bool held = WaitFor(
        [&] {
            screen = Screenshot();
            return !screen.isNull() && predicate(screen);
        },
        timeoutMs, kLookAgainMs);
    return {screen, held};
}
