#include <climits>
#include <random>

#include <gtest/gtest.h>

#include "RasterTestSupport.h"
#include "ReferenceSearch.h"
#include "raster/CommonZone.h"
#include "raster/MapRaster.h"

namespace {

using Posts = std::vector<std::pair<int, int>>;

struct Search
{
    int result = 0;
    int offset[2] = {-999, -999};
    RecordingProgress progress;
    CountingEvent quit;
    CountingEvent cancel;
    explicit Search(int cancelAfter = -1) : cancel(cancelAfter) {}
};

void Full(Search& s, const Picture& map, const Picture& capture)
{
    const RasterPtr m = ToRaster(map);
    const RasterPtr c = ToRaster(capture);
    const PollableEvent* events[] = {&s.quit, &s.cancel};
    s.result = FindCommonZone(m.get(), c.get(), s.offset, &s.progress, events, 2);
}

void Near(Search& s, const Picture& map, const Picture& capture, int lastX, int lastY, int moveX,
          int moveY)
{
    const RasterPtr m = ToRaster(map);
    const RasterPtr c = ToRaster(capture);
    const PollableEvent* events[] = {&s.quit, &s.cancel};
    s.result = FindCommonZoneNear(m.get(), c.get(), lastX, lastY, moveX, moveY, s.offset,
                                  &s.progress, events, 2);
}

TEST(CommonZone, EdgeMap)
{
    // A 3 x 3 capture whose top row has green 10: at the centre N = 150 and
    // E = 50 - 60 = -10, so the edge is trunc(sqrt(22600)) / 5 = 30.
    Picture small(3, 3, {7, 0, 9});
    for (int x = 0; x < 3; ++x) {
        small.At(x, 0).g = 10;
    }
    unsigned char* block = nullptr;
    ASSERT_EQ(BuildEdgeMap(ToRaster(small).get(), &block), 1);
    const RasterPtr edges(block);
    Picture expected(3, 3);
    expected.At(1, 1).g = 30;
    EXPECT_EQ(FromRaster(edges.get()), expected);

    // On a textured picture, every value against the reference, borders 0.
    std::mt19937 random(5);
    const Picture picture = TexturedPicture(131, 77, random, 200, 2);
    ASSERT_EQ(BuildEdgeMap(ToRaster(picture).get(), &block), 1);
    const RasterPtr textured(block);
    const Picture produced = FromRaster(textured.get());
    const std::vector<int> reference = ReferenceEdgeMap(picture);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const Bgr& p = produced.At(x, y);
            ASSERT_EQ(p.g, reference[std::size_t(y) * picture.width + x]) << x << "," << y;
            ASSERT_EQ(p.b, 0);
            ASSERT_EQ(p.r, 0);
        }
    }
    for (int x = 0; x < picture.width; ++x) {
        EXPECT_EQ(produced.At(x, 0).g, 0);
        EXPECT_EQ(produced.At(x, picture.height - 1).g, 0);
    }
    EXPECT_EQ(BuildEdgeMap(nullptr, &block), 0);
}

TEST(CommonZone, BlockEdgeSumCountsOnlyFittingBlocks)
{
    unsigned char* block = nullptr;
    ASSERT_EQ(CreateRaster(150, 120, 0, 0, &block), 1);
    const RasterPtr edges(block);
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 150; ++x) {
            RasterStoredRow(block, y)[3 * x + 1] = 2;
            RasterStoredRow(block, y)[3 * x] = 100; // blue is not counted
        }
    }
    const struct
    {
        int x, y, sum;
    } cases[] = {{50, 50, 20000},
                 {100, 70, 20000},
                 {49, 60, 0},
                 {60, 49, 0},
                 {101, 60, 0},
                 {60, 71, 0},
                 {100, 60, 20000},
                 // Centres within a block's half of the int limits.
                 {INT_MAX, 60, 0},
                 {INT_MAX - 49, 60, 0},
                 {60, INT_MAX, 0},
                 {INT_MIN, 60, 0},
                 {INT_MIN + 49, 60, 0},
                 {60, INT_MIN, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(BlockEdgeSum(block, c.x, c.y), c.sum) << c.x << "," << c.y;
    }
}

