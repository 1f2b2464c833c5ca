#include "raster/FixedOverlays.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "raster/BlockMatching.h"
#include "raster/MapRaster.h"

namespace {

using block_matching::Image;
using block_matching::SamePixel;

// Pixels apart that still belong to one overlay: the gap between two words
// of an attribution, the padding around a button's sign.
constexpr int kJoin = 3;
// Below these a group is a speck (a pixel the map shares with a button by
// chance, a cursor's remains), not an overlay.
constexpr int kMinimumFixedPixels = 12;
constexpr int kMinimumSide = 4;
// Enough textured pixels to trust a shift.
constexpr int kMinimumSamples = 50;
constexpr int kMaximumSamples = 8000;

bool SameGeometry(const unsigned char* before, const unsigned char* after)
{
    return IsRaster24(before) && IsRaster24(after) && RasterHeightField(before) < 0 &&
           RasterHeightField(after) < 0 && RasterWidth(before) == RasterWidth(after) &&
           RasterRows(before) == RasterRows(after);
}

struct Sample
{
    int x;
    int y;
};

// Pixels of image unlike their right and lower neighbours, on a grid coarse
// enough to keep about kMaximumSamples of them.
std::vector<Sample> TexturedSamples(const Image& image)
{
    std::vector<Sample> samples;
    const std::int64_t pixels = std::int64_t{image.width} * image.rows;
    int step = 1;
    while (pixels / (std::int64_t{step} * step) > 4 * kMaximumSamples) {
        ++step;
    }
    for (int y = 0; y + 1 < image.rows; y += step) {
        for (int x = 0; x + 1 < image.width; x += step) {
            const unsigned char* p = image.Pixel(x, y);
            if (!SamePixel(p, image.Pixel(x + 1, y)) && !SamePixel(p, image.Pixel(x, y + 1))) {
                samples.push_back({x, y});
            }
        }
    }
    if (samples.size() > static_cast<std::size_t>(kMaximumSamples)) {
        std::vector<Sample> kept;
        const std::size_t every = samples.size() / kMaximumSamples + 1;
        for (std::size_t i = 0; i < samples.size(); i += every) {
            kept.push_back(samples[i]);
        }
        samples.swap(kept);
    }
    return samples;
}

struct Box
{
    int left;
    int top;
    int right;
    int bottom;
};

bool Meet(const Box& a, const Box& b)
{
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// Dilates mask (width x rows, 0 or 1) by radius in both directions.
std::vector<unsigned char> Dilate(const std::vector<unsigned char>& mask, int width, int rows,
                                  int radius)
{
    std::vector<unsigned char> across(mask.size(), 0);
    for (int y = 0; y < rows; ++y) {
        const unsigned char* in = &mask[std::size_t(y) * width];
        unsigned char* out = &across[std::size_t(y) * width];
        int last = -radius - 1; // the last set pixel seen
        for (int x = 0; x < width; ++x) {
            if (in[x] != 0) {
                last = x;
                std::fill(out + std::max(0, x - radius), out + x, 1);
            }
            if (x - last <= radius) {
                out[x] = 1;
            }
        }
    }
    std::vector<unsigned char> both(mask.size(), 0);
    for (int x = 0; x < width; ++x) {
        int last = -radius - 1;
        for (int y = 0; y < rows; ++y) {
            if (across[std::size_t(y) * width + x] != 0) {
                last = y;
                for (int k = std::max(0, y - radius); k < y; ++k) {
                    both[std::size_t(k) * width + x] = 1;
                }
            }
            if (y - last <= radius) {
                both[std::size_t(y) * width + x] = 1;
            }
        }
    }
    return both;
}

// What one pair of captures shows of a pixel of the area.
enum class Seen : unsigned char
{
    Untold,    // neither capture has the pixel it would be compared with
    AsMap,     // after's pixel is before's moved there, or before's is after's moved away
    AgainstMap // every comparison that can be made fails
};

// How the pair shows each pixel, and in fixed clears those that differ
// between the two.
std::vector<Seen> SeePair(const Image& b, const Image& a, int sx, int sy,
                          std::vector<unsigned char>& fixed)
{
    std::vector<Seen> seen(std::size_t(a.width) * a.rows, Seen::AgainstMap);
    for (int y = 0; y < a.rows; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const std::size_t i = std::size_t(y) * a.width + x;
            const int bx = x - sx;
            const int by = y - sy;
            const int ax = x + sx;
            const int ay = y + sy;
            const bool fromBefore = bx >= 0 && by >= 0 && bx < b.width && by < b.rows;
            const bool toAfter = ax >= 0 && ay >= 0 && ax < a.width && ay < a.rows;
            const unsigned char* pa = a.Pixel(x, y);
            const unsigned char* pb = b.Pixel(x, y);
            if (!fromBefore && !toAfter) {
                seen[i] = Seen::Untold;
            } else if ((fromBefore && SamePixel(pa, b.Pixel(bx, by))) ||
                       (toAfter && SamePixel(pb, a.Pixel(ax, ay)))) {
                seen[i] = Seen::AsMap;
            }
            if (!SamePixel(pa, pb)) {
                fixed[i] = 0;
            }
        }
    }
    return seen;
}

// The pixels that are not map (1), from how each pair shows them. A pair
// that shows a pixel against the map compared it with before's pixel where
// the map came from and with after's where it went: one of those, or the
// pixel itself, is not map. Where those are map in every pair that tells,
// the pixel itself is not.
std::vector<unsigned char> NotMap(const std::vector<MovedPair>& pairs,
                                  const std::vector<std::vector<Seen>>& seen, int width, int rows)
{
    const std::size_t count = std::size_t(width) * rows;
    // Map in every pair that tells, and against it in every pair.
    std::vector<unsigned char> map(count, 0);
    std::vector<unsigned char> notMap(count, 1);
    for (std::size_t i = 0; i < count; ++i) {
        bool asMap = false;
        bool against = false;
        for (const std::vector<Seen>& pair : seen) {
            asMap = asMap || pair[i] == Seen::AsMap;
            against = against || pair[i] == Seen::AgainstMap;
            notMap[i] &= pair[i] == Seen::AgainstMap ? 1 : 0;
        }
        map[i] = asMap && !against ? 1 : 0;
    }
    const auto mapOrOutside = [&](int x, int y) {
        return x < 0 || y < 0 || x >= width || y >= rows || map[std::size_t(y) * width + x] != 0;
    };
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const int sx = pairs[k].sx;
        const int sy = pairs[k].sy;
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::size_t i = std::size_t(y) * width + x;
                if (seen[k][i] == Seen::AgainstMap && mapOrOutside(x - sx, y - sy) &&
                    mapOrOutside(x + sx, y + sy)) {
                    notMap[i] = 1;
                }
            }
        }
    }
    return notMap;
}

} // namespace

