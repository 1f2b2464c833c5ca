// The second stage against its step-by-step reference on purpose-built maps
// (edges, corners, white bands, rows of one colour, periodic motifs, keys
// built to collide, a block at 64 and at 65 places) and on captures from the
// web-like map: the same outcome, the same verification, the same progress,
// the same polls, and the same cancellation after any number of polls.

#include <iostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RasterTestSupport.h"
#include "ReferenceSecondStage.h"
#include "SearchFixtures.h"
#include "raster/SecondStage.h"

namespace {

struct Case
{
    std::string name;
    Picture map;
    Picture capture;
};

struct StageRun
{
    SecondStageOutcome outcome;
    std::vector<std::pair<int, int>> progress;
    int polls = 0;
};

StageRun Engine(const Case& c, int signalAfter)
{
    const RasterPtr map = ToRaster(c.map);
    const RasterPtr capture = ToBottomUpRaster(c.capture);
    RecordingProgress progress;
    CountingEvent stop(signalAfter);
    const PollableEvent* events[1] = {&stop};
    StageRun run;
    run.outcome = FindCommonZoneSecondStage(map.get(), capture.get(), &progress, events, 1);
    run.progress = progress.posts;
    run.polls = stop.polls;
    return run;
}

StageRun Reference(const Case& c, int signalAfter)
{
    CountingEvent stop(signalAfter);
    const PollableEvent* events[1] = {&stop};
    const ReferenceSecondStageOutcome reference = ReferenceSecondStage(c.map, c.capture, events, 1);
    return {reference.outcome, reference.progress, stop.polls};
}

void ExpectSame(const StageRun& engine, const StageRun& reference)
{
    EXPECT_EQ(engine.outcome.result, reference.outcome.result);
    EXPECT_EQ(engine.outcome.candidates, reference.outcome.candidates);
    EXPECT_EQ(engine.polls, reference.polls);
    // Progress is posted before the row's first poll, so a run cancelled at
    // its first poll of a row has posted that row.
    EXPECT_EQ(engine.progress, reference.progress);
    if (reference.outcome.result == SecondStageResult::Placed) {
        EXPECT_EQ(engine.outcome.dx, reference.outcome.dx);
        EXPECT_EQ(engine.outcome.dy, reference.outcome.dy);
        EXPECT_EQ(engine.outcome.check.result, reference.outcome.check.result);
        EXPECT_EQ(engine.outcome.check.compared, reference.outcome.check.compared);
        EXPECT_EQ(engine.outcome.check.acrossEdges, reference.outcome.check.acrossEdges);
        EXPECT_EQ(engine.outcome.check.downEdges, reference.outcome.check.downEdges);
    }
}

// The outcome uncancelled, then cancelled at the first poll, the second, one
// in the middle and the last. Returns the uncancelled result.
SecondStageResult CheckCase(const Case& c)
{
    SCOPED_TRACE(c.name);
    const StageRun reference = Reference(c, -1);
    ExpectSame(Engine(c, -1), reference);
    for (const int after : {0, 1, reference.polls / 2, reference.polls - 1}) {
        if (after < 0 || after >= reference.polls || (after == 1 && reference.polls < 2)) {
            continue;
        }
        SCOPED_TRACE(testing::Message() << "cancelled after " << after << " polls");
        const StageRun cancelled = Reference(c, after);
        EXPECT_EQ(cancelled.outcome.result, SecondStageResult::Cancelled);
        EXPECT_EQ(cancelled.polls, after + 1);
        ExpectSame(Engine(c, after), cancelled);
    }
    return reference.outcome.result;
}

// A textured map holding one textured 100 x 100 motif at `copies` places,
// 110 pixels apart, and a capture whose first block (bottom right) is the
// copy at (340, 340).
Case RepeatedMotif(int copies, std::mt19937& random)
{
    Picture map = TexturedPicture(900, 1010, random, 24, 6);
    const Picture motif = TexturedPicture(100, 100, random, 24, 4);
    for (int i = 0; i < copies; ++i) {
        Paste(map, motif, 10 + 110 * (i % 8), 10 + 110 * (i / 8));
    }
    Picture capture = map.Cut(340 - 129, 340 - 119, 230, 220);
    return {"a block at " + std::to_string(copies) + " places", std::move(map), std::move(capture)};
}

TEST(SecondStageDifferential, PurposeBuiltCases)
{
    const std::uint32_t seed = TestSeed();
    std::cout << "seed " << seed << " (set TESSALY_TEST_SEED to replay)\n";
    std::set<SecondStageResult> results;
    for (SearchCase& c : PurposeBuiltSearchCases(seed)) {
        results.insert(CheckCase({c.name, std::move(c.map), std::move(c.capture)}));
    }
    for (const SecondStageResult result :
         {SecondStageResult::Placed, SecondStageResult::Ambiguous, SecondStageResult::Flat,
          SecondStageResult::NoCandidate}) {
        EXPECT_EQ(results.count(result), 1u) << static_cast<int>(result);
    }
}

TEST(SecondStageDifferential, ABlockAtTooManyPlacesIsLeftOut)
{
    std::mt19937 random(TestSeed());
    for (const int copies : {kMaximumPlacesPerBlock, kMaximumPlacesPerBlock + 1}) {
        const Case c = RepeatedMotif(copies, random);
        CheckCase(c);
        // At 64 places every one is a candidate; at 65 none is, and only the
        // right offset, found by the other blocks, is verified.
        const StageRun engine = Engine(c, -1);
        EXPECT_EQ(engine.outcome.result, SecondStageResult::Placed) << c.name;
        EXPECT_EQ(engine.outcome.candidates, copies == kMaximumPlacesPerBlock ? copies : 1)
            << c.name;
    }
}

// Captures of one block each, whose offset only that block can find, at every
// phase of their top against the rows of the map's residues: rows of one
// colour in bands, every other one and every tenth one, so that the block's
// rows are found through other residues than the first, or not looked up.
TEST(SecondStageDifferential, OneBlockCapturesAcrossRowsOfOneColour)
{
    std::mt19937 random(TestSeed());
    Picture map = TexturedPicture(430, 390, random, 24, 6);
    const auto plainRow = [&](int y) {
        const Bgr fill{static_cast<unsigned char>(random()), static_cast<unsigned char>(random()),
                       static_cast<unsigned char>(random())};
        for (int x = 0; x < map.width; ++x) {
            map.At(x, y) = fill;
        }
    };
    for (int y = 95; y < 130; ++y) {
        plainRow(y);
    }
    for (int y = 181; y < 260; y += 2) {
        plainRow(y);
    }
    for (int y = 262; y < 390; ++y) {
        if (y % 10 != 7) {
            plainRow(y);
        }
    }
    for (int top = 0; top + 120 <= map.height; top += 13) {
        const int left = (top * 7) % (map.width - 130);
        CheckCase({"one block, top at " + std::to_string(top), map, map.Cut(left, top, 130, 120)});
    }
}

TEST(SecondStageDifferential, CapturesOfAWebLikeMap)
{
    const Picture map = RealMapPicture({700, 560, TestSeed(), 150});
    const struct
    {
        int left;
        int top;
    } places[] = {{40, 30}, {370, 300}, {-60, 200}, {500, -40}, {450, 380}};
    std::set<SecondStageResult> results;
    for (const auto& place : places) {
        results.insert(CheckCase({"web-like map, capture at (" + std::to_string(place.left) + ", " +
                                      std::to_string(place.top) + ")",
                                  map, map.Cut(place.left, place.top, 330, 260)}));
    }
    EXPECT_EQ(results.count(SecondStageResult::Placed), 1u);
    // A pixel outside every block differs from the map: the blocks find the
    // offset, its verification fails.
    Picture altered = map.Cut(40, 30, 330, 260);
    altered.At(5, 5) = Bgr{1, 2, 3};
    EXPECT_EQ(CheckCase({"web-like map, a pixel outside the blocks altered", map, altered}),
              SecondStageResult::NoneVerified);
}

} // namespace
