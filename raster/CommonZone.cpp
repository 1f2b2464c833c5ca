#include "raster/CommonZone.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "raster/BlockMatching.h"
#include "raster/EdgeRows.h"
#include "raster/MapRaster.h"
#include "raster/RowIndex.h"

namespace {

using block_matching::BlockProbe;
using block_matching::BlocksEqual;
using block_matching::BlockTextured;
using block_matching::ColourPattern;
using block_matching::Image;
using block_matching::kBlock;
using block_matching::kHalf;
using block_matching::NextMatch;

// Evaluated in 64 bits: a centre within kHalf of the int limits must not wrap.
bool BlockFits(int width, int rows, int x, int y)
{
    const std::int64_t cx = x;
    const std::int64_t cy = y;
    return cx - kHalf >= 0 && cy - kHalf >= 0 && cx + kHalf <= width && cy + kHalf <= rows;
}

// The green bytes of one block row of 3 * kBlock bytes.
int GreenSum(const unsigned char* p)
{
    int sum = 0;
    int i = 0;
#if defined(__SSE2__)
    // 48 bytes (16 pixels) a step: the green bytes kept by the masks of the
    // three 16-byte phases of the pixel pattern, then summed by absolute
    // differences with zero.
    static const struct GreenMasks
    {
        GreenMasks()
        {
            alignas(16) unsigned char bytes[48];
            for (int b = 0; b < 48; ++b) {
                bytes[b] = b % 3 == 1 ? 0xff : 0;
            }
            for (int v = 0; v < 3; ++v) {
                masks[v] = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes + 16 * v));
            }
        }
        __m128i masks[3];
    } green;
    __m128i total = _mm_setzero_si128();
    for (; i + 16 <= kBlock; i += 16) {
        for (int v = 0; v < 3; ++v) {
            const __m128i bytes =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3 * i + 16 * v));
            total = _mm_add_epi64(
                total, _mm_sad_epu8(_mm_and_si128(bytes, green.masks[v]), _mm_setzero_si128()));
        }
    }
    sum = _mm_cvtsi128_si32(total) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(total, total));
#endif
    for (; i < kBlock; ++i) {
        sum += p[3 * i + 1];
    }
    return sum;
}

int EdgeSum(const Image& edges, int x, int y)
{
    if (!BlockFits(edges.width, edges.rows, x, y)) {
        return 0;
    }
    int sum = 0;
    for (int r = -kHalf; r < kHalf; ++r) {
        sum += GreenSum(edges.Pixel(x - kHalf, y + r));
    }
    return sum;
}

struct Offset
{
    int dx;
    int dy;
    bool operator==(const Offset&) const = default;
};

struct Candidates
{
    Offset entries[2];
    int count = 0;
};

enum class BlockOutcome
{
    NextBlock,
    StopSearch
};

// Scans the map positions whose block fits, in scan order from the centre
// (k, j), for the capture block centred at (x, y), updating the candidates by
// the search's rules.
BlockOutcome DenseScanFrom(const Image& map, const Image& capture, int x, int y, int k, int j,
                           Candidates& candidates)
{
    const ColourPattern centre(capture.Pixel(x, y));

    // A position can only hold the block when a second pixel matches too.
    // While fewer than two candidates are listed, a centre match without it
    // is just a differing block, so the scan looks for both pixels at once.
    // With two listed, any centre match ends the search, and the scan looks
    // for the centre alone.
    const BlockProbe found = block_matching::FindBlockProbe(capture, x, y);
    const int probeX = found.dx;
    const int probeY = found.dy;
    const bool haveProbe = found.found;
    const ColourPattern probe(capture.Pixel(x + probeX, y + probeY));

    int textured = -1; // a property of the capture block, computed once
    const int end = map.width - kHalf;
    for (; j < map.rows - kHalf; ++j, k = kHalf) {
        const unsigned char* row = map.Row(j);
        const unsigned char* probeRow = map.Row(j + probeY);
        for (;; ++k) {
            const bool both = haveProbe && candidates.count < 2;
            k = NextMatch(centre, row, both ? &probe : nullptr, probeRow, probeX, k, end);
            if (k >= end) {
                break;
            }
            if (candidates.count >= 2) {
                return BlockOutcome::StopSearch;
            }
            if (!BlocksEqual(map, k, j, capture, x, y)) {
                continue;
            }
            if (textured < 0) {
                textured = BlockTextured(capture, x, y) ? 1 : 0;
            }
            if (textured == 0) {
                return BlockOutcome::NextBlock;
            }
            const Offset candidate{k - x, j - y};
            if (candidates.count == 1 && candidates.entries[0] == candidate) {
                return BlockOutcome::StopSearch;
            }
            candidates.entries[candidates.count++] = candidate;
        }
    }
    return BlockOutcome::NextBlock;
}

