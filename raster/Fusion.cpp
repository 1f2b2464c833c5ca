#include "raster/Fusion.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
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

int FuseImages(unsigned char* map, unsigned char* patch, int dx, int dy, unsigned char** outRaster,
               int* outPosition, const MaskList& masks)
{
    if (map == nullptr || patch == nullptr || outRaster == nullptr || !IsRaster24(map) ||
        !IsRaster24(patch)) {
        return 0;
    }
    MakeTopDown(map);
    MakeTopDown(patch);
    const std::int64_t mapWidth = RasterWidth(map);
    const std::int64_t mapRows = RasterRows(map);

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
    const std::int64_t mapRight = mapLeft + mapWidth;
    const std::int64_t mapBottom = mapTop + mapRows;
    const std::int64_t width = mapRight > patchRight ? mapRight : patchRight;
    const std::int64_t rows = mapBottom > patchBottom ? mapBottom : patchBottom;

    if (width == mapWidth && rows == mapRows && mapLeft == 0 && mapTop == 0) {
        CopyPatch(map, patch, static_cast<int>(patchLeft), static_cast<int>(patchTop), masks);
        *outRaster = map;
        if (outPosition != nullptr) {
            outPosition[0] = static_cast<int>(patchLeft);
            outPosition[1] = static_cast<int>(patchTop);
        }
        return 1;
    }

    // A canvas too large for the header's fields fails like an allocation.
    const std::size_t bytes = RasterByteSize(width, rows, 4);
    if (bytes == 0) {
        return 0;
    }
    unsigned char* canvas = nullptr;
    try {
        canvas = AllocateRaster(bytes);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    std::memcpy(canvas, map, kRasterHeaderSize);
    const std::size_t imageSize = bytes - 4 - kRasterHeaderSize;
    RasterSetInt(canvas, RasterField::kWidth, static_cast<std::int32_t>(width));
    RasterSetInt(canvas, RasterField::kHeight, static_cast<std::int32_t>(-rows));
    RasterSetInt(canvas, RasterField::kImageSize, static_cast<std::int32_t>(imageSize));
    RasterSetInt(canvas, RasterField::kFileSize,
                 static_cast<std::int32_t>(imageSize + kRasterHeaderSize));
    std::memset(RasterPixels(canvas), 255, imageSize);
    CopyRows(canvas, map, static_cast<int>(mapLeft), static_cast<int>(mapTop));
    CopyPatch(canvas, patch, static_cast<int>(patchLeft), static_cast<int>(patchTop), masks);
    *outRaster = canvas;
    if (outPosition != nullptr) {
        outPosition[0] = static_cast<int>(patchLeft);
        outPosition[1] = static_cast<int>(patchTop);
    }
    return 1;
}
