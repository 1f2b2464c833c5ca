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

// The sorted, distinct values that lie in [0, limit].
std::vector<int> Edges(std::vector<int> values, int limit)
{
    std::erase_if(values, [limit](int v) { return v < 0 || v > limit; });
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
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

int LargestUnmaskedRect(int width, int rows, const MaskRect* masks, int maskCount, MaskRect* out)
{
    if (out == nullptr || width <= 0 || rows <= 0 || maskCount < 0 ||
        (masks == nullptr && maskCount > 0)) {
        return 0;
    }
    // A largest free rectangle has each side on the capture's edge or on a
    // mask's edge, so only those coordinates need be tried.
    std::vector<int> xs = {0, width};
    std::vector<int> ys = {0, rows};
    for (int i = 0; i < maskCount; ++i) {
        xs.insert(xs.end(), {masks[i].left, masks[i].right});
        ys.insert(ys.end(), {masks[i].top, masks[i].bottom});
    }
    xs = Edges(std::move(xs), width);
    ys = Edges(std::move(ys), rows);
    std::int64_t bestArea = 0;
    MaskRect best;
    for (std::size_t l = 0; l < xs.size(); ++l) {
        for (std::size_t r = l + 1; r < xs.size(); ++r) {
            for (std::size_t t = 0; t < ys.size(); ++t) {
                for (std::size_t b = t + 1; b < ys.size(); ++b) {
                    const MaskRect candidate{xs[l], ys[t], xs[r], ys[b]};
                    const std::int64_t area = std::int64_t{candidate.right - candidate.left} *
                                              (candidate.bottom - candidate.top);
                    if (area <= bestArea) {
                        continue;
                    }
                    const bool free =
                        std::none_of(masks, masks + maskCount,
                                     [&](const MaskRect& m) { return Overlaps(candidate, m); });
                    if (free) {
                        bestArea = area;
                        best = candidate;
                    }
                }
            }
        }
    }
    if (bestArea == 0) {
        return 0;
    }
    *out = best;
    return 1;
}

int FillMasksFromMap(unsigned char* capture, const unsigned char* map, int dx, int dy,
                     const MaskRect* masks, int maskCount)
{
    if (!IsRaster24(capture) || !IsRaster24(map) || RasterHeightField(map) > 0 || maskCount < 0 ||
        (masks == nullptr && maskCount > 0)) {
        return 0;
    }
    MakeTopDown(capture);
    const int width = RasterWidth(capture);
    const int rows = RasterRows(capture);
    const std::int64_t mapWidth = RasterWidth(map);
    const std::int64_t mapRows = RasterRows(map);
    for (int i = 0; i < maskCount; ++i) {
        const int left = std::clamp(masks[i].left, 0, width);
        const int right = std::clamp(masks[i].right, 0, width);
        const int top = std::clamp(masks[i].top, 0, rows);
        const int bottom = std::clamp(masks[i].bottom, 0, rows);
        for (int y = top; y < bottom; ++y) {
            unsigned char* row = RasterStoredRow(capture, y);
            const std::int64_t mapY = std::int64_t{dy} + y;
            for (int x = left; x < right; ++x) {
                const std::int64_t mapX = std::int64_t{dx} + x;
                unsigned char* pixel = row + 3 * static_cast<std::size_t>(x);
                if (mapX >= 0 && mapX < mapWidth && mapY >= 0 && mapY < mapRows) {
                    std::memcpy(pixel,
                                RasterStoredRow(map, static_cast<int>(mapY)) +
                                    3 * static_cast<std::size_t>(mapX),
                                3);
                } else {
                    std::memset(pixel, 255, 3);
                }
            }
        }
    }
    return 1;
}
