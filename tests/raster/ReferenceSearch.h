#pragma once

// A straightforward implementation of the common-zone search, written step by
// step from the description of the scan and kept deliberately naive (pixel by
// pixel, no early reject, no precomputation), against which the engine's
// searches are checked on generated cases.

#include <utility>
#include <vector>

#include "RasterTestSupport.h"
#include "raster/EngineSignals.h"

// How a reference search ended, to tell which rules a set of cases covered.
enum class SearchEnd
{
    NoBlocks,       // capture below 101 pixels in a direction
    NoEdges,        // Smax = 0
    Confirmed,      // a second block gave the same offset
    SingleAtEnd,    // the scan ended with one candidate
    AmbiguousStop,  // a centre match with two candidates already listed
    AmbiguousAtEnd, // the scan ended with two candidates
    NoCandidate,    // the scan ended with none
    Cancelled,      // an event was found signalled
    // Near search only:
    NearZeroMove,  // no displacement: the previous position
    NearRefused,   // displacement of a whole capture or more: 0 at once
    NearUnchecked, // the strip reaches past the map: the prediction unchecked
    NearExact,     // the strip equals the capture's part: the prediction
    Count
};
const char* SearchEndName(SearchEnd end);

struct SearchOutcome
{
    int result = 0;
    int dx = 0;
    int dy = 0;
    std::vector<std::pair<int, int>> progress;
    SearchEnd end = SearchEnd::NoBlocks;
    bool uniformBlockAbandoned = false;
    SearchEnd stripEnd = SearchEnd::Count; // near search: how the strip search ended
};

// The edge value of every capture pixel (green channel compass kernels).
std::vector<int> ReferenceEdgeMap(const Picture& capture);

// The edge sum of every block of the capture (at least 101 x 101), in the
// search's order of blocks (BlockCentres).
std::vector<int> ReferenceBlockScores(const Picture& capture);

// A block with this edge sum is looked for, smax being the largest sum.
bool ReferenceEligible(int score, int smax);

// 0 different or not fitting, 1 equal and textured, 2 equal and uniform.
int ReferenceCompareBlocks(const Picture& map, const Picture& capture, int k, int j, int x, int y);

SearchOutcome ReferenceFindCommonZone(const Picture& map, const Picture& capture,
                                      const PollableEvent* const* events, int eventCount);

SearchOutcome ReferenceFindCommonZoneNear(const Picture& map, const Picture& capture, int lastX,
                                          int lastY, int moveX, int moveY,
                                          const PollableEvent* const* events, int eventCount);