// Every byte random, centres at every phase of a 16-pixel step: the green
// bytes alone, as a plain sum counts them.
TEST(CommonZone, BlockEdgeSumAddsTheGreenBytesOfTheBlock)
{
    std::mt19937 random(5);
    unsigned char* block = nullptr;
    ASSERT_EQ(CreateRaster(181, 130, 0, 0, &block), 1);
    const RasterPtr edges(block);
    for (int y = 0; y < 130; ++y) {
        for (int i = 0; i < 3 * 181; ++i) {
            RasterStoredRow(block, y)[i] = static_cast<unsigned char>(random());
        }
    }
    MakeTopDown(block);
    for (int x = 50; x <= 131; x += 3) {
        for (int y : {50, 63, 80}) {
            int expected = 0;
            for (int j = y - 50; j < y + 50; ++j) {
                for (int i = x - 50; i < x + 50; ++i) {
                    expected += RasterPixels(block)[j * RasterStride(181) + 3 * i + 1];
                }
            }
            EXPECT_EQ(BlockEdgeSum(block, x, y), expected) << x << "," << y;
        }
    }
}

TEST(CommonZone, CompareBlocksTable)
{
    std::mt19937 random(9);
    const Picture textured = TexturedPicture(100, 100, random);
    Picture uniform(100, 100, {100, 100, 100});
    uniform.At(99, 99) = {120, 80, 100}; // within 20 of the top-left pixel
    Picture justTextured = uniform;
    justTextured.At(37, 61) = {100, 100, 121};
    Picture lastByteDiffers = textured;
    lastByteDiffers.At(99, 99).r ^= 1;
    const struct
    {
        const char* what;
        const Picture* mapBlock;
        const Picture* captureBlock;
        int k, j; // centre in the map
        int result;
    } cases[] = {
        {"equal, textured", &textured, &textured, 80, 70, 1},
        {"equal, uniform", &uniform, &uniform, 80, 70, 2},
        {"one byte beyond 20 apart", &justTextured, &justTextured, 80, 70, 1},
        {"last byte differs", &textured, &lastByteDiffers, 80, 70, 0},
        {"map block past the left edge", &textured, &textured, 49, 70, 0},
        {"map block past the bottom edge", &textured, &textured, 80, 151, 0},
    };
    for (const auto& c : cases) {
        Picture map(200, 200, {1, 2, 3});
        Paste(map, *c.mapBlock, 30, 20);
        Picture capture(120, 110, {4, 5, 6});
        Paste(capture, *c.captureBlock, 10, 5);
        const RasterPtr m = ToRaster(map);
        const RasterPtr cap = ToRaster(capture);
        // The map block at (30, 20) is centred at (80, 70); other centres
        // show what lies there, which only matters for the fit tests.
        EXPECT_EQ(CompareBlocks(m.get(), cap.get(), c.k, c.j, 60, 55), c.result) << c.what;
    }
    const RasterPtr m = ToRaster(Picture(200, 200));
    const RasterPtr cap = ToRaster(Picture(120, 110));
    EXPECT_EQ(CompareBlocks(m.get(), cap.get(), 100, 100, 71, 55), 0)
        << "capture block past the right";
    EXPECT_EQ(CompareBlocks(m.get(), cap.get(), 100, 100, 70, 55), 2);
    // Centres near the int limits never fit; none may wrap into a fit.
    for (const int extreme : {INT_MAX, INT_MAX - 49, INT_MIN, INT_MIN + 49}) {
        EXPECT_EQ(CompareBlocks(m.get(), cap.get(), extreme, 100, 70, 55), 0) << extreme;
        EXPECT_EQ(CompareBlocks(m.get(), cap.get(), 100, extreme, 70, 55), 0) << extreme;
        EXPECT_EQ(CompareBlocks(m.get(), cap.get(), 100, 100, extreme, 55), 0) << extreme;
        EXPECT_EQ(CompareBlocks(m.get(), cap.get(), 100, 100, 70, extreme), 0) << extreme;
    }
}

