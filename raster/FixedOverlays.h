#pragma once

#include <vector>

#include "raster/CaptureMasks.h"

// Finding what is drawn over a map at a fixed place (a web map's buttons,
// attribution, scale line) from two captures of the same area between which
// only the map moved. Pure functions on their arguments; any thread, no lock.

// The map's shift (sx, sy) from before to after, after showing before's pixel
// (x, y) at (x + sx, y + sy): the shift within radius pixels of (expectedX,
// expectedY) on each axis at which most of after's textured pixels are
// before's. Returns 1 and writes it to outShift[0..1] when at least half of
// them agree and no other shift does as well; 0 otherwise (a map that did not
// follow the mouse, a raster invalid, bottom-up or of another size, outShift
// null).
int MeasureMapShift(const unsigned char* before, const unsigned char* after, int expectedX,
                    int expectedY, int radius, int* outShift);

// Two captures of the same area and the map's shift between them.
struct MovedPair
{
    const unsigned char* before = nullptr;
    const unsigned char* after = nullptr;
    int sx = 0;
    int sy = 0;
};

// Rectangles of what stayed in place while the map moved, from one or more
// pairs of captures of the same area. A pair shows a pixel as map when either
// capture shows it as the other's map moved (where either can be told: near
// an edge the map came from outside), and against the map when neither does;
// a pixel is fixed when it is the same in both captures of every pair. A
// pixel is not map when every pair shows it against the map, or when one pair
// does and the pixels that pair compared it with are map in every pair (so
// the map beside a control, which a pair compares with the control, is not
// taken for it). Not-map pixels are grouped when they touch (within a few
// pixels, so the letters of a line join); a group is kept when enough of its
// pixels are fixed (it stayed, rather than changed) and it is not a speck,
// and is rounded to the rectangle around it with a pixel to spare;
// rectangles that meet are merged. Two pairs moved along different axes are
// best: near an edge, what one pair cannot tell from a control seen
// displaced, the other can; and a plain or see-through part of a control
// longer than one pair's shift along its axis matches the same part moved
// there, like map, but not across, where the other pair moves it onto the
// map. A control shorter than the shift along one of the axes is found
// whole, over a flat fill as over texture; one longer than the shifts along
// both, to the extent of its edges, signs and letters. In the captures' pixel
// coordinates; empty when a raster is invalid, bottom-up, or of another size
// than the first.
std::vector<MaskRect> FindFixedOverlays(const std::vector<MovedPair>& pairs);
