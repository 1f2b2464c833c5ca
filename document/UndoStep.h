#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <QPoint>
#include <QString>

#include "document/DocRect.h"
#include "document/ScaleRatio.h"
#include "raster/MapRaster.h"

// One step of the map's history: what it takes to go from the state after
// the step back to the state before it, and forward again. A step keeps only
// the pixels the other state needs, not a copy of the map:
//
// - Merge (a capture, or an erased zone: a white patch): the patch's place
//   relative to the smaller map and that map's size. While the step is done,
//   stash holds the smaller map's previous pixels under the patch; while it
//   is undone, stash holds the patch itself.
// - Crop: the rectangle kept and the map's size before. While the step is
//   done, stash holds the parts cut off (rows above, left and right pieces of
//   the rows kept, rows below); while it is undone it is empty.
// - Resolution and Scale: the values of the other state.
//
// Every step also keeps the near search's last position of the other state.
struct UndoStep
{
    enum class Kind
    {
        Merge,
        Crop,
        Resolution,
        Scale,
    };
    Kind kind = Kind::Merge;
    bool bUndone = false;

    // Merge: the patch at (left, top) in the smaller map's coordinates, of
    // width x height; Crop: the rectangle kept, [left, left + width) x
    // [top, top + height). Both: the smaller (Merge) or larger (Crop) map's
    // size in oldWidth x oldHeight.
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int oldWidth = 0;
    int oldHeight = 0;

    QPoint otherLastPos;
    double otherDpi = 0;
    std::int32_t otherPelsX = 0;
    std::int32_t otherPelsY = 0;
    ScaleRatio otherScale;
    ScaleRatio otherPrintScale;

    // The map's content identity before and after the step; equal for a
    // scale, which the map files do not carry.
    std::uint64_t contentBefore = 0;
    std::uint64_t contentAfter = 0;

    // Pixel bytes in memory, or (spilled) in the file spillPath of
    // spillBytes bytes.
    std::vector<unsigned char> stash;
    QString spillPath;
    std::size_t spillBytes = 0;

    std::size_t StashBytes() const { return spillPath.isEmpty() ? stash.size() : spillBytes; }
};

// The pixel work of the steps on a valid raster (made top-down first). All
// throw std::bad_alloc when memory runs out, leaving the raster as it was.

// A merge step for patch (width x height) about to be fused at (dx, dy) into
// map: keeps the pixels it will cover.
UndoStep MergeStep(unsigned char* map, int width, int height, int dx, int dy);
// MergeStep for patch, with the last position before the merge; none when
// memory runs out (the merge then goes on without a step).
std::optional<UndoStep> MergeStepFor(unsigned char* map, const unsigned char* patch, int dx, int dy,
                                     QPoint lastPos);
// Crops raster to rect (clamped as CropInPlace does) and returns the step
// that keeps the parts cut off; a step of kind Crop with width 0 when the
// rectangle is empty or the whole map after clamping (nothing changes).
UndoStep CropStep(unsigned char* raster, const DocRect& rect);

// Undoes or redoes a Merge or Crop step on raster, replacing the pointer when
// the map changes size, and flips the step's stash and bUndone. False (the
// raster and the step unchanged) when the step does not fit the raster or a
// canvas cannot be represented.
bool UndoRasterStep(UndoStep& step, RasterPtr& raster);
bool RedoRasterStep(UndoStep& step, RasterPtr& raster);
