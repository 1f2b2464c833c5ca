#include "raster/CaptureMasks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "raster/MapRaster.h"

namespace {

bool Overlaps(const MaskRect& a, const MaskRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

} // namespace

bool MasksTouch(const MaskList& masks, int left, int top, int right, int bottom)
{
    const MaskRect area{left, top, right, bottom};
    return !masks.Empty() && std::any_of(masks.rects, masks.rects + masks.count,
                                         [&](const MaskRect& m) { return Overlaps(area, m); });
}

void UnmaskedSpans(const MaskList& masks, int y, int left, int right, std::vector<PixelSpan>& spans)
{
    spans.clear();
    if (left >= right) {
        return;
    }
    // The masks crossing row y, as column intervals, in order.
    std::vector<PixelSpan> covered;
    for (int i = 0; !masks.Empty() && i < masks.count; ++i) {
        const MaskRect& m = masks.rects[i];
        if (m.top <= y && y < m.bottom && m.left < right && left < m.right && m.left < m.right) {
            covered.push_back({std::max(m.left, left), std::min(m.right, right)});
        }
    }
    std::sort(covered.begin(), covered.end(),
              [](const PixelSpan& a, const PixelSpan& b) { return a.first < b.first; });
    int x = left;
    for (const PixelSpan& c : covered) {
        if (c.first > x) {
            spans.push_back({x, c.first});
        }
        x = std::max(x, c.second);
    }
    if (x < right) {
        spans.push_back({x, right});
    }
}

void MaskedFlags(const MaskList& masks, int y, int left, int count, unsigned char* flags)
{
    std::memset(flags, 0, static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; !masks.Empty() && i < masks.count; ++i) {
        const MaskRect& m = masks.rects[i];
        if (m.top > y || y >= m.bottom) {
            continue;
        }
        const int from = std::max(m.left, left);
        const int to = std::min(m.right, left + count);
        if (from < to) {
            std::memset(flags + (from - left), 1, static_cast<std::size_t>(to - from));
        }
    }
}

bool MasksCoverAll(const MaskList& masks, int width, int rows)
{
    std::vector<PixelSpan> spans;
    for (int y = 0; y < rows; ++y) {
        UnmaskedSpans(masks, y, 0, width, spans);
        if (!spans.empty()) {
            return false;
        }
    }
    return true;
}

int WhitenMasks(unsigned char* capture, const MaskList& masks)
{
    if (!IsRaster24(capture)) {
        return 0;
    }
    MakeTopDown(capture);
    const int width = RasterWidth(capture);
    const int rows = RasterRows(capture);
    for (int i = 0; !masks.Empty() && i < masks.count; ++i) {
        const int left = std::clamp(masks.rects[i].left, 0, width);
        const int right = std::clamp(masks.rects[i].right, 0, width);
        const int top = std::clamp(masks.rects[i].top, 0, rows);
        const int bottom = std::clamp(masks.rects[i].bottom, 0, rows);
        for (int y = top; y < bottom && left < right; ++y) {
            std::memset(RasterStoredRow(capture, y) + 3 * static_cast<std::size_t>(left), 255,
                        3 * static_cast<std::size_t>(right - left));
        }
    }
    return 1;
}
