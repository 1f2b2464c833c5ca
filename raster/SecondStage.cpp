#include "raster/SecondStage.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "raster/BlockMatching.h"
#include "raster/CommonZone.h"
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

using Offset = std::pair<int, int>; // (dx, dy)

// Every offset at which the capture block centred at (x, y) equals a map
// block, stopping once there are more than limit of them: each map position
// in scan order, for the blocks the row index cannot look up.
std::vector<Offset> ScanPlacesOfBlock(const Image& map, const Image& capture, int x, int y,
                                      std::size_t limit)
{
    std::vector<Offset> places;
    const ColourPattern centre(capture.Pixel(x, y));
    const BlockProbe probe = block_matching::FindBlockProbe(capture, x, y);
    const ColourPattern probeColour(capture.Pixel(x + probe.dx, y + probe.dy));
    const int end = map.width - kHalf;
    for (int j = kHalf; j < map.rows - kHalf; ++j) {
        const unsigned char* row = map.Row(j);
        const unsigned char* probeRow = map.Row(j + probe.dy);
        for (int k = kHalf;; ++k) {
            k = NextMatch(centre, row, probe.found ? &probeColour : nullptr, probeRow, probe.dx, k,
                          end);
            if (k >= end) {
                break;
            }
            if (BlocksEqual(map, k, j, capture, x, y)) {
                places.emplace_back(k - x, j - y);
                if (places.size() > limit) {
                    return places;
                }
            }
        }
    }
    return places;
}

// The same places, through the row index where it can decide. Their order
// does not matter: they are counted by offset.
std::vector<Offset> PlacesOfBlock(const Image& map, const Image& capture, int x, int y,
                                  std::size_t limit)
{
    std::vector<row_index::Position> positions;
    if (row_index::EqualPositions(map, capture, x, y, static_cast<int>(limit), positions) < 0) {
        return ScanPlacesOfBlock(map, capture, x, y, limit);
    }
    std::vector<Offset> places;
    places.reserve(positions.size());
    for (const row_index::Position& p : positions) {
        places.emplace_back(p.k - x, p.j - y);
    }
    return places;
}

} // namespace

SecondStageOutcome FindCommonZoneSecondStage(unsigned char* map, unsigned char* capture,
                                             ProgressSink* progress,
                                             const PollableEvent* const* events, int eventCount,
                                             const MaskList& masks)
{
    SecondStageOutcome outcome;
    if (!IsRaster24(map) || !IsRaster24(capture)) {
        return outcome;
    }
    MakeTopDown(map);
    MakeTopDown(capture);
    const Image mapImage(map);
    const Image captureImage(capture);
    const int wc = captureImage.width;
    const int hc = captureImage.rows;
    if (wc <= kBlock || hc <= kBlock || mapImage.width < kBlock || mapImage.rows < kBlock) {
        outcome.result = wc <= kBlock || hc <= kBlock ? SecondStageResult::TooSmall
                                                      : SecondStageResult::NoCandidate;
        return outcome;
    }

    // The blocks the full search calls eligible, in its scan order.
    std::vector<int> scores;
    int best = 0;
    {
        unsigned char* edgeMap = nullptr;
        BuildEdgeMap(capture, &edgeMap);
        const RasterPtr edges(edgeMap);
        for (int y = hc - kHalf - 1; y >= kHalf; y -= kBlock) {
            for (int x = wc - kHalf - 1; x >= kHalf; x -= kBlock) {
                const bool masked = MasksTouch(masks, x - kHalf, y - kHalf, x + kHalf, y + kHalf);
                scores.push_back(masked ? 0 : BlockEdgeSum(edgeMap, x, y));
                best = std::max(best, scores.back());
            }
        }
    }
    if (best == 0) {
        outcome.result = SecondStageResult::Flat;
        return outcome;
    }
    const int threshold = best >= 256 ? best / 128 : 1;

    // Offsets found, with the number of blocks that found each, and what the
    // other blocks say about the refusal should no offset verify.
    std::map<Offset, int> found;
    bool weakBlockFound = false;     // an ineligible or uniform block is in the map
    bool repeatedBlockFound = false; // a textured block is at too many places
    const int total = (hc - kBlock - 1) / kBlock;
    std::size_t block = 0;
    for (int y = hc - kHalf - 1, i = 0; y >= kHalf; y -= kBlock, ++i) {
        if (progress != nullptr) {
            progress->PostProgress(total, i);
        }
        for (int x = wc - kHalf - 1; x >= kHalf; x -= kBlock, ++block) {
            if (eventCount > 0 && AnyEventSignalled(events, eventCount)) {
                outcome.result = SecondStageResult::Cancelled;
                return outcome;
            }
            if (MasksTouch(masks, x - kHalf, y - kHalf, x + kHalf, y + kHalf)) {
                continue;
            }
            if (scores[block] < threshold || !BlockTextured(captureImage, x, y)) {
                weakBlockFound =
                    weakBlockFound || !PlacesOfBlock(mapImage, captureImage, x, y, 0).empty();
                continue;
            }
            const std::vector<Offset> places =
                PlacesOfBlock(mapImage, captureImage, x, y, kMaximumPlacesPerBlock);
            if (places.size() > static_cast<std::size_t>(kMaximumPlacesPerBlock)) {
                repeatedBlockFound = true;
                continue;
            }
            for (const Offset& place : places) {
                ++found[place];
            }
        }
    }

    // Offsets that more blocks agree on first: the right one usually leads.
    std::vector<std::pair<Offset, int>> candidates(found.begin(), found.end());
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    int verified = 0;
    bool flatCandidate = false;
    for (const auto& [offset, blocks] : candidates) {
        if (eventCount > 0 && AnyEventSignalled(events, eventCount)) {
            outcome.result = SecondStageResult::Cancelled;
            return outcome;
        }
        ++outcome.candidates;
        const PlacementCheck check =
            VerifyPlacement(map, capture, offset.first, offset.second, masks);
        if (check.result == PlacementCheckResult::Flat) {
            flatCandidate = true;
        }
        if (check.result != PlacementCheckResult::Verified) {
            continue;
        }
        if (++verified > 1) {
            outcome.result = SecondStageResult::Ambiguous;
            return outcome;
        }
        outcome.dx = offset.first;
        outcome.dy = offset.second;
        outcome.check = check;
    }
    if (verified == 1) {
        outcome.result = SecondStageResult::Placed;
    } else if (flatCandidate || repeatedBlockFound || weakBlockFound) {
        // The blocks of the capture that are in the map are too plain, or
        // too common, to tell where it lies.
        outcome.result = SecondStageResult::Flat;
    } else {
        outcome.result =
            candidates.empty() ? SecondStageResult::NoCandidate : SecondStageResult::NoneVerified;
    }
    return outcome;
}
