#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "document/Mutex.h"
#include "document/ThreadSafety.h"
#include "raster/Placement.h"

// What became of each capture sent to the map since the map was started:
// where it was placed and by which search, or why it was refused. The worker
// adds to it; the user-interface thread reads copies. Every operation takes
// the log's own lock, which nests inside every lock of the document.

struct CaptureRecord
{
    int number = 0; // 1 for the first capture searched in this map
    PlacementRefusal refusal = PlacementRefusal::None;
    PlacementStage stage = PlacementStage::FullSearch; // when placed
    int left = 0; // when placed: the capture's rectangle in the map as it is now
    int top = 0;
    int width = 0;
    int height = 0;
    std::int64_t verifiedPixels = 0; // overlap pixels found equal, when placed

    bool Placed() const { return refusal == PlacementRefusal::None; }
};

class CaptureLog
{
public:
    // Appends the record, numbered after the previous one.
    void Add(CaptureRecord record);
    // Moves every placed rectangle by (dx, dy): the map's origin moved (the
    // canvas grew to the left or upwards, or the map was cropped).
    void Shift(int dx, int dy);
    // Forgets everything and numbers from 1 again (a new map).
    void Clear();
    // Oldest first.
    std::vector<CaptureRecord> Records() const;
    std::optional<CaptureRecord> Latest() const;

private:
    mutable Mutex m_lock;
    std::vector<CaptureRecord> m_records GUARDED_BY(m_lock);
    int m_nextNumber GUARDED_BY(m_lock) = 1;
};