TEST(CommonZone, CaptureCutFromTheMapIsFoundAtItsOffset)
{
    std::mt19937 random(21);
    const Picture map = TexturedPicture(420, 330, random);
    Search s;
    Full(s, map, map.Cut(70, 30, 250, 250));
    ASSERT_EQ(s.result, 1);
    EXPECT_EQ(s.offset[0], 70);
    EXPECT_EQ(s.offset[1], 30);
    // Confirmed by the second block: one row of progress, two polls.
    EXPECT_EQ(s.progress.posts, (Posts{{1, 0}}));
    EXPECT_EQ(s.cancel.polls, 2);
    EXPECT_EQ(s.quit.polls, 2);
}

TEST(CommonZone, CapturesReachingPastTheMap)
{
    std::mt19937 random(22);
    const Picture world = TexturedPicture(900, 700, random);
    const Picture map = world.Cut(300, 250, 400, 300);
    const struct
    {
        const char* what;
        int dx, dy; // in map coordinates
    } cases[] = {
        {"left part over the map's right part", 160, 40},
        {"over the top-left corner from outside", -60, -45},
        {"over the bottom edge", 60, 160},
    };
    for (const auto& c : cases) {
        Search s;
        Full(s, map, world.Cut(300 + c.dx, 250 + c.dy, 260, 240));
        ASSERT_EQ(s.result, 1) << c.what;
        EXPECT_EQ(s.offset[0], c.dx) << c.what;
        EXPECT_EQ(s.offset[1], c.dy) << c.what;
    }
}

TEST(CommonZone, CapturesThatCannotBeLocated)
{
    std::mt19937 random(23);
    Picture map = TexturedPicture(400, 400, random);
    const Picture motif = TexturedPicture(101, 101, random);
    Paste(map, motif, 10, 20);
    Paste(map, motif, 250, 260);
    const struct
    {
        const char* what;
        Picture capture;
        bool scans; // posts progress
    } cases[] = {
        {"flat colour", Picture(300, 200, {40, 90, 200}), false},
        {"only block found twice", motif, true},
        {"100 pixels high", map.Cut(20, 20, 300, 100), false},
        {"100 pixels wide", map.Cut(20, 20, 100, 300), false},
        {"not in the map", TexturedPicture(250, 150, random), true},
    };
    for (const auto& c : cases) {
        Search s;
        Full(s, map, c.capture);
        EXPECT_EQ(s.result, 0) << c.what;
        EXPECT_EQ(s.offset[0], -999) << c.what;
        EXPECT_EQ(!s.progress.posts.empty(), c.scans) << c.what;
        if (!c.scans) {
            EXPECT_EQ(s.cancel.polls, 0) << c.what;
        }
    }
}

TEST(CommonZone, TwoCandidatesEndTheSearchAtTheNextCentreMatch)
{
    // A motif found twice in a map where its centre colour is everywhere:
    // once two candidates are listed, the next pixel of that colour ends the
    // search, before the capture's second row of blocks.
    std::mt19937 random(29);
    auto noise = [&](int w, int h) {
        Picture p(w, h);
        for (Bgr& px : p.pixels) {
            px = {static_cast<unsigned char>(random()), static_cast<unsigned char>(random()),
                  static_cast<unsigned char>(random())};
        }
        return p;
    };
    const Bgr centre{17, 130, 240};
    Picture motif = noise(100, 100);
    motif.At(50, 50) = centre;
    Picture map = noise(400, 400);
    for (Bgr& px : map.pixels) {
        if (random() % 10 < 3) {
            px = centre;
        }
    }
    Paste(map, motif, 20, 20);
    Paste(map, motif, 200, 200);
    Picture capture = noise(101, 201);
    Paste(capture, motif, 0, 100);
    Search s;
    Full(s, map, capture);
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(s.progress.posts, (Posts{{1, 0}}));
    EXPECT_EQ(s.cancel.polls, 1);
    // Without the second copy, the same capture is found, after both rows.
    Picture once = map;
    Paste(once, noise(100, 100), 200, 200);
    Search found;
    Full(found, once, capture);
    EXPECT_EQ(found.result, 1);
    EXPECT_EQ(found.offset[0], 20);
    EXPECT_EQ(found.offset[1], 20 - 100);
    EXPECT_EQ(found.progress.posts, (Posts{{1, 0}, {1, 1}}));
}

