#include "raster/Placement.h"

#include <cstdint>

#include "raster/CommonZone.h"
#include "raster/SecondStage.h"
#include "raster/Verification.h"

namespace {

PlacementOutcome Placed(PlacementStage stage, int dx, int dy, const PlacementCheck& check)
{
    PlacementOutcome outcome;
    outcome.refusal = PlacementRefusal::None;
    outcome.stage = stage;
    outcome.dx = dx;
    outcome.dy = dy;
    outcome.verifiedPixels = check.compared;
    return outcome;
}

PlacementOutcome Refused(PlacementRefusal refusal)
{
    PlacementOutcome outcome;
    outcome.refusal = refusal;
    return outcome;
}

} // namespace

PlacementOutcome PlaceCapture(unsigned char* map, unsigned char* capture, bool lastKnown, int lastX,
                              int lastY, int moveX, int moveY, ProgressSink* progress,
                              const PollableEvent* const* events, int eventCount,
                              const MaskList& masks)
{
    auto cancelled = [&] { return eventCount > 0 && AnyEventSignalled(events, eventCount); };
    // What the searches found that failed the verification, for the refusal.
    bool foundDiffering = false;
    bool foundFlat = false;
    auto note = [&](const PlacementCheck& check) {
        foundDiffering = foundDiffering || check.result == PlacementCheckResult::Differs;
        foundFlat = foundFlat || check.result == PlacementCheckResult::Flat;
    };

    int offset[2] = {0, 0};
    if (lastKnown && (moveX != 0 || moveY != 0)) {
        if (FindCommonZoneNear(map, capture, lastX, lastY, moveX, moveY, offset, progress, events,
                               eventCount, masks) != 0) {
            const PlacementCheck check = VerifyPlacement(map, capture, offset[0], offset[1], masks);
            if (check.result == PlacementCheckResult::Verified) {
                const bool predicted = std::int64_t(offset[0]) == std::int64_t(lastX) + moveX &&
                                       std::int64_t(offset[1]) == std::int64_t(lastY) + moveY;
                return Placed(predicted ? PlacementStage::ExactPrediction
                                        : PlacementStage::NearSearch,
                              offset[0], offset[1], check);
            }
            note(check);
        }
        if (cancelled()) {
            return Refused(PlacementRefusal::Cancelled);
        }
    }

    if (FindCommonZone(map, capture, offset, progress, events, eventCount, masks) != 0) {
        const PlacementCheck check = VerifyPlacement(map, capture, offset[0], offset[1], masks);
        if (check.result == PlacementCheckResult::Verified) {
            return Placed(PlacementStage::FullSearch, offset[0], offset[1], check);
        }
        note(check);
    }
    if (cancelled()) {
        return Refused(PlacementRefusal::Cancelled);
    }

    const SecondStageOutcome second =
        FindCommonZoneSecondStage(map, capture, progress, events, eventCount, masks);
    switch (second.result) {
    case SecondStageResult::Placed:
        return Placed(PlacementStage::SecondStage, second.dx, second.dy, second.check);
    case SecondStageResult::Ambiguous:
        return Refused(PlacementRefusal::Ambiguous);
    case SecondStageResult::Flat:
        return Refused(PlacementRefusal::NoTexture);
    case SecondStageResult::NoneVerified:
        return Refused(PlacementRefusal::VerificationFailed);
    case SecondStageResult::TooSmall:
        return Refused(PlacementRefusal::TooSmall);
    case SecondStageResult::Cancelled:
        return Refused(PlacementRefusal::Cancelled);
    case SecondStageResult::NoCandidate:
    case SecondStageResult::Invalid:
        break;
    }
    // Nothing the blocks found: a search's own result that failed the check
    // says more than "nothing in common".
    if (foundDiffering) {
        return Refused(PlacementRefusal::VerificationFailed);
    }
    if (foundFlat) {
        return Refused(PlacementRefusal::NoTexture);
    }
    return Refused(PlacementRefusal::NoCommonZone);
}
