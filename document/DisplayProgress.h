#pragma once

#include <cstdint>

#include "raster/EngineSignals.h"

// The progress a display build shows: the pairs (height, 0), (height, 32),
// (height, 64) ... one before each band of 32 display rows, then (height,
// height), which hides the bar. A build of the whole display posts each pair
// as its band starts; an update that converts only part of the display posts
// the same pairs, in the same order, spread over the work it does, so the bar
// runs the same course however much of the display is redone.
//
// One per build, used on the thread that does the work; the sink must
// outlive it.
class DisplayProgress
{
public:
    // Rows of a band of the display build.
    static constexpr int kBandRows = 32;

    // height: the display's rows (the total of every pair); work: the units
    // (rows, pixels) the build will do, 0 when it has nothing to do.
    DisplayProgress(ProgressSink& sink, int height, std::int64_t work);

    // Posts, in order, every pair not posted yet whose band lies within the
    // share of the work done so far: (height, y) once y / height <= done /
    // work. done grows from 0 to work over the calls.
    void Reached(std::int64_t done);

    // Posts every pair left, then (height, height).
    void Finish();

private:
    ProgressSink& m_sink;
    int m_nHeight;
    std::int64_t m_nWork;
    std::int64_t m_nNext = 0; // the next band's first row
};