int MeasureMapShift(const unsigned char* before, const unsigned char* after, int expectedX,
                    int expectedY, int radius, int* outShift)
{
    if (outShift == nullptr || radius < 0 || !SameGeometry(before, after)) {
        return 0;
    }
    const Image b(before);
    const Image a(after);
    const std::vector<Sample> samples = TexturedSamples(a);
    int bestAgree = -1;
    int bestInside = 0;
    bool tied = false;
    int best[2] = {0, 0};
    for (int sy = expectedY - radius; sy <= expectedY + radius; ++sy) {
        for (int sx = expectedX - radius; sx <= expectedX + radius; ++sx) {
            int agree = 0;
            int inside = 0;
            for (const Sample& s : samples) {
                const int x = s.x - sx;
                const int y = s.y - sy;
                if (x < 0 || y < 0 || x >= b.width || y >= b.rows) {
                    continue;
                }
                ++inside;
                agree += SamePixel(a.Pixel(s.x, s.y), b.Pixel(x, y)) ? 1 : 0;
            }
            if (agree > bestAgree) {
                bestAgree = agree;
                bestInside = inside;
                tied = false;
                best[0] = sx;
                best[1] = sy;
            } else if (agree == bestAgree) {
                tied = true;
            }
        }
    }
    if (tied || bestInside < kMinimumSamples || 2 * bestAgree < bestInside) {
        return 0;
    }
    outShift[0] = best[0];
    outShift[1] = best[1];
    return 1;
}

