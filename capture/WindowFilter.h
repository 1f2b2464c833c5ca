#pragma once

// Which windows the capture dialog offers as capture targets.

#include <QList>
#include <QString>

#include "platform/WindowSystem.h"

// One entry of the capture dialog's window list.
struct WindowStruct
{
    QString title; // at most kMaxWindowTitle characters
    WindowHandle hWnd = 0;
};

// Titles are read into a 260-character buffer, terminator included.
inline constexpr int kMaxWindowTitle = 259;

// True when the dialog lists window: it is visible, it is not the dialog
// itself, its rectangle is not empty and at least 50 pixels high (the width
// is not tested), and its title (cut to kMaxWindowTitle characters) is not
// empty and contains neither "Program Manager" nor "Tessaly" (case-sensitive).
bool IsCaptureCandidate(const WindowInfo& window, WindowHandle dialog);

// The windows the dialog lists, front to back. User-interface thread.
QList<WindowStruct> EnumerateCaptureWindows(WindowSystem& windowSystem, WindowHandle dialog);