// The same outcome as DenseScanFrom over the whole map. While fewer than two
// candidates are listed, only the map blocks equal to the capture's count:
// the first one or two of them in scan order come from the row index, and
// from the second candidate on, the dense scan goes on past it. A block that
// is not textured changes nothing then, since its scan ends at its first
// equal place or at the end of the map.
BlockOutcome ScanMapForBlock(const Image& map, const Image& capture, int x, int y,
                             Candidates& candidates)
{
    if (candidates.count < 2) {
        if (!BlockTextured(capture, x, y)) {
            return BlockOutcome::NextBlock;
        }
        row_index::Position equal[2];
        const int found =
            row_index::FirstEqualPositions(map, capture, x, y, 2 - candidates.count, equal);
        for (int i = 0; i < found; ++i) {
            const Offset candidate{equal[i].k - x, equal[i].j - y};
            if (candidates.count == 1 && candidates.entries[0] == candidate) {
                return BlockOutcome::StopSearch;
            }
            candidates.entries[candidates.count++] = candidate;
            if (candidates.count == 2) {
                return DenseScanFrom(map, capture, x, y, equal[i].k + 1, equal[i].j, candidates);
            }
        }
        if (found >= 0) {
            return BlockOutcome::NextBlock;
        }
    }
    return DenseScanFrom(map, capture, x, y, kHalf, kHalf, candidates);
}

// The strip (top-down, as cut from the map) equals the capture's part from
// (captureX, captureY) on every unmasked capture pixel whose map pixel is not
// canvas white.
bool UnmaskedPixelsEqual(const Image& strip, const Image& capture, int captureX, int captureY,
                         const MaskList& masks)
{
    std::vector<PixelSpan> spans;
    for (int y = 0; y < strip.rows; ++y) {
        UnmaskedSpans(masks, captureY + y, captureX, captureX + strip.width, spans);
        for (const PixelSpan& span : spans) {
            for (int x = span.first; x < span.second; ++x) {
                const unsigned char* m = strip.Pixel(x - captureX, y);
                const bool canvas = m[0] == 255 && m[1] == 255 && m[2] == 255;
                if (!canvas && !block_matching::SamePixel(m, capture.Pixel(x, captureY + y))) {
                    return false;
                }
            }
        }
    }
    return true;
}

bool FitsInt(std::int64_t value)
{
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

} // namespace

int BuildEdgeMap(const unsigned char* capture, unsigned char** out)
{
    if (!IsRaster24(capture) || out == nullptr || RasterHeightField(capture) > 0) {
        return 0;
    }
    const Image image(capture);
    const std::size_t bytes = RasterByteSize(image.width, image.rows);
    RasterPtr edges(AllocateRaster(bytes));
    std::memcpy(edges.get(), capture, kRasterHeaderSize);
    std::memset(RasterPixels(edges.get()), 0, bytes - kRasterHeaderSize);
    BuildEdgeRows(image.pixels, image.stride, image.width, image.rows, RasterPixels(edges.get()));
    *out = edges.release();
    return 1;
}

int BlockEdgeSum(const unsigned char* edgeMap, int x, int y)
{
    if (!IsRaster24(edgeMap)) {
        return 0;
    }
    return EdgeSum(Image(edgeMap), x, y);
}

int CompareBlocks(const unsigned char* map, const unsigned char* capture, int k, int j, int x,
                  int y)
{
    if (!IsRaster24(map) || !IsRaster24(capture)) {
        return 0;
    }
    const Image mapImage(map);
    const Image captureImage(capture);
    if (!BlockFits(mapImage.width, mapImage.rows, k, j) ||
        !BlockFits(captureImage.width, captureImage.rows, x, y)) {
        return 0;
    }
    if (!BlocksEqual(mapImage, k, j, captureImage, x, y)) {
        return 0;
    }
    return BlockTextured(captureImage, x, y) ? 1 : 2;
}

