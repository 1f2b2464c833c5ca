// The second stage: where the full search gives up, every eligible block's
// places are verified and the capture is placed when exactly one passes.

#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "RasterTestSupport.h"
#include "raster/CommonZone.h"
#include "raster/SecondStage.h"

namespace {

// A textured map with the capture's bottom-right block (the full search's
// first) copied to a second place, so that block alone is ambiguous.
struct RepeatedBlock
{
    Picture map;
    Picture capture;
    int trueX = 0;
    int trueY = 0;
};

RepeatedBlock MakeRepeatedBlock(bool wholeCaptureRepeated)
{
    std::mt19937 random(21);
    RepeatedBlock r;
    r.map = TexturedPicture(1000, 800, random);
    r.trueX = 120;
    r.trueY = 90;
    r.capture = r.map.Cut(r.trueX, r.trueY, 350, 250);
    if (wholeCaptureRepeated) {
        Paste(r.map, r.capture, 600, 500);
    } else {
        // Block centred at (299, 199) of the capture.
        Paste(r.map, r.capture.Cut(249, 149, 100, 100), 700, 600);
    }
    return r;
}

SecondStageOutcome Second(const Picture& map, const Picture& capture,
                          RecordingProgress* progress = nullptr, PollableEvent* event = nullptr)
{
    const RasterPtr m = ToRaster(map);
    const RasterPtr c = ToBottomUpRaster(capture);
    const PollableEvent* events[1] = {event};
    return FindCommonZoneSecondStage(m.get(), c.get(), progress, events, event ? 1 : 0);
}

int First(const Picture& map, const Picture& capture)
{
    const RasterPtr m = ToRaster(map);
    const RasterPtr c = ToRaster(capture);
    int offset[2] = {};
    return FindCommonZone(m.get(), c.get(), offset, nullptr, nullptr, 0);
}

TEST(SecondStage, OneVerifiedPlaceAmongSeveralIsTaken)
{
    const RepeatedBlock r = MakeRepeatedBlock(false);
    ASSERT_EQ(First(r.map, r.capture), 0); // two candidates: the full search gives up
    const SecondStageOutcome outcome = Second(r.map, r.capture);
    ASSERT_EQ(outcome.result, SecondStageResult::Placed);
    EXPECT_EQ(outcome.dx, r.trueX);
    EXPECT_EQ(outcome.dy, r.trueY);
    EXPECT_EQ(outcome.check.result, PlacementCheckResult::Verified);
    EXPECT_EQ(outcome.check.compared, 350 * 250);
    EXPECT_EQ(outcome.candidates, 2);
}

TEST(SecondStage, TwoVerifiedPlacesAreRefused)
{
    const RepeatedBlock r = MakeRepeatedBlock(true);
    ASSERT_EQ(First(r.map, r.capture), 0);
    EXPECT_EQ(Second(r.map, r.capture).result, SecondStageResult::Ambiguous);
}

TEST(SecondStage, RefusalsSayWhy)
{
    std::mt19937 random(4);
    const Picture map = TexturedPicture(700, 600, random);
    const Picture flat(700, 600, Bgr{200, 180, 150});
    Picture flatPart = TexturedPicture(400, 300, random);
    Paste(flatPart, flat.Cut(0, 0, 400, 150), 0, 150); // its lower half is in the flat map
    struct Case
    {
        const char* name;
        Picture map;
        Picture capture;
        SecondStageResult expected;
    };
    const Case cases[] = {
        {"nothing in common", map, TexturedPicture(400, 300, random),
         SecondStageResult::NoCandidate},
        {"only a flat part in common", flat, flatPart, SecondStageResult::Flat},
        {"a flat capture", map, flat.Cut(0, 0, 300, 300), SecondStageResult::Flat},
        {"100 pixels high", map, map.Cut(0, 0, 300, 100), SecondStageResult::TooSmall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Second(c.map, c.capture).result, c.expected);
    }
}

TEST(SecondStage, ProgressAndCancellationAsInTheFullSearch)
{
    const RepeatedBlock r = MakeRepeatedBlock(false);
    // 350 x 250: block rows at y = 199 and 99, posted as (1, 0) and (1, 1).
    RecordingProgress progress;
    ASSERT_EQ(Second(r.map, r.capture, &progress).result, SecondStageResult::Placed);
    EXPECT_EQ(progress.posts, (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}}));

    for (int polls : {0, 1, 5}) {
        SCOPED_TRACE(polls);
        CountingEvent stop(polls);
        EXPECT_EQ(Second(r.map, r.capture, nullptr, &stop).result, SecondStageResult::Cancelled);
        EXPECT_EQ(stop.polls, polls + 1); // ends at the first poll that finds it signalled
    }
}

} // namespace