TEST(CommonZone, ProgressCountsRowsOfBlocks)
{
    std::mt19937 random(24);
    const Picture map = TexturedPicture(300, 300, random);
    Search s;
    Full(s, map, TexturedPicture(150, 600, random));
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(s.progress.posts, (Posts{{4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 4}}));
    EXPECT_EQ(s.cancel.polls, 5); // one block per row
}

TEST(CommonZone, AlreadyCancelledSearchPollsOncePerRow)
{
    std::mt19937 random(25);
    const Picture map = TexturedPicture(400, 500, random);
    const Picture capture = map.Cut(10, 10, 350, 450); // would be found
    for (bool quit : {true, false}) {
        Search s(quit ? -1 : 0);
        CountingEvent signalledQuit(0);
        const RasterPtr m = ToRaster(map);
        const RasterPtr c = ToRaster(capture);
        const PollableEvent* events[] = {quit ? &signalledQuit : &s.quit, &s.cancel};
        EXPECT_EQ(FindCommonZone(m.get(), c.get(), s.offset, &s.progress, events, 2), 0);
        EXPECT_EQ(s.progress.posts, (Posts{{3, 0}, {3, 1}, {3, 2}, {3, 3}}));
        EXPECT_EQ((quit ? signalledQuit : s.quit).polls, 4);
        EXPECT_EQ(s.cancel.polls, quit ? 0 : 4);
    }
    // Cancelled after the first block found its candidate: nothing is kept.
    Search late(1);
    Full(late, map, capture);
    EXPECT_EQ(late.result, 0);
    EXPECT_EQ(late.cancel.polls, 2 + 3);
}

// A capture of two blocks side by side on grey: the right one has strong
// spikes and is not in the map, the left one has n weak spikes and is. The
// left block is eligible only when its score reaches the right one's / 128.
struct TwoBlockCase
{
    Picture capture;
    Picture map;
    int weakScore;
    int strongScore;
};

TwoBlockCase WeakAndStrongBlocks(int weakSpikes)
{
    const Bgr grey{90, 90, 90};
    TwoBlockCase c;
    c.capture = Picture(204, 101, grey);
    // The right block spans columns 103..202; its first columns stay grey
    // so that the left block's edges do not see it.
    for (int i = 0; i < 300; ++i) {
        c.capture.At(106 + (i % 20) * 4, 4 + (i / 20) * 6).g = 250;
    }
    for (int i = 0; i < weakSpikes; ++i) {
        c.capture.At(6 + (i % 22) * 4, 5 + (i / 22) * 4).g = 125;
    }
    const std::vector<int> edges = ReferenceEdgeMap(c.capture);
    auto score = [&](int cx) {
        int sum = 0;
        for (int y = 0; y < 100; ++y) {
            for (int x = cx - 50; x < cx + 50; ++x) {
                sum += edges[std::size_t(y) * 204 + x];
            }
        }
        return sum;
    };
    c.weakScore = score(53);
    c.strongScore = score(153);
    std::mt19937 random(26);
    c.map = TexturedPicture(300, 260, random);
    Paste(c.map, c.capture.Cut(3, 0, 100, 100), 120, 90);
    return c;
}

