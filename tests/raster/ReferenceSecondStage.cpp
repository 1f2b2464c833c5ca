#include "ReferenceSecondStage.h"

#include <algorithm>
#include <map>

#include "ReferenceSearch.h"

namespace {

bool Signalled(const PollableEvent* const* events, int eventCount)
{
    bool signalled = false;
    for (int e = 0; e < eventCount && !signalled; ++e) {
        signalled = events[e]->IsSignalled();
    }
    return signalled;
}

// Every offset at which the capture block centred at (x, y) equals a map
// block whose centre lies in [50, width - 50) x [50, height - 50).
std::vector<std::pair<int, int>> AllPlaces(const Picture& map, const Picture& capture, int x, int y)
{
    std::vector<std::pair<int, int>> places;
    for (int j = 50; j < map.height - 50; ++j) {
        for (int k = 50; k < map.width - 50; ++k) {
            if (map.At(k, j) == capture.At(x, y) &&
                ReferenceCompareBlocks(map, capture, k, j, x, y) != 0) {
                places.emplace_back(k - x, j - y);
            }
        }
    }
    return places;
}

} // namespace

ReferenceSecondStageOutcome ReferenceSecondStage(const Picture& map, const Picture& capture,
                                                 const PollableEvent* const* events, int eventCount)
{
    ReferenceSecondStageOutcome out;
    SecondStageOutcome& outcome = out.outcome;
    const int wc = capture.width;
    const int hc = capture.height;
    if (wc < 101 || hc < 101) {
        outcome.result = SecondStageResult::TooSmall;
        return out;
    }
    if (map.width < 100 || map.height < 100) {
        outcome.result = SecondStageResult::NoCandidate;
        return out;
    }
    const std::vector<int> scores = ReferenceBlockScores(capture);
    const int smax = *std::max_element(scores.begin(), scores.end());
    if (smax == 0) {
        outcome.result = SecondStageResult::Flat;
        return out;
    }

    std::map<std::pair<int, int>, int> votes; // offset -> blocks that found it
    bool weakFound = false;
    bool repeatedFound = false;
    std::size_t block = 0;
    for (int y = hc - 51, i = 0; y >= 50; y -= 100, ++i) {
        out.progress.emplace_back((hc - 101) / 100, i);
        for (int x = wc - 51; x >= 50; x -= 100, ++block) {
            if (eventCount > 0 && Signalled(events, eventCount)) {
                outcome.result = SecondStageResult::Cancelled;
                return out;
            }
            const std::vector<std::pair<int, int>> places = AllPlaces(map, capture, x, y);
            const bool textured = ReferenceCompareBlocks(capture, capture, x, y, x, y) == 1;
            if (!ReferenceEligible(scores[block], smax) || !textured) {
                weakFound = weakFound || !places.empty();
            } else if (places.size() > static_cast<std::size_t>(kMaximumPlacesPerBlock)) {
                repeatedFound = true;
            } else {
                for (const auto& place : places) {
                    ++votes[place];
                }
            }
        }
    }

    // Most votes first, then by offset (dx, then dy).
    std::vector<std::pair<std::pair<int, int>, int>> order(votes.begin(), votes.end());
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    const RasterPtr mapRaster = ToRaster(map);
    const RasterPtr captureRaster = ToRaster(capture);
    int verified = 0;
    bool flat = false;
    for (const auto& [offset, count] : order) {
        if (eventCount > 0 && Signalled(events, eventCount)) {
            outcome.result = SecondStageResult::Cancelled;
            return out;
        }
        ++outcome.candidates;
        const PlacementCheck check =
            VerifyPlacement(mapRaster.get(), captureRaster.get(), offset.first, offset.second);
        flat = flat || check.result == PlacementCheckResult::Flat;
        if (check.result == PlacementCheckResult::Verified) {
            if (++verified == 2) {
                outcome.result = SecondStageResult::Ambiguous;
                return out;
            }
            outcome.dx = offset.first;
            outcome.dy = offset.second;
            outcome.check = check;
        }
    }
    if (verified == 1) {
        outcome.result = SecondStageResult::Placed;
    } else if (flat || repeatedFound || weakFound) {
        outcome.result = SecondStageResult::Flat;
    } else {
        outcome.result =
            order.empty() ? SecondStageResult::NoCandidate : SecondStageResult::NoneVerified;
    }
    return out;
}
