#pragma once

#include "raster/CaptureMasks.h"
#include "raster/EngineSignals.h"

// Locating a capture in the map by exact equality of 100 x 100 blocks.
//
// The searches run on the caller's thread (the document's worker, under its
// map lock), on one thread only, and take no lock. They rewrite their inputs'
// row order (MakeTopDown), so they need exclusive access to both rasters.

// The capture's edge map: a raster of the capture's geometry, zero-filled,
// whose green bytes hold min(255, |(N, E)| / 5) of the north and east compass
// kernels over the capture's green channel (borders stay 0). Returns 1 and
// stores a new raster through out, 0 when capture is invalid or bottom-up.
// Throws std::bad_alloc when memory runs out.
int BuildEdgeMap(const unsigned char* capture, unsigned char** out);

// Sum of the edge map's green bytes over the 100 x 100 block centred at (x, y),
// or 0 when the block does not fit.
int BlockEdgeSum(const unsigned char* edgeMap, int x, int y);

// Compares the map block centred at (k, j) with the capture block centred at
// (x, y), both top-down: 0 different (or a block does not fit), 1 equal and
// textured, 2 equal and uniform (no pixel differs from the top-left one by more
// than 20 in any byte).
int CompareBlocks(const unsigned char* map, const unsigned char* capture, int k, int j, int x,
                  int y);

// Full search: writes (dx, dy), the capture's top-left pixel in map
// coordinates, to outOffset[0..1] and returns 1 when the capture is located
// unambiguously; 0 otherwise (outOffset untouched), also when a raster is
// invalid or outOffset is null. Both rasters are made top-down. progress (may
// be null) receives (rows of blocks - 1, row) before each block row; the
// events are polled once per block, without waiting, and a signalled one ends
// the search with 0. Memory exhaustion (the edge map) raises std::bad_alloc.
// The equal blocks are found through the row index (RowIndex.h) wherever it
// can decide, by scanning every position elsewhere; the outcome is the same.
// A block that touches one of the capture's masks is never looked for.
int FindCommonZone(unsigned char* map, unsigned char* capture, int* outOffset,
                   ProgressSink* progress, const PollableEvent* const* events, int eventCount,
                   const MaskList& masks = {});

// Near search from the previous capture's position (lastX, lastY) and the
// expected displacement (moveX, moveY): checks the predicted overlap exactly,
// then searches inside it. Returns 1 with an offset in map coordinates, or 0 so
// that the caller runs the full search (also when the displacement on the
// chosen axis is at least the capture's size on that axis). With no
// displacement it returns (lastX, lastY); when the overlap strip reaches past
// the map it returns the prediction (lastX + moveX, lastY + moveY) unchecked.
// With masks, the overlap's check compares only the capture's unmasked pixels
// with the map's pixels that are not canvas white (what masks left there), and
// the search inside it skips the masked blocks.
int FindCommonZoneNear(unsigned char* map, unsigned char* capture, int lastX, int lastY, int moveX,
                       int moveY, int* outOffset, ProgressSink* progress,
                       const PollableEvent* const* events, int eventCount,
                       const MaskList& masks = {});
