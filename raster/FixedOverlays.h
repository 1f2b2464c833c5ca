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
// pairs of captures of the same area. A pixel is not map in a pair when
// neither capture shows it as the other's map moved (where either can be
// told: near an edge the map came from outside), and fixed when it is not map
// and the same in both. Pixels not map in every pair are grouped when they
// touch (within a few pixels, so the letters of a line join); a group is kept
// when enough of its pixels are fixed in every pair (it stayed, rather than
// changed) and it is not a speck, and is rounded to the rectangle around it
// with a pixel to spare; rectangles that meet are merged. Two pairs moved
// along different axes are best: near an edge, what one pair cannot tell from
// a control seen displaced, the other can. A plain part of a control longer
// than the shift along its axis looks like map there (its pixels match the
// same plain part moved): a control is found to the extent of its edges,
// signs and letters, so the shifts should exceed the controls. In the
// captures' pixel
// coordinates; empty when a raster is invalid, bottom-up, or of another
// size than the first.
std::vector<MaskRect> FindFixedOverlays(const std::vector<MovedPair>& pairs);
