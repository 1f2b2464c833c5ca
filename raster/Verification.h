#pragma once

#include <cstdint>

#include "raster/CaptureMasks.h"

// Checking a placement before it is fused: the capture laid at (dx, dy) in
// map coordinates must equal the map over their whole overlap, canvas white
// aside, and the equal part must hold enough texture to tell this place from
// its neighbours. Runs on the caller's thread under the map lock; reads both
// rasters in either row order, changes neither, takes no lock.

enum class PlacementCheckResult
{
    Verified,
    NoOverlap, // no map pixel but canvas white under the capture
    Differs,   // a map pixel that is not canvas white differs from the capture's
    Flat,      // equal, but too little texture to mean anything
    Invalid    // a raster is not valid
};

struct PlacementCheck
{
    PlacementCheckResult result = PlacementCheckResult::Invalid;
    std::int64_t compared = 0;    // overlapping map pixels that are not canvas white
    std::int64_t acrossEdges = 0; // of those, pixels unlike their right neighbour
    std::int64_t downEdges = 0;   // of those, pixels unlike the pixel below
    // (both counted until each reaches kMinimumVerifiedEdges, in the rows
    // from the top; the rows after are only compared)
};

// Least number of equal, non-white overlap pixels that must differ from their
// right neighbour, and as many from the pixel below. Each such pixel is one
// where the capture shifted by a pixel across (or down) would not match, so
// any count above zero rules that shift out, and a flat fill or a lone line
// along which the capture could slide counts none in that direction. The
// margin of 16, about the edge of one letter of a label, keeps a placement
// from resting on a few pixels that a live screen may change between two
// captures (a cursor, a highlight); a sweep's overlap of sea crossed by one
// label or a coast holds several times as many.
inline constexpr std::int64_t kMinimumVerifiedEdges = 16;

// Compares every map pixel under the capture placed at (dx, dy) that is not
// canvas white (255, 255, 255) with the capture's pixel. Stops at the first
// difference (compared then counts the pixels checked so far). The capture's
// masked pixels are left out like canvas white: neither compared nor
// counted, nor taken as the neighbour of an edge.
PlacementCheck VerifyPlacement(const unsigned char* map, const unsigned char* capture, int dx,
                               int dy, const MaskList& masks = {});
