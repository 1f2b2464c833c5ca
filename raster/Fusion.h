#pragma once

#include "raster/CaptureMasks.h"

// Placing a patch into the map, growing a white canvas as needed. Runs on the
// caller's thread, under the document's map lock; takes no lock itself.

// Places patch at (dx, dy) in map coordinates; the patch wins where they
// overlap. Stores the result through outRaster: map itself when the patch lies
// inside it (modified in place), otherwise a new top-down block owned by the
// caller, carrying the map's header with the new geometry. outPosition (may be
// null) receives the patch's top-left corner in the result. Returns 0 when an
// argument is missing or invalid, when the canvas size cannot be represented,
// or when memory runs out (the map then keeps its picture). Both inputs come
// back top-down; nothing is stored through the out-pointers on failure.
// The patch's masked pixels are not written: the map keeps its own there, and
// the canvas that grows under them stays white.
int FuseImages(unsigned char* map, unsigned char* patch, int dx, int dy, unsigned char** outRaster,
               int* outPosition, const MaskList& masks = {});
