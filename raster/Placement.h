#pragma once

#include <cstdint>

#include "raster/CaptureMasks.h"
#include "raster/EngineSignals.h"

// Where a capture goes in the map, from the searches in order, each result
// verified over the whole overlap before it is accepted:
//   1. with a known previous position and a displacement, the near search;
//      its result is taken when it verifies, otherwise
//   2. the full search; its result is taken when it verifies, otherwise
//   3. the second stage, which places the capture when exactly one of all
//      the offsets its blocks give verifies.
// Runs on the caller's thread (the document's worker, under its map lock);
// makes both rasters top-down; takes no lock.

enum class PlacementStage
{
    ExactPrediction, // the near search's prediction, the previous place moved as expected
    NearSearch,      // found by the near search inside the predicted overlap
    FullSearch,
    SecondStage
};

enum class PlacementRefusal
{
    None,               // placed
    NoTexture,          // what the capture shares with the map is too flat, or too
                        // common (a grid on the sea), to place it
    Ambiguous,          // several places fit the capture exactly
    NoCommonZone,       // no part of the capture is found in the map
    VerificationFailed, // the places found differ from the map somewhere
    TooSmall,           // the capture is too small to be looked for
    Cancelled,          // stopped by one of the events
    OutOfMemory         // a search ran out of memory (the caller's std::bad_alloc)
};

struct PlacementOutcome
{
    PlacementRefusal refusal = PlacementRefusal::Cancelled;
    PlacementStage stage = PlacementStage::FullSearch; // when placed
    int dx = 0; // the capture's top-left pixel in map coordinates, when placed
    int dy = 0;
    std::int64_t verifiedPixels = 0; // overlap pixels found equal, when placed

    bool Placed() const { return refusal == PlacementRefusal::None; }
};

// Locates capture in map. With lastKnown and a displacement other than (0, 0)
// the near search from (lastX, lastY) comes first. progress and the events
// are handed to every search: progress (may be null) receives each search's
// block rows, and a signalled event ends the placement with Cancelled. Memory
// exhaustion raises std::bad_alloc. The capture's masked pixels take no part:
// every search and every verification leaves them out.
PlacementOutcome PlaceCapture(unsigned char* map, unsigned char* capture, bool lastKnown, int lastX,
                              int lastY, int moveX, int moveY, ProgressSink* progress,
                              const PollableEvent* const* events, int eventCount,
                              const MaskList& masks = {});
