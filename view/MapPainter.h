#pragma once

#include <vector>

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include "document/DisplayLevels.h"
#include "view/RowGather.h"

class QPainter;

// Paints the visible part of a display bitmap stretched to a zoomed size.
// Only the pixels that land in the exposed rectangle are computed and
// drawn, in device coordinates that stay small whatever the map's size and
// zoom (QPainter's raster engine is not reliable beyond about 32767).
//
// The source is the smallest of the display bitmap and its reductions
// (DisplayLevels) that is at least the zoomed size on both sides, unless the
// next smaller one is within an eighth of it on both sides: the display
// bitmap itself at zoom 1 and above, the level halved k times from the zoom
// 1/2^k down to about 9/8 of 1/2^(k+1), and below that the next level,
// slightly enlarged, which shows every one of its pixels where the level
// above would lose nearly every other row and column. A zoomed-out map is
// thus painted from averaged pixels, where every pixel of the map counts, and
// its paint reads at most about 1.8 times as many pixels as it writes. When
// the source is exactly the zoomed size it is copied; otherwise it is
// stretched without blending: zoomed pixel (x, y) shows source pixel
// (x * w / W', y * h / H'), rounded down, the same whichever part is painted,
// so partial repaints while scrolling join without seams. User-interface
// thread (one painter at a time), with the display bitmap and its levels
// locked.
class MapPainter
{
public:
    // origin: where the zoomed map's top-left pixel lies in the painter's
    // device coordinates (negative when scrolled); zoomed: the zoomed map's
    // size (W', H'); exposed: the area to paint, in device coordinates.
    // levels may be empty (or of another display bitmap's size, then unused).
    // Returns the painted part (empty when the map does not reach exposed).
    QRect Paint(QPainter& painter, const QImage& display, const DisplayLevels& levels,
                const QPoint& origin, const QSize& zoomed, const QRect& exposed);

    // The image a zoomed size is painted from: display or one of its levels.
    static const QImage& Source(const QImage& display, const DisplayLevels& levels,
                                const QSize& zoomed);

private:
    // Prepares the source column of every column of part (in zoomed-map
    // coordinates).
    void PrepareColumns(const QImage& source, const QSize& zoomed, const QRect& part);

    // The stretched pixels of band (part's columns, at most a band of rows)
    // in the top rows of the band buffer, in the source's format.
    const QImage& StretchBand(const QImage& source, const QSize& zoomed, const QRect& band);

    QImage m_buffer;    // the band buffer, reused between paints of the same width
    RowGather m_gather; // the source columns of the part being painted
};
