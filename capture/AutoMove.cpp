#include "capture/AutoMove.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "capture/DragMouse.h"
#include "document/TessalyDoc.h"

namespace {

// Overlap kept between two neighbouring captures, and the margin between a
// drag point and the edge of the capture area, in screen pixels.
constexpr int kOverlapPx = 200;
constexpr int kDragMarginPx = 100;

// Pauses letting the other application catch up: after bringing it to the
// front and minimising the program (start), after the front change of each
// step, and after the capture.
constexpr int kStartPauseMs = 300;
constexpr int kFrontPauseMs = 100;
constexpr int kCapturePauseMs = 100;

// count units of `unit` plus a half area, as a limit of the accumulated
// offset: saturated, since the dialog lets any whole number through.
int Limit(int count, int unit, int half, int sign)
{
    const std::int64_t limit = sign * (std::int64_t(count) * unit + half);
    return int(std::clamp<std::int64_t>(limit, std::numeric_limits<int>::min(),
                                        std::numeric_limits<int>::max()));
}

} // namespace

CAutoMove::CAutoMove(CTessalyDoc& doc, WindowSystem& windows, AutoMoveHost& host)
    : m_doc(doc), m_windows(windows), m_host(host)
{
}

AutoMoveNext CAutoMove::StartAutoMove(int cU, int cL, int cR, int cD, int delay)
{
    AutoMoveState& s = m_doc.AutoMove();
    s.m_nDelay = delay;

    const DocRect& area = m_doc.GetCaptureRect();
    const TargetWindow target = m_doc.GetTargetWindow();

    // The capture area on the screen.
    QPoint origin(area.left, area.top);
    if (target != 0) {
        const std::optional<WindowInfo> info = m_windows.QueryWindow(target);
        if (!info) {
            return {AutoMoveNext::Kind::Stopped, 0};
        }
        origin += info->rect.topLeft();
    } else {
        origin += m_windows.ScreenRect().topLeft();
    }

    const int L = origin.x();
    const int T = origin.y();
    const int R = L + area.Width();
    const int B = T + area.Height();
    const int w = R - L;
    const int h = B - T;
    s.m_nAreaW = w;
    s.m_nAreaH = h;
    s.m_nOffsetX = 0;
    s.m_nOffsetY = 0;

    s.m_nLeftLimit = Limit(cL, w - kOverlapPx, w / 2, -1);
    s.m_nRightLimit = Limit(cR, w - kOverlapPx, w / 2, 1);
    s.m_nUpLimit = Limit(cU, h - kOverlapPx, h / 2, -1);
    s.m_nDownLimit = Limit(cD, h - kOverlapPx, h / 2, 1);

    const int cx = L + w / 2;
    const int cy = T + h / 2;
    s.m_ptLeft = QPoint(L + kDragMarginPx, cy);
    s.m_ptRight = QPoint(R - kDragMarginPx, cy);
    s.m_ptTop = QPoint(cx, T + kDragMarginPx);
    s.m_ptBottom = QPoint(cx, B - kDragMarginPx);

    s.m_nHintX = 0;
    s.m_nHintY = 0;
    m_doc.SetAutoMoveStep(false);
    s.m_bLeftDone = cL == 0;
    s.m_bUpDone = cU == 0;
    s.m_nDirX = 1;
    m_doc.SetAutoMove(true);

    if (target != 0) {
        m_windows.SetForegroundWindow(target);
    } else {
        m_host.MinimizeMainWindow();
    }
    m_windows.WaitForInput(kStartPauseMs);
    return AutoMoveStep();
}

AutoMoveNext CAutoMove::AutoMoveStep()
{
    AutoMoveState& s = m_doc.AutoMove();
    const TargetWindow target = m_doc.GetTargetWindow();
    if (target != 0) {
        m_windows.SetForegroundWindow(target);
    }
    m_windows.WaitForInput(kFrontPauseMs);

    m_doc.SetAutoMoveStep(true);
    m_host.RunCapture();
    m_doc.SetAutoMoveStep(false);
    if (!m_doc.IsAutoMove()) {
        // The capture ended the run: no drag may go to whatever now lies under
        // the pointer.
        return {AutoMoveNext::Kind::Stopped, 0};
    }
    m_windows.WaitForInput(kCapturePauseMs);

    const int halfW = s.m_nAreaW / 2;
    const int halfH = s.m_nAreaH / 2;

    // Each drag moves the shown map by the distance between its two points
    // (the pointer moves by whole pixels), the capture area less the
    // overlap: the next capture lies that far from this one in the map, and
    // the hint says so (OpenLayers moves it a few pixels less, see
    // DragMouse; the search finds the capture near the hint). Dragging from
    // the left point to the right one moves the shown map to the right,
    // revealing what lies left of it; the other drags alike.
    const auto dragHorizontally = [&](QPoint from, QPoint to) {
        DragMouse(m_windows, from.x(), from.y(), to.x(), to.y());
        const int moved = from.x() - to.x();
        s.m_nOffsetX += moved;
        s.m_nHintX = moved;
        s.m_nHintY = 0;
    };
    const auto dragVertically = [&](QPoint from, QPoint to) {
        DragMouse(m_windows, from.x(), from.y(), to.x(), to.y());
        const int moved = from.y() - to.y();
        s.m_nOffsetY += moved;
        s.m_nHintX = 0;
        s.m_nHintY = moved;
    };

    if (!s.m_bLeftDone) {
        dragHorizontally(s.m_ptLeft, s.m_ptRight);
        if (s.m_nOffsetX - halfW <= s.m_nLeftLimit) {
            s.m_bLeftDone = true;
        }
        return Next();
    }
    if (!s.m_bUpDone) {
        dragVertically(s.m_ptTop, s.m_ptBottom);
        if (s.m_nOffsetY - halfH <= s.m_nUpLimit) {
            s.m_bUpDone = true;
        }
        return Next();
    }

    if (s.m_nDirX > 0) {
        if (s.m_nOffsetX + halfW < s.m_nRightLimit) {
            dragHorizontally(s.m_ptRight, s.m_ptLeft);
            return Next();
        }
        s.m_nDirX = -1;
    } else {
        if (s.m_nOffsetX - halfW > s.m_nLeftLimit) {
            dragHorizontally(s.m_ptLeft, s.m_ptRight);
            return Next();
        }
        s.m_nDirX = 1;
    }

    if (s.m_nOffsetY + halfH < s.m_nDownLimit) {
        dragVertically(s.m_ptBottom, s.m_ptTop);
        return Next();
    }
    m_doc.SetAutoMove(false);
    return {AutoMoveNext::Kind::Finished, 0};
}

int CAutoMove::CaptureCount(int cU, int cL, int cR, int cD)
{
    // In double: the dialog lets any whole number through, and the product
    // of two such counts overflows 64 bits.
    const auto count = [](int n) { return double(std::max(0, n)); };
    const double captures =
        count(cL) + count(cU) + (count(cL) + count(cR) + 1) * (count(cU) + count(cD) + 1);
    return int(std::min<double>(captures, std::numeric_limits<int>::max()));
}

AutoMoveNext CAutoMove::Next() const
{
    // A delay of 0 (or a negative one, which the dialog lets through) still
    // goes on to the next step; the run ends only when the sweep is complete.
    return {AutoMoveNext::Kind::NextStep, std::max(0, m_doc.AutoMove().m_nDelay)};
}