std::vector<MaskRect> FindFixedOverlays(const std::vector<MovedPair>& pairs)
{
    std::vector<MaskRect> found;
    if (pairs.empty() || std::any_of(pairs.begin(), pairs.end(), [&](const MovedPair& pair) {
            return !SameGeometry(pair.before, pair.after) ||
                   !SameGeometry(pairs.front().before, pair.after);
        })) {
        return found;
    }
    const int width = RasterWidth(pairs.front().before);
    const int rows = RasterRows(pairs.front().before);
    const std::size_t count = std::size_t(width) * rows;

    std::vector<unsigned char> fixed(count, 1);
    std::vector<std::vector<Seen>> seen;
    for (const MovedPair& pair : pairs) {
        seen.push_back(SeePair(Image(pair.before), Image(pair.after), pair.sx, pair.sy, fixed));
    }
    const std::vector<unsigned char> notMap = NotMap(pairs, seen, width, rows);

    // Groups of not-map pixels, joined across small gaps.
    const std::vector<unsigned char> joined = Dilate(notMap, width, rows, kJoin);
    std::vector<int> label(count, -1);
    std::vector<Box> boxes;
    std::vector<int> fixedCounts;
    std::vector<std::size_t> stack;
    for (std::size_t start = 0; start < count; ++start) {
        if (joined[start] == 0 || label[start] >= 0) {
            continue;
        }
        const int id = static_cast<int>(boxes.size());
        Box box{width, rows, -1, -1};
        int fixedCount = 0;
        label[start] = id;
        stack.push_back(start);
        while (!stack.empty()) {
            const std::size_t i = stack.back();
            stack.pop_back();
            const int x = static_cast<int>(i % width);
            const int y = static_cast<int>(i / width);
            if (notMap[i] != 0) {
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
                       std::max(box.bottom, y)};
                fixedCount += fixed[i] & notMap[i];
            }
            for (const auto& [ox, oy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                const int nx = x + ox;
                const int ny = y + oy;
                if (nx < 0 || ny < 0 || nx >= width || ny >= rows) {
                    continue;
                }
                const std::size_t n = std::size_t(ny) * width + nx;
                if (joined[n] != 0 && label[n] < 0) {
                    label[n] = id;
                    stack.push_back(n);
                }
            }
        }
        boxes.push_back(box);
        fixedCounts.push_back(fixedCount);
    }

    // Kept groups as rectangles a pixel larger (the soft edge of a button),
    // merged while any two meet.
    std::vector<Box> kept;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const Box& box = boxes[i];
        if (fixedCounts[i] < kMinimumFixedPixels || box.right - box.left + 1 < kMinimumSide ||
            box.bottom - box.top + 1 < kMinimumSide) {
            continue;
        }
        kept.push_back({std::max(box.left - 1, 0), std::max(box.top - 1, 0),
                        std::min(box.right + 1, width - 1), std::min(box.bottom + 1, rows - 1)});
    }
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < kept.size() && !merged; ++i) {
            for (std::size_t j = i + 1; j < kept.size(); ++j) {
                if (Meet(kept[i], kept[j])) {
                    kept[i] = {std::min(kept[i].left, kept[j].left),
                               std::min(kept[i].top, kept[j].top),
                               std::max(kept[i].right, kept[j].right),
                               std::max(kept[i].bottom, kept[j].bottom)};
                    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                    break;
                }
            }
        }
    }
    for (const Box& box : kept) {
        found.push_back({box.left, box.top, box.right + 1, box.bottom + 1});
    }
    return found;
}
