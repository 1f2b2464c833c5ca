#include "capture/OverlayDetection.h"

#include "capture/CaptureEx.h"
#include "capture/DragMouse.h"
#include "raster/FixedOverlays.h"

namespace {

// Time for the other application to draw the map where the drag left it.
constexpr int kSettleMs = 300;

// The whole target as a capture image, or null.
RasterPtr GrabTarget(WindowSystem& windows, WindowHandle target)
{
    CaptureEx grabber(windows);
    unsigned char* image = nullptr;
    if (target != 0) {
        grabber.CaptureWindow(target, &image, true);
    } else {
        grabber.CaptureScreen(&image, true);
    }
    return RasterPtr(image);
}

// The area cut out of a grab of the target, or null.
RasterPtr GrabArea(WindowSystem& windows, WindowHandle target, const QRect& area)
{
    const RasterPtr whole = GrabTarget(windows, target);
    unsigned char* part = nullptr;
    if (!whole || !CropCopy(whole.get(), area.left(), area.top(), area.left() + area.width(),
                            area.top() + area.height(), &part)) {
        return nullptr;
    }
    return RasterPtr(part);
}

} // namespace

OverlayDetection DetectOverlays(WindowSystem& windows, WindowHandle target, QPoint targetOrigin,
                                const QRect& area)
{
    OverlayDetection result;
    if (area.width() < 3 * kDetectionShift || area.height() < 3 * kDetectionShift) {
        result.outcome = OverlayDetection::Outcome::AreaTooSmall;
        return result;
    }
    // The drags must reach the target, whatever else lies over it.
    if (target != 0) {
        windows.SetForegroundWindow(target);
    }
    const QPoint centre = targetOrigin + area.center();
    const int x = centre.x();
    const int y = centre.y();
    const RasterPtr start = GrabArea(windows, target, area);
    DragMouse(windows, x, y, x + kDetectionShift, y);
    windows.WaitForInput(kSettleMs);
    const RasterPtr right = GrabArea(windows, target, area);
    DragMouse(windows, x, y, x, y + kDetectionShift);
    windows.WaitForInput(kSettleMs);
    const RasterPtr down = GrabArea(windows, target, area);
    // Back where the user left it.
    DragMouse(windows, x, y + kDetectionShift, x, y);
    DragMouse(windows, x + kDetectionShift, y, x, y);
    windows.WaitForInput(kSettleMs);
    result.frozen = GrabTarget(windows, target);
    if (!start || !right || !down) {
        return result;
    }

    int across[2] = {0, 0};
    int downward[2] = {0, 0};
    constexpr int kRadius = kDetectionShift / 2;
    if (!MeasureMapShift(start.get(), right.get(), kDetectionShift, 0, kRadius, across) ||
        !MeasureMapShift(right.get(), down.get(), 0, kDetectionShift, kRadius, downward)) {
        result.outcome = OverlayDetection::Outcome::MapDidNotMove;
        return result;
    }
    result.masks = FindFixedOverlays({{start.get(), right.get(), across[0], across[1]},
                                      {right.get(), down.get(), downward[0], downward[1]}});
    result.outcome = OverlayDetection::Outcome::Found;
    return result;
}
