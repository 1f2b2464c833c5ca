#pragma once

#include "raster/CaptureMasks.h"
#include "raster/MapRaster.h"

// Placing a patch into the map, growing a white canvas as needed. Runs on the
// caller's thread, under the document's map lock; takes no lock itself.

// Places patch at (dx, dy) in map coordinates; the patch wins where they
// overlap. When the patch lies inside the map, the map is modified in place;
// otherwise the map's own block grows (GrowInPlace, so map may then hold
// another address) into a top-down canvas spanning both, white where neither
// lies, padding included, carrying the map's header with the new geometry.
// outPosition (may be null) receives the patch's top-left corner in the
// result. Returns 0 when an argument is missing or invalid, when the canvas
// size cannot be represented, or when memory runs out (the map then keeps its
// picture, and its address), or when the patch is the map's own block and
// does not lie inside it. Both inputs come back top-down; nothing is stored
// through outPosition on failure.
// The patch's masked pixels are not written: the map keeps its own there, and
// the canvas that grows under them stays white.
int FuseImages(RasterPtr& map, unsigned char* patch, int dx, int dy, int* outPosition,
               const MaskList& masks = {});
