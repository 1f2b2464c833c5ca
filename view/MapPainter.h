#pragma once

#include <vector>

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

class QPainter;

// Paints the visible part of a display bitmap stretched to a zoomed size.
// Only the pixels that land in the exposed rectangle are computed and
// drawn, in device coordinates that stay small whatever the map's size and
// zoom (QPainter's raster engine is not reliable beyond about 32767). The
// stretch drops or repeats rows and columns, never blends them: zoomed
// pixel (x, y) shows display pixel (x * w / W', y * h / H'), rounded down,
// the same whichever part is painted, so partial repaints while scrolling
// join without seams. User-interface thread (one painter at a time).
class MapPainter
{
public:
    // origin: where the zoomed map's top-left pixel lies in the painter's
    // device coordinates (negative when scrolled); zoomed: the zoomed map's
    // size (W', H'); exposed: the area to paint, in device coordinates.
    // Returns the painted part (empty when the map does not reach exposed).
    QRect Paint(QPainter& painter, const QImage& display, const QPoint& origin, const QSize& zoomed,
                const QRect& exposed);

    // The stretched pixels of part (in zoomed-map coordinates) as an image
    // of part's size in the display bitmap's format. Exposed for the paint
    // and its benchmark.
    const QImage& Stretch(const QImage& display, const QSize& zoomed, const QRect& part);

private:
    QImage m_buffer;            // reused between paints of the same size
    std::vector<int> m_columns; // display column of each buffer column
};