int FindCommonZone(unsigned char* map, unsigned char* capture, int* outOffset,
                   ProgressSink* progress, const PollableEvent* const* events, int eventCount,
                   const MaskList& masks)
{
    if (!IsRaster24(map) || !IsRaster24(capture) || outOffset == nullptr) {
        return 0;
    }
    MakeTopDown(map);
    MakeTopDown(capture);
    const Image mapImage(map);
    const Image captureImage(capture);
    const int wc = captureImage.width;
    const int hc = captureImage.rows;
    // Without a single block nothing can score.
    if (wc <= kBlock || hc <= kBlock) {
        return 0;
    }

    // Block scores in scan order: rows of centres from the bottom up, each
    // from right to left.
    std::vector<int> scores;
    int best = 0;
    {
        unsigned char* edgeMap = nullptr;
        BuildEdgeMap(capture, &edgeMap);
        const RasterPtr edges(edgeMap);
        const Image edgeImage(edgeMap);
        for (int y = hc - kHalf - 1; y >= kHalf; y -= kBlock) {
            for (int x = wc - kHalf - 1; x >= kHalf; x -= kBlock) {
                // A masked block scores nothing: it is neither looked for
                // nor counted in the threshold.
                const bool masked = MasksTouch(masks, x - kHalf, y - kHalf, x + kHalf, y + kHalf);
                scores.push_back(masked ? 0 : EdgeSum(edgeImage, x, y));
                best = scores.back() > best ? scores.back() : best;
            }
        }
    }
    if (best == 0) {
        return 0;
    }
    const int threshold = best >= 256 ? best / 128 : 1;

    Candidates candidates;
    const int total = (hc - kBlock - 1) / kBlock;
    const std::size_t blocksPerRow = static_cast<std::size_t>((wc - kBlock - 1) / kBlock + 1);
    bool stopped = false;
    for (int y = hc - kHalf - 1, i = 0; y >= kHalf && !stopped; y -= kBlock, ++i) {
        if (progress != nullptr) {
            progress->PostProgress(total, i);
        }
        std::size_t block = static_cast<std::size_t>(i) * blocksPerRow;
        for (int x = wc - kHalf - 1; x >= kHalf; x -= kBlock, ++block) {
            if (eventCount > 0 && AnyEventSignalled(events, eventCount)) {
                // Cancelled: forget what was found and leave the row; the
                // next rows find the events still signalled.
                candidates.count = 0;
                break;
            }
            if (scores[block] < threshold) {
                continue;
            }
            if (ScanMapForBlock(mapImage, captureImage, x, y, candidates) ==
                BlockOutcome::StopSearch) {
                stopped = true;
                break;
            }
        }
    }

    if (candidates.count != 1) {
        return 0;
    }
    outOffset[0] = candidates.entries[0].dx;
    outOffset[1] = candidates.entries[0].dy;
    return 1;
}

int FindCommonZoneNear(unsigned char* map, unsigned char* capture, int lastX, int lastY, int moveX,
                       int moveY, int* outOffset, ProgressSink* progress,
                       const PollableEvent* const* events, int eventCount, const MaskList& masks)
{
    if (!IsRaster24(map) || !IsRaster24(capture) || outOffset == nullptr) {
        return 0;
    }
    MakeTopDown(map);
    MakeTopDown(capture);
    if (moveX == 0 && moveY == 0) {
        outOffset[0] = lastX;
        outOffset[1] = lastY;
        return 1;
    }
    const std::int64_t wc = RasterWidth(capture);
    const std::int64_t hc = RasterRows(capture);
    const std::int64_t mx = moveX;
    const std::int64_t my = moveY;
    // A displacement of a whole capture or more leaves no overlap to check:
    // the caller then searches the whole map.
    if ((mx != 0 && (mx >= wc || -mx >= wc)) || (mx == 0 && (my >= hc || -my >= hc))) {
        return 0;
    }
    const std::int64_t predictedX = lastX + mx;
    const std::int64_t predictedY = lastY + my;
    if (!FitsInt(predictedX) || !FitsInt(predictedY)) {
        return 0;
    }

    // The overlap strip in the map, where the capture's part of it starts,
    // and the size compared.
    std::int64_t left = lastX;
    std::int64_t top = lastY;
    std::int64_t right = lastX + wc;
    std::int64_t bottom = lastY + hc;
    int captureX = 0;
    int captureY = 0;
    if (mx > 0) {
        left += mx;
    } else if (mx < 0) {
        right += mx;
        captureX = -moveX;
    } else if (my > 0) {
        top += my;
    } else {
        bottom += my;
        captureY = -moveY;
    }

    unsigned char* stripBlock = nullptr;
    if (!FitsInt(left) || !FitsInt(top) || !FitsInt(right) || !FitsInt(bottom) ||
        !CropCopy(map, static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                  static_cast<int>(bottom), &stripBlock)) {
        // The strip reaches past the map: the prediction is all there is.
        outOffset[0] = static_cast<int>(predictedX);
        outOffset[1] = static_cast<int>(predictedY);
        return 1;
    }
    const RasterPtr strip(stripBlock);
    const int stripWidth = static_cast<int>(right - left);
    const int stripRows = static_cast<int>(bottom - top);
    if (masks.Empty()
            ? RegionsEqual(strip.get(), capture, 0, 0, captureX, captureY, stripWidth, stripRows)
            : UnmaskedPixelsEqual(Image(strip.get()), Image(capture), captureX, captureY, masks)) {
        outOffset[0] = static_cast<int>(predictedX);
        outOffset[1] = static_cast<int>(predictedY);
        return 1;
    }
    int found[2];
    if (!FindCommonZone(strip.get(), capture, found, progress, events, eventCount, masks)) {
        return 0;
    }
    const std::int64_t x = found[0] + left;
    const std::int64_t y = found[1] + top;
    if (!FitsInt(x) || !FitsInt(y)) {
        return 0;
    }
    outOffset[0] = static_cast<int>(x);
    outOffset[1] = static_cast<int>(y);
    return 1;
}
