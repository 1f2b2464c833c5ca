#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

// The test's headless sway desktop: its windows, as sway lists and places
// them, and its pointer, moved by sway's own seat command. XWayland hands the
// pointer input of XTEST to its windows reliably only while the compositor's
// pointer lies on one of them, as a person's mouse lies over the window they
// work in; once the compositor's pointer has left for a native window or the
// background, XWayland may give XTEST's moves to its root window instead. The
// seat needs a pointer device: Tessaly's virtual pointer, there while it runs.

// Moves the compositor's pointer to point, over an X window, and waits until
// XWayland's pointer is there too; false when it never came.
bool CompositorPointerTo(QPoint point);

// Waits until the compositor lists a window whose criteria match (sway's
// [criteria] syntax, app_id="imv" or title="^feh "); false after the deadline.
bool WaitForSwayWindow(const QString& criteria, int timeoutMs = 30000);

// Takes the X window out of the tiling and lays it at rect of the output
// layout, without a border, above the tiled windows; asked again until it is
// there, as sway may not manage a new window yet. False when it never was.
bool FloatSwayWindow(const QString& xWindow, const QRect& rect);
