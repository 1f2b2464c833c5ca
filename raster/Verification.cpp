#include "raster/Verification.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "raster/MapRaster.h"

namespace {

// Picture row y (top line 0) of a valid raster in either row order.
const unsigned char* PictureRow(const unsigned char* raster, int y)
{
    const int rows = RasterRows(raster);
    return RasterStoredRow(raster, RasterHeightField(raster) < 0 ? y : rows - 1 - y);
}

bool IsCanvas(const unsigned char* p)
{
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
}

int CanvasPixels(const unsigned char* row, int width)
{
    int canvas = 0;
    for (int x = 0; x < width; ++x) {
        canvas += (row[3 * x] & row[3 * x + 1] & row[3 * x + 2]) == 255 ? 1 : 0;
    }
    return canvas;
}

bool Same(const unsigned char* a, const unsigned char* b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// The count pixels of map m equal those of capture c, canvas white of the map
// aside; adds the pixels compared to check.
bool EqualButCanvas(const unsigned char* m, const unsigned char* c, int count,
                    PlacementCheck& check)
{
    if (std::memcmp(m, c, 3 * static_cast<std::size_t>(count)) != 0) {
        for (int x = 0; x < count; ++x) {
            if (!IsCanvas(m + 3 * x) && !Same(m + 3 * x, c + 3 * x)) {
                return false;
            }
        }
    }
    check.compared += count - CanvasPixels(m, count);
    return true;
}

// Compares one overlap row of map m and capture c over width pixels, leaving
// out the canvas white of the map and the pixels skip flags; counts what was
// compared and the edges into check (mBelow, cBelow and skipBelow: the next
// row, null on the last). False at the first difference.
bool CompareMaskedRow(const unsigned char* m, const unsigned char* c, int width,
                      const unsigned char* skip, const unsigned char* mBelow,
                      const unsigned char* cBelow, const unsigned char* skipBelow,
                      PlacementCheck& check)
{
    for (int x = 0; x < width; ++x) {
        const unsigned char* mp = m + 3 * x;
        if (skip[x] != 0 || IsCanvas(mp)) {
            continue;
        }
        const unsigned char* cp = c + 3 * x;
        if (!Same(mp, cp)) {
            return false;
        }
        ++check.compared;
        if (x + 1 < width && skip[x + 1] == 0 && !IsCanvas(mp + 3) && !Same(cp, cp + 3)) {
            ++check.acrossEdges;
        }
        if (mBelow != nullptr && skipBelow[x] == 0 && !IsCanvas(mBelow + 3 * x) &&
            !Same(cp, cBelow + 3 * x)) {
            ++check.downEdges;
        }
    }
    return true;
}

} // namespace

PlacementCheck VerifyPlacement(const unsigned char* map, const unsigned char* capture, int dx,
                               int dy, const MaskList& masks)
{
    PlacementCheck check;
    if (!IsRaster24(map) || !IsRaster24(capture)) {
        return check;
    }
    // The overlap in map coordinates, in 64 bits: dx and dy may be anywhere.
    const std::int64_t left = std::max<std::int64_t>(0, dx);
    const std::int64_t top = std::max<std::int64_t>(0, dy);
    const std::int64_t right =
        std::min<std::int64_t>(RasterWidth(map), std::int64_t(dx) + RasterWidth(capture));
    const std::int64_t bottom =
        std::min<std::int64_t>(RasterRows(map), std::int64_t(dy) + RasterRows(capture));
    check.result = PlacementCheckResult::NoOverlap;
    if (left >= right || top >= bottom) {
        return check;
    }
    const int width = static_cast<int>(right - left);
    const int captureLeft = static_cast<int>(left - dx);
    // With masks, which overlap pixels of this row and of the next are left
    // out; without, the comparisons below never look.
    const bool masked = !masks.Empty();
    std::vector<unsigned char> skipRow(masked ? width : 0);
    std::vector<unsigned char> skipBelow(masked ? width : 0);
    std::vector<PixelSpan> spans;
    // Texture enough: only equality is left to check, a row at a time.
    auto enoughEdges = [&check] {
        return check.acrossEdges >= kMinimumVerifiedEdges &&
               check.downEdges >= kMinimumVerifiedEdges;
    };
    if (masked) {
        MaskedFlags(masks, static_cast<int>(top - dy), captureLeft, width, skipBelow.data());
    }
    for (int y = static_cast<int>(top); y < bottom; ++y) {
        const unsigned char* m = PictureRow(map, y) + 3 * left;
        const unsigned char* c = PictureRow(capture, y - dy) + 3 * std::int64_t(captureLeft);
        if (masked && enoughEdges()) {
            UnmaskedSpans(masks, y - dy, captureLeft, captureLeft + width, spans);
            for (const PixelSpan& span : spans) {
                const std::size_t at = 3 * static_cast<std::size_t>(span.first - captureLeft);
                if (!EqualButCanvas(m + at, c + at, span.second - span.first, check)) {
                    check.result = PlacementCheckResult::Differs;
                    return check;
                }
            }
            continue;
        }
        if (masked) {
            const bool last = y + 1 == bottom;
            skipRow.swap(skipBelow);
            MaskedFlags(masks, y + 1 - dy, captureLeft, width, skipBelow.data());
            const unsigned char* mNext = last ? nullptr : PictureRow(map, y + 1) + 3 * left;
            const unsigned char* cNext =
                last ? nullptr : PictureRow(capture, y + 1 - dy) + 3 * std::int64_t(captureLeft);
            if (!CompareMaskedRow(m, c, width, skipRow.data(), mNext, cNext, skipBelow.data(),
                                  check)) {
                check.result = PlacementCheckResult::Differs;
                return check;
            }
            continue;
        }
        if (enoughEdges()) {
            if (!EqualButCanvas(m, c, width, check)) {
                check.result = PlacementCheckResult::Differs;
                return check;
            }
            continue;
        }
        const bool lastRow = y + 1 == bottom;
        const unsigned char* mBelow = lastRow ? nullptr : PictureRow(map, y + 1) + 3 * left;
        const unsigned char* cBelow =
            lastRow ? nullptr : PictureRow(capture, y + 1 - dy) + 3 * std::int64_t(captureLeft);
        for (int x = 0; x < width; ++x) {
            const unsigned char* mp = m + 3 * x;
            if (IsCanvas(mp)) {
                continue;
            }
            const unsigned char* cp = c + 3 * x;
            if (!Same(mp, cp)) {
                check.result = PlacementCheckResult::Differs;
                return check;
            }
            ++check.compared;
            if (x + 1 < width && !IsCanvas(mp + 3) && !Same(cp, cp + 3)) {
                ++check.acrossEdges;
            }
            if (!lastRow && !IsCanvas(mBelow + 3 * x) && !Same(cp, cBelow + 3 * x)) {
                ++check.downEdges;
            }
        }
    }
    if (check.compared == 0) {
        return check;
    }
    check.result =
        check.acrossEdges >= kMinimumVerifiedEdges && check.downEdges >= kMinimumVerifiedEdges
            ? PlacementCheckResult::Verified
            : PlacementCheckResult::Flat;
    return check;
}
