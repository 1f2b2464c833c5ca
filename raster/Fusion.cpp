#include "raster/Fusion.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "raster/MapRaster.h"

namespace {

// Copies the meaningful bytes of every row of the top-down source into the
// top-down destination, with the source's top-left pixel at (left, top).
void CopyRows(unsigned char* destination, const unsigned char* source, int left, int top)
{
    const int rows = RasterRows(source);
    const std::size_t rowBytes = static_cast<std::size_t>(RasterWidth(source)) * 3;
    for (int i = 0; i < rows; ++i) {
        // memmove: the map may be fused with itself.
        std::memmove(RasterStoredRow(destination, top + i) + 3 * static_cast<std::size_t>(left),
                     RasterStoredRow(source, i), rowBytes);
    }
}

// CopyRows for a patch with masks: only its unmasked pixels are written.
void CopyUnmaskedRows(unsigned char* destination, const unsigned char* patch, int left, int top,
                      const MaskList& masks)
{
    const int rows = RasterRows(patch);
    const int width = RasterWidth(patch);
    std::vector<PixelSpan> spans;
    for (int i = 0; i < rows; ++i) {
        unsigned char* to =
            RasterStoredRow(destination, top + i) + 3 * static_cast<std::size_t>(left);
        const unsigned char* from = RasterStoredRow(patch, i);
        UnmaskedSpans(masks, i, 0, width, spans);
        for (const PixelSpan& span : spans) {
            const std::size_t offset = 3 * static_cast<std::size_t>(span.first);
            std::memmove(to + offset, from + offset,
                         3 * static_cast<std::size_t>(span.second - span.first));
        }
    }
}

// The patch into destination at (left, top), its masked pixels left out.
void CopyPatch(unsigned char* destination, const unsigned char* patch, int left, int top,
               const MaskList& masks)
{
    if (masks.Empty()) {
        CopyRows(destination, patch, left, top);
    } else {
        CopyUnmaskedRows(destination, patch, left, top, masks);
    }
}

} // namespace

int FuseImages(RasterPtr& map, unsigned char* patch, int dx, int dy, int* outPosition,
               const MaskList& masks)
{
    if (patch == nullptr || !IsRaster24(map.get()) || !IsRaster24(patch)) {
        return 0;
    }
    MakeTopDown(map.get());
    MakeTopDown(patch);
    const std::int64_t mapWidth = RasterWidth(map.get());
    const std::int64_t mapRows = RasterRows(map.get());

    // Map and patch rectangles, shifted so that neither reaches left of or
    // above the canvas.
    std::int64_t mapLeft = 0;
    std::int64_t mapTop = 0;
    std::int64_t patchLeft = dx;
    std::int64_t patchTop = dy;
    if (patchLeft < 0) {
        mapLeft = -patchLeft;
        patchLeft = 0;
    }
    if (patchTop < 0) {
        mapTop = -patchTop;
        patchTop = 0;
    }
    const std::int64_t patchRight = patchLeft + RasterWidth(patch);
    const std::int64_t patchBottom = patchTop + RasterRows(patch);
    const std::int64_t width = std::max(mapLeft + mapWidth, patchRight);
    const std::int64_t rows = std::max(mapTop + mapRows, patchBottom);

    // A canvas too large for the header's fields fails like an allocation.
    // The map's block may move as it grows: the patch cannot be that block.
    if (width != mapWidth || rows != mapRows) {
        if (patch == map.get() || RasterByteSize(width, rows, 4) == 0 ||
            !GrowInPlace(map, static_cast<int>(mapLeft), static_cast<int>(mapTop),
                         static_cast<int>(width), static_cast<int>(rows), 255, 4)) {
            return 0;
        }
    }
    CopyPatch(map.get(), patch, static_cast<int>(patchLeft), static_cast<int>(patchTop), masks);
    if (outPosition != nullptr) {
        outPosition[0] = static_cast<int>(patchLeft);
        outPosition[1] = static_cast<int>(patchTop);
    }
    return 1;
}
