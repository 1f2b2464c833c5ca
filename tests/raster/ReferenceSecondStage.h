#pragma once

// The second stage of locating a capture written step by step from its
// description, pixel by pixel: every eligible block is compared with the map
// block at every centre, the offsets found are verified in the order of how
// many blocks found them, the capture is placed when exactly one passes.

#include <utility>
#include <vector>

#include "RasterTestSupport.h"
#include "raster/EngineSignals.h"
#include "raster/SecondStage.h"

struct ReferenceSecondStageOutcome
{
    SecondStageOutcome outcome;
    std::vector<std::pair<int, int>> progress; // (total, done) before each row of blocks
};

ReferenceSecondStageOutcome ReferenceSecondStage(const Picture& map, const Picture& capture,
                                                 const PollableEvent* const* events,
                                                 int eventCount);
