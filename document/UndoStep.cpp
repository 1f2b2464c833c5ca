#include "document/UndoStep.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "raster/Fusion.h"

namespace {

struct Span
{
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// The part of the w x h rectangle at (x, y) that lies in a width x rows map.
Span Overlap(int x, int y, int w, int h, int width, int rows)
{
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    const int right = std::min(x + w, width);
    const int bottom = std::min(y + h, rows);
    if (right <= left || bottom <= top) {
        return {};
    }
    return {left, top, right - left, bottom - top};
}

std::size_t RowBytes(int width)
{
    return static_cast<std::size_t>(width) * 3;
}

std::size_t Stride(const unsigned char* raster)
{
    return static_cast<std::size_t>(RasterStride(RasterWidth(raster)));
}

// Appends the pixels of span (top-down raster) to out.
void AppendRegion(const unsigned char* raster, const Span& span, std::vector<unsigned char>& out)
{
    const std::size_t bytes = RowBytes(span.w);
    for (int r = 0; r < span.h; ++r) {
        const unsigned char* row = RasterStoredRow(raster, span.y + r) + RowBytes(span.x);
        out.insert(out.end(), row, row + bytes);
    }
}

// Writes the pixels at from into span; returns the first byte after them.
const unsigned char* PasteRegion(unsigned char* raster, const Span& span, const unsigned char* from)
{
    const std::size_t bytes = RowBytes(span.w);
    for (int r = 0; r < span.h; ++r, from += bytes) {
        std::memcpy(RasterStoredRow(raster, span.y + r) + RowBytes(span.x), from, bytes);
    }
    return from;
}

// The padding bytes that end each row.
void AppendPadding(const unsigned char* raster, std::vector<unsigned char>& out)
{
    const std::size_t used = RowBytes(RasterWidth(raster));
    const std::size_t stride = Stride(raster);
    for (int r = 0; r < RasterRows(raster); ++r) {
        const unsigned char* row = RasterStoredRow(raster, r);
        out.insert(out.end(), row + used, row + stride);
    }
}

void PastePadding(unsigned char* raster, const unsigned char* from)
{
    const std::size_t used = RowBytes(RasterWidth(raster));
    const std::size_t pad = Stride(raster) - used;
    for (int r = 0; r < RasterRows(raster); ++r, from += pad) {
        std::memcpy(RasterStoredRow(raster, r) + used, from, pad);
    }
}

bool SizeIs(const unsigned char* raster, int width, int rows)
{
    return RasterWidth(raster) == width && RasterRows(raster) == rows;
}

// Where a merge step's smaller map and patch lie in the larger map, and its size.
struct MergeGeometry
{
    int mapLeft;
    int mapTop;
    int patchLeft;
    int patchTop;
    int width;
    int rows;
};

MergeGeometry GeometryOf(const UndoStep& step)
{
    MergeGeometry g{};
    g.mapLeft = std::max(0, -step.left);
    g.mapTop = std::max(0, -step.top);
    g.patchLeft = std::max(0, step.left);
    g.patchTop = std::max(0, step.top);
    g.width = std::max(g.mapLeft + step.oldWidth, g.patchLeft + step.width);
    g.rows = std::max(g.mapTop + step.oldHeight, g.patchTop + step.height);
    return g;
}

bool Grows(const MergeGeometry& g, const UndoStep& step)
{
    return g.width != step.oldWidth || g.rows != step.oldHeight;
}

// The crop's parts cut off: whole rows above and below the rectangle kept
// (padding included), and for each row kept the bytes before and after it.
std::vector<unsigned char> CutOffParts(const unsigned char* raster, const UndoStep& step)
{
    const std::size_t stride = Stride(raster);
    const std::size_t before = RowBytes(step.left);
    const std::size_t after = RowBytes(step.left + step.width);
    std::vector<unsigned char> parts;
    parts.reserve(stride * static_cast<std::size_t>(step.oldHeight - step.height) +
                  (stride - (after - before)) * static_cast<std::size_t>(step.height));
    for (int r = 0; r < step.oldHeight; ++r) {
        const unsigned char* row = RasterStoredRow(raster, r);
        if (r < step.top || r >= step.top + step.height) {
            parts.insert(parts.end(), row, row + stride);
        } else {
            parts.insert(parts.end(), row, row + before);
            parts.insert(parts.end(), row + after, row + stride);
        }
    }
    return parts;
}

} // namespace

UndoStep MergeStep(unsigned char* map, int width, int height, int dx, int dy)
{
    MakeTopDown(map);
    UndoStep step;
    step.kind = UndoStep::Kind::Merge;
    step.left = dx;
    step.top = dy;
    step.width = width;
    step.height = height;
    step.oldWidth = RasterWidth(map);
    step.oldHeight = RasterRows(map);
    AppendRegion(map, Overlap(dx, dy, width, height, step.oldWidth, step.oldHeight), step.stash);
    if (Grows(GeometryOf(step), step)) {
        AppendPadding(map, step.stash);
    }
    return step;
}

std::optional<UndoStep> MergeStepFor(unsigned char* map, const unsigned char* patch, int dx, int dy,
                                     QPoint lastPos)
{
    try {
        UndoStep step = MergeStep(map, RasterWidth(patch), RasterRows(patch), dx, dy);
        step.otherLastPos = lastPos;
        return step;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

UndoStep CropStep(unsigned char* raster, const DocRect& rect)
{
    MakeTopDown(raster);
    UndoStep step;
    step.kind = UndoStep::Kind::Crop;
    step.oldWidth = RasterWidth(raster);
    step.oldHeight = RasterRows(raster);
    const int right = std::min(rect.right, step.oldWidth);
    const int bottom = std::min(rect.bottom, step.oldHeight);
    if (rect.left < 0 || rect.top < 0 || right <= rect.left || bottom <= rect.top ||
        (rect.left == 0 && rect.top == 0 && right == step.oldWidth && bottom == step.oldHeight)) {
        return step;
    }
    step.left = rect.left;
    step.top = rect.top;
    step.width = right - rect.left;
    step.height = bottom - rect.top;
    step.stash = CutOffParts(raster, step);
    CropInPlace(raster, step.left, step.top, right, bottom);
    return step;
}

bool UndoRasterStep(UndoStep& step, RasterPtr& raster)
{
    unsigned char* map = raster.get();
    MakeTopDown(map);
    if (step.kind == UndoStep::Kind::Crop) {
        if (!SizeIs(map, step.width, step.height)) {
            return false;
        }
        unsigned char* block = nullptr;
        if (!CreateRaster(step.oldWidth, step.oldHeight, 0, 0, &block)) {
            return false;
        }
        RasterPtr larger(block);
        // The header's other fields (resolution) are the map's.
        std::memcpy(block, map, kRasterHeaderSize);
        RasterSetInt(block, RasterField::kWidth, step.oldWidth);
        RasterSetInt(block, RasterField::kHeight, -step.oldHeight);
        const std::size_t stride = Stride(block);
        RasterSetInt(block, RasterField::kImageSize,
                     static_cast<std::int32_t>(stride * static_cast<std::size_t>(step.oldHeight)));
        RasterSetInt(block, RasterField::kFileSize,
                     static_cast<std::int32_t>(stride * static_cast<std::size_t>(step.oldHeight) +
                                               kRasterHeaderSize));
        const std::size_t before = RowBytes(step.left);
        const std::size_t kept = RowBytes(step.width);
        const std::size_t after = stride - before - kept;
        const unsigned char* from = step.stash.data();
        for (int r = 0; r < step.oldHeight; ++r) {
            unsigned char* row = RasterStoredRow(block, r);
            if (r < step.top || r >= step.top + step.height) {
                std::memcpy(row, from, stride);
                from += stride;
            } else {
                std::memcpy(row, from, before);
                std::memcpy(row + before, RasterStoredRow(map, r - step.top), kept);
                std::memcpy(row + before + kept, from + before, after);
                from += before + after;
            }
        }
        raster = std::move(larger);
        step.stash.clear();
        step.stash.shrink_to_fit();
        step.bUndone = true;
        return true;
    }

    const MergeGeometry g = GeometryOf(step);
    if (!SizeIs(map, g.width, g.rows)) {
        return false;
    }
    std::vector<unsigned char> patch;
    patch.reserve(RowBytes(step.width) * static_cast<std::size_t>(step.height));
    AppendRegion(map, {g.patchLeft, g.patchTop, step.width, step.height}, patch);
    if (Grows(g, step)) {
        CropInPlace(map, g.mapLeft, g.mapTop, g.mapLeft + step.oldWidth, g.mapTop + step.oldHeight);
    }
    const unsigned char* rest = PasteRegion(
        map, Overlap(step.left, step.top, step.width, step.height, step.oldWidth, step.oldHeight),
        step.stash.data());
    if (Grows(g, step)) {
        PastePadding(map, rest);
    }
    step.stash = std::move(patch);
    step.bUndone = true;
    return true;
}

bool RedoRasterStep(UndoStep& step, RasterPtr& raster)
{
    unsigned char* map = raster.get();
    MakeTopDown(map);
    if (!SizeIs(map, step.oldWidth, step.oldHeight)) {
        return false;
    }
    if (step.kind == UndoStep::Kind::Crop) {
        step.stash = CutOffParts(map, step);
        CropInPlace(map, step.left, step.top, step.left + step.width, step.top + step.height);
        step.bUndone = false;
        return true;
    }
    unsigned char* block = nullptr;
    if (!CreateRaster(step.width, step.height, 0, 0, &block)) {
        return false;
    }
    const RasterPtr patch(block);
    PasteRegion(block, {0, 0, step.width, step.height}, step.stash.data());
    UndoStep before = MergeStep(map, step.width, step.height, step.left, step.top);
    if (!FuseImages(raster, block, step.left, step.top, nullptr)) {
        return false;
    }
    step.stash = std::move(before.stash);
    step.bUndone = false;
    return true;
}
