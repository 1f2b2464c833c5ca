#pragma once

#include <QRect>
#include <Qt>

class QSettings;

// The main window's placement as stored in "WindowState/MainFrame", and the
// rules that turn it back into a placement. Pure functions, so the rules can
// be checked without a window.

// Show commands as stored in "ShowState".
inline constexpr int kShowNormal = 1;
inline constexpr int kShowMaximized = 3;
inline constexpr int kShowRestore = 9;

struct StoredFrameState
{
    int nScreenX = 0;
    // The normal (restored) rectangle; right and bottom excluded.
    int nLeft = 0;
    int nTop = 0;
    int nRight = 0;
    int nBottom = 0;
    int nShowState = kShowMaximized;
    unsigned nLastSoftVersionUsed = 0;

    QRect NormalRect() const { return QRect(nLeft, nTop, nRight - nLeft, nBottom - nTop); }
};

StoredFrameState ReadFrameState(QSettings& settings);
void WriteFrameState(QSettings& settings, const StoredFrameState& state);

enum class FrameShow
{
    Normal,
    Minimized,
    Maximized,
};

struct FramePlacement
{
    // The normal rectangle to give the window; invalid when the window keeps
    // the one it has.
    QRect rcNormal;
    FrameShow show = FrameShow::Maximized;
};

// With a stored screen width and a stored rectangle that meets the work
// area, the stored rectangle and the stored show command; otherwise the
// window keeps its rectangle and is maximised.
FramePlacement DecidePlacement(const StoredFrameState& stored, const QRect& workArea);

// The placement's show command for a stored "ShowState". A value that would
// leave the program without a visible window (hidden, or anything unknown)
// opens it maximised.
FrameShow ShowFromShowState(int showState);

// "ShowState" for a window in state: 9 when normal, 3 otherwise (a minimised
// window is stored as maximised).
int ShowStateToStore(Qt::WindowStates state);