TEST(CommonZone, WeakBlocksAreNotSearched)
{
    // Find spike counts just below and just above strongScore / 128.
    int below = -1;
    int above = -1;
    for (int n = 1; n < 22 * 24; ++n) {
        const TwoBlockCase c = WeakAndStrongBlocks(n);
        if (c.weakScore < c.strongScore / 128) {
            below = n;
        } else if (c.weakScore < c.strongScore / 100) {
            above = n;
            break;
        }
    }
    ASSERT_GT(below, 0);
    ASSERT_GT(above, 0);
    for (const auto& [n, found] : {std::pair{below, false}, std::pair{above, true}}) {
        const TwoBlockCase c = WeakAndStrongBlocks(n);
        SCOPED_TRACE(testing::Message()
                     << n << " spikes, score " << c.weakScore << " of " << c.strongScore);
        Search s;
        Full(s, c.map, c.capture);
        EXPECT_EQ(s.result, found ? 1 : 0);
        if (found) {
            EXPECT_EQ(s.offset[0], 120 - 3);
            EXPECT_EQ(s.offset[1], 90);
        }
    }

    // Faint edges only (Smax < 256): every block with an edge is searched.
    Picture faint(101, 101, {90, 90, 90});
    faint.At(50, 50).g = 112;
    const std::vector<int> edges = ReferenceEdgeMap(faint);
    int smax = 0;
    for (int value : edges) {
        smax += value;
    }
    ASSERT_GT(smax, 0);
    ASSERT_LT(smax, 256);
    std::mt19937 random(27);
    Picture map = TexturedPicture(260, 240, random);
    Paste(map, faint.Cut(0, 0, 100, 100), 100, 70);
    Search s;
    Full(s, map, faint);
    ASSERT_EQ(s.result, 1);
    EXPECT_EQ(s.offset[0], 100);
    EXPECT_EQ(s.offset[1], 70);
}

TEST(CommonZone, NearSearch)
{
    std::mt19937 random(28);
    const Picture world = TexturedPicture(1200, 900, random);
    const Picture map = world.Cut(0, 0, 1000, 700);
    const int lastX = 300;
    const int lastY = 200;
    const struct
    {
        const char* what;
        int trueX, trueY; // where the new capture really lies
        int moveX, moveY; // the hint
        int wc, hc;
        int result, x, y;
        bool searches; // runs the strip search (posts progress)
    } cases[] = {
        {"no move: previous position, pixels unseen", 0, 0, 0, 0, 400, 300, 1, 300, 200, false},
        {"exact move of +200", 500, 200, 200, 0, 400, 300, 1, 500, 200, false},
        {"+200 and 12 down: found in the strip", 500, 212, 200, 12, 400, 300, 1, 500, 212, true},
        {"exact move of -150", 150, 200, -150, 0, 400, 300, 1, 150, 200, false},
        {"exact move down", 300, 350, 0, 150, 400, 300, 1, 300, 350, false},
        {"exact move up", 300, 100, 0, -100, 400, 300, 1, 300, 100, false},
        {"hint off by 7: found in the strip", 507, 200, 200, 0, 500, 300, 1, 507, 200, true},
        {"hint off vertically", 300, 330, 0, 150, 400, 400, 1, 300, 330, true},
        {"strip past the right edge: unchecked", 0, 0, 250, 40, 720, 300, 1, 550, 240, false},
        {"strip past the bottom edge: unchecked", 0, 0, 0, 90, 300, 520, 1, 300, 290, false},
        {"move of a whole capture width", 700, 200, 400, 0, 400, 300, 0, 0, 0, false},
        {"move of a whole capture height", 300, 500, 0, -300, 400, 300, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Picture capture = c.trueX == 0 && c.trueY == 0
                                    ? TexturedPicture(c.wc, c.hc, random)
                                    : world.Cut(c.trueX, c.trueY, c.wc, c.hc);
        Search s;
        Near(s, map, capture, lastX, lastY, c.moveX, c.moveY);
        ASSERT_EQ(s.result, c.result);
        if (c.result) {
            EXPECT_EQ(s.offset[0], c.x);
            EXPECT_EQ(s.offset[1], c.y);
        } else {
            EXPECT_EQ(s.offset[0], -999);
        }
        EXPECT_EQ(!s.progress.posts.empty(), c.searches);
    }
    // A bottom-up map and capture come back top-down.
    const RasterPtr m = ToBottomUpRaster(map);
    const RasterPtr c = ToBottomUpRaster(world.Cut(500, 200, 400, 300));
    int offset[2] = {};
    RecordingProgress progress;
    EXPECT_EQ(
        FindCommonZoneNear(m.get(), c.get(), lastX, lastY, 200, 0, offset, &progress, nullptr, 0),
        1);
    EXPECT_EQ(offset[0], 500);
    EXPECT_LT(RasterHeightField(m.get()), 0);
    EXPECT_LT(RasterHeightField(c.get()), 0);
    EXPECT_EQ(FromRaster(m.get()), map);
}

} // namespace
