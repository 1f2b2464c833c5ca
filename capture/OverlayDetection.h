#pragma once

#include <vector>

#include <QPoint>
#include <QRect>

#include "platform/WindowSystem.h"
#include "raster/CaptureMasks.h"
#include "raster/MapRaster.h"

// "Détecter" in the capture configuration: the map shown in the capture area
// is dragged a little to the right, then down, and back, the area grabbed at
// each stop; what stayed in place while the map moved (a web map's buttons,
// attribution, scale line) is proposed as masks. User-interface thread; the
// caller keeps its own windows off the area meanwhile. Blocks that thread
// for the drags, about four seconds.

// How far each drag moves the map, in pixels: more than most controls measure
// one way or the other (a scale line's height, a button's width), so that
// their plain and see-through parts are told from the map.
inline constexpr int kDetectionShift = 80;

struct OverlayDetection
{
    enum class Outcome
    {
        Found,         // masks holds what was found (maybe nothing)
        MapDidNotMove, // the map did not follow the mouse
        GrabFailed,
        AreaTooSmall // the area is less than three shifts across or high
    };
    Outcome outcome = Outcome::GrabFailed;
    std::vector<MaskRect> masks; // in the area's pixels
    // The whole target grabbed once the map is back (a capture image), to
    // show in place of the old frozen image; null when that grab failed.
    RasterPtr frozen;
};

// target: the window shown (0 for the whole screen), whose top-left pixel is
// at targetOrigin on the screen; area: the capture area in the target's
// image.
OverlayDetection DetectOverlays(WindowSystem& windows, WindowHandle target, QPoint targetOrigin,
                                const QRect& area);
