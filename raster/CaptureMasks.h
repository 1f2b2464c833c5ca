#pragma once

// Masks of a capture: rectangles of it (a toolbar, a cursor, a logo over the
// map) whose pixels take no part in locating the capture, and under which
// the map keeps its own pixels when the capture is fused. Pure functions on
// their arguments; any thread, no lock.

// [left, right) x [top, bottom) in the capture's pixel coordinates.
struct MaskRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The largest rectangle (by area; the first found among equals) of a
// width x rows capture that no mask overlaps, for the search to look for.
// Masks may reach past the capture. Returns 1 and writes it to out, or 0 when
// every pixel is masked, the geometry is not positive or out is null.
int LargestUnmaskedRect(int width, int rows, const MaskRect* masks, int maskCount, MaskRect* out);

// Gives every masked pixel of capture the map's pixel under it, the capture
// lying at (dx, dy) in map coordinates, or canvas white (255, 255, 255) where
// the map has none: fused afterwards, the capture leaves the map as it was
// under its masks. The map must be top-down, the capture is made top-down.
// Returns 0 (nothing changed) when a raster is invalid, the map bottom-up,
// or masks is null while maskCount is positive.
int FillMasksFromMap(unsigned char* capture, const unsigned char* map, int dx, int dy,
                     const MaskRect* masks, int maskCount);
