#pragma once

#include <cstdint>
#include <vector>

#include <QImage>
#include <QPoint>
#include <QRect>

#include "document/PixelMapping.h"

// The reductions of the display bitmap that the view paints zoomed-out maps
// from: level 1 is the display halved, level 2 halved again, and so on down
// to a single pixel. Each level is ceil(w / 2) x ceil(h / 2) pixels of the
// one above, in the display bitmap's format; each of its pixels is the
// truncated mean, channel by channel, of a 2 x 2 square of the level above,
// floor((a + b + c + d) / 4) as in the map's reduced levels. A square cut by
// the right or bottom edge counts its last column or row twice, which is the
// mean of the pixels it holds.
//
// Formats: those whose channels are whole bytes (32 and 24 bits a pixel, as
// Format_RGB32 and Format_RGB888) and the 16-bit Format_RGB16 and
// Format_RGB555. For any other format the chain stays empty and the view
// stretches the display bitmap itself. The levels are in the display's own
// format, except that a Format_BGR888 display (the map raster's own rows,
// shown at full size) may have levels of 32-bit pixels 0xffRRGGBB
// (Format_RGB32, Format_ARGB32 or Format_ARGB32_Premultiplied): each is then
// exactly the level that the display converted to that format would have.
//
// Not thread-safe: the document keeps the chain beside the display bitmap,
// under the same lock (csDisplay), for both the worker that updates it and the
// view that paints from it.
class DisplayLevels
{
public:
    // The bytes a chain built for a display of that size and format holds
    // (0 for a format that gets no chain). Any thread.
    static std::int64_t BytesFor(const QSize& display, QImage::Format format);

    // Whether a Format_BGR888 display may have levels in format.
    static bool HalvesBgr888Into(QImage::Format format);

    // Builds every level of display anew, in format (the display's own when
    // not given); an empty chain for a null display, an unsupported format,
    // a format the display may not have levels in, or when a level's memory
    // is refused.
    void Rebuild(const QImage& display) { Rebuild(display, display.format()); }
    void Rebuild(const QImage& display, QImage::Format format);

    // Recomputes, in every level, the pixels whose squares reach changed (in
    // display coordinates, cut to the display), after display changed there
    // and nowhere else. The result equals Rebuild(display, format). A display
    // of another size or format, or levels of another format, than the chain
    // was built with are rebuilt whole.
    void Update(const QImage& display, const QRect& changed)
    {
        Update(display, changed, display.format());
    }
    void Update(const QImage& display, const QRect& changed, QImage::Format format);

    // After the display grew around the picture the chain was built for (of
    // size from, now with its top-left pixel at shift) and changed since
    // inside it: the levels become those of Rebuild(display, format). Each
    // level whose pixels keep their squares (shift a multiple of its factor)
    // keeps the pixels of squares that lie wholly in the old picture, its
    // rows moved in place to where they now lie; only the rest is computed.
    // A chain built for another size or format is rebuilt whole.
    void Grow(const QImage& display, const QSize& from, const QPoint& shift, const QRect& changed,
              QImage::Format format);

    // Frees every level.
    void Clear();

    // The number of levels (0 when the chain is empty).
    int Count() const { return static_cast<int>(m_levels.size()); }

    // Level 1 .. Count(): the display halved that many times. A view of the
    // chain's own memory: a copy of it (other than copy()) holds only until
    // the chain is rebuilt for another size, cleared or destroyed.
    const QImage& Level(int level) const { return m_levels[static_cast<std::size_t>(level - 1)]; }

private:
    // Makes level k (0-based) a level of size in format, in its own memory
    // resized in place; keep (the old level's pixels, in the new level's
    // coordinates, at shift) is moved there when not empty. False, with the
    // chain cleared, when the memory is refused.
    bool Resize(std::size_t k, const QSize& size, QImage::Format format, const QRect& keep,
                const QPoint& shift);

    QSize m_displaySize;
    QImage::Format m_displayFormat = QImage::Format_Invalid;
    QImage::Format m_format = QImage::Format_Invalid; // the levels'
    // Each level's memory, which changes its size in place when the display
    // does (a grown map's levels keep the pages already touched), declared
    // before the levels that are views of it.
    std::vector<PixelMapping> m_pixels;

    std::vector<QImage> m_levels;
};
