#pragma once

#include "raster/CaptureMasks.h"
#include "raster/EngineSignals.h"
#include "raster/Verification.h"

// The second stage of locating a capture, for when the full search gives up
// (two different candidates, or none confirmed): every eligible block of the
// capture (the full search's edge threshold, textured) is looked for at every
// place of the map (through the row index, or by a scan of every position
// where the index cannot decide), each offset found is verified over the
// whole overlap, and the capture is placed when exactly one offset passes.
//
// Runs on the caller's thread (the document's worker, under its map lock);
// makes both rasters top-down; takes no lock.

enum class SecondStageResult
{
    Placed,
    Ambiguous,    // several offsets pass the verification
    NoneVerified, // offsets found, each differs from the map somewhere
    Flat,         // what is in the map is too flat, or too common (a block at
                  // too many places), to tell where the capture lies
    NoCandidate,  // no block of the capture, eligible or not, is in the map
    TooSmall,     // the capture holds no whole block
    Cancelled,    // an event was found signalled
    Invalid       // a raster is not valid
};

struct SecondStageOutcome
{
    SecondStageResult result = SecondStageResult::Invalid;
    int dx = 0; // the offset placed, when result is Placed
    int dy = 0;
    PlacementCheck check; // the verification of the offset placed
    int candidates = 0;   // distinct offsets verified
};

// A block found at more places than this tells nothing about where the
// capture lies (a repeated symbol, a grid crossing): its places are not
// candidates.
inline constexpr int kMaximumPlacesPerBlock = 64;

// progress (may be null) receives (rows of blocks - 1, row) before each row of
// blocks; the events are polled once per block and once per offset verified,
// without waiting, and a signalled one ends the stage with Cancelled. Memory
// exhaustion (the edge map) raises std::bad_alloc. Blocks that touch one of
// the capture's masks are not looked for, and the verification leaves the
// masked pixels out.
SecondStageOutcome FindCommonZoneSecondStage(unsigned char* map, unsigned char* capture,
                                             ProgressSink* progress,
                                             const PollableEvent* const* events, int eventCount,
                                             const MaskList& masks = {});
