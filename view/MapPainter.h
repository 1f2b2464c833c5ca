#pragma once

#include <cstdint>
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
// so partial repaints while scrolling join without seams.
//
// A Format_BGR888 display (the map's own rows, with levels of 32-bit pixels
// 0xffRRGGBB) is painted exactly as the same display converted to
// Format_RGB32 would be: at its own size its visible rows are converted a
// band at a time into a 32-bit band, and stretched, the span of each source
// row that the part uses is converted into a 32-bit scratch row first, then
// gathered as a 32-bit row is.
//
// User-interface thread (one painter at a time), with the display bitmap and
// its levels locked.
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
    // coordinates); for a Format_BGR888 source, counted from the first one.
    void PrepareColumns(const QImage& source, const QSize& zoomed, const QRect& part);

    // The band buffer, of width pixels and at least a band of rows, in
    // format.
    bool PrepareBuffer(int width, QImage::Format format);

    // The stretched pixels of band (part's columns, at most a band of rows)
    // in the top rows of the band buffer, in the source's format (RGB32 for a
    // Format_BGR888 source).
    const QImage& StretchBand(const QImage& source, const QSize& zoomed, const QRect& band);

    // The span of source row y that the prepared columns use, as 32-bit
    // pixels in scratch row k (0 or 1).
    const std::uint32_t* ConvertedSpan(const QImage& source, int y, int k);
    // Asks the processor to load the part of source row y that
    // ConvertedSpan reads.
    void PrefetchSpan(const QImage& source, int y) const;

    // Paints part of a Format_BGR888 source at its own size at target.
    void PaintBgrUnscaled(QPainter& painter, const QImage& source, const QRect& part,
                          const QPoint& target);

    QImage m_buffer;    // the band buffer, reused between paints of the same width
    RowGather m_gather; // the source columns of the part being painted
    // A Format_BGR888 source: gathered straight from its rows, or its first
    // used column and the scratch rows its spans are converted into.
    bool m_directBgr = false;
    int m_spanFirst = 0;
    int m_spanWidth = 0;
    std::vector<std::uint32_t> m_scratch;
};
