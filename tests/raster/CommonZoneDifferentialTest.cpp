// The engine's searches against the reference scan on generated cases: maps
// of several kinds, captures cut at every sort of place, both row orders,
// cancellation, with each form of the row scan. Same result, same offset, same
// progress messages and the same polls of the events, every time.

#include <algorithm>
#include <array>
#include <iostream>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "RasterTestSupport.h"
#include "ReferenceSearch.h"
#include "SearchFixtures.h"
#include "raster/CommonZone.h"
#include "raster/RowScan.h"

namespace {

enum class MapKind
{
    Textured,
    FewColours,
    RepeatedMotif,
    FlatAreas,
    UniformBlocks,
    WhiteCanvas,
    Periodic,
    Count
};

const char* MapKindName(MapKind kind)
{
    switch (kind) {
    case MapKind::Textured:
        return "textured";
    case MapKind::FewColours:
        return "few colours";
    case MapKind::RepeatedMotif:
        return "repeated motif";
    case MapKind::FlatAreas:
        return "flat areas";
    case MapKind::UniformBlocks:
        return "uniform blocks";
    case MapKind::WhiteCanvas:
        return "white canvas";
    case MapKind::Periodic:
        return "periodic";
    case MapKind::Count:
        break;
    }
    return "?";
}

int Uniform(std::mt19937& random, int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(random);
}

Picture GenerateMap(MapKind kind, int w, int h, std::mt19937& random)
{
    switch (kind) {
    case MapKind::Textured:
        return TexturedPicture(w, h, random, Uniform(random, 6, 64), 6);
    case MapKind::FewColours:
        return TexturedPicture(w, h, random, Uniform(random, 2, 3), Uniform(random, 1, 4));
    case MapKind::RepeatedMotif: {
        Picture p = TexturedPicture(w, h, random, 8, 5);
        const Picture motif =
            TexturedPicture(Uniform(random, 100, 160), Uniform(random, 100, 160), random, 8, 4);
        const int copies = Uniform(random, 2, 4);
        for (int i = 0; i < copies; ++i) {
            Paste(p, motif, Uniform(random, -20, w - 80), Uniform(random, -20, h - 80));
        }
        return p;
    }
    case MapKind::FlatAreas: {
        Picture p(w, h, {static_cast<unsigned char>(Uniform(random, 0, 255)), 180, 90});
        const int features = Uniform(random, 1, 5);
        for (int i = 0; i < features; ++i) {
            Paste(p,
                  TexturedPicture(Uniform(random, 5, 120), Uniform(random, 5, 120), random, 5, 3),
                  Uniform(random, 0, w), Uniform(random, 0, h));
        }
        return p;
    }
    case MapKind::UniformBlocks: {
        Picture p = TexturedPicture(w, h, random, 12, 6);
        const int areas = Uniform(random, 1, 4);
        for (int i = 0; i < areas; ++i) {
            Paste(p, FaintNoise(Uniform(random, 90, 260), Uniform(random, 90, 260), random),
                  Uniform(random, -50, w - 50), Uniform(random, -50, h - 50));
        }
        return p;
    }
    case MapKind::WhiteCanvas: {
        // What fusion leaves: captures laid on a white canvas, gaps between them.
        Picture p(w, h, kWhite);
        const int pieces = Uniform(random, 1, 4);
        for (int i = 0; i < pieces; ++i) {
            Paste(p, TexturedPicture(Uniform(random, 60, w), Uniform(random, 60, h), random, 10, 5),
                  Uniform(random, -40, w - 40), Uniform(random, -40, h - 40));
        }
        return p;
    }
    case MapKind::Periodic: {
        const Picture tile =
            TexturedPicture(Uniform(random, 20, 120), Uniform(random, 20, 120), random, 6, 3);
        Picture p(w, h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                p.At(x, y) = tile.At(x % tile.width, y % tile.height);
            }
        }
        return p;
    }
    case MapKind::Count:
        break;
    }
    return {};
}

// Where a capture lies against the map: inside, across each edge and corner,
// or outside.
struct Placement
{
    const char* name;
    int column; // -1 across the left edge, 0 inside, 1 across the right edge, 2 anywhere
    int row;
};
constexpr Placement kPlacements[] = {
    {"inside", 0, 0},
    {"left edge", -1, 0},
    {"right edge", 1, 0},
    {"top edge", 0, -1},
    {"bottom edge", 0, 1},
    {"top-left corner", -1, -1},
    {"top-right corner", 1, -1},
    {"bottom-left corner", -1, 1},
    {"bottom-right corner", 1, 1},
    {"anywhere", 2, 2},
};

int PlaceAxis(int mode, int mapSize, int captureSize, std::mt19937& random)
{
    switch (mode) {
    case -1:
        return -Uniform(random, 1, captureSize - 1);
    case 0:
        return mapSize >= captureSize ? Uniform(random, 0, mapSize - captureSize) : 0;
    case 1:
        return mapSize - captureSize + Uniform(random, 1, captureSize - 1);
    default:
        return Uniform(random, -captureSize - 20, mapSize + 20);
    }
}

// The capture seen at (dx, dy): the map where they overlap, other pixels
// elsewhere (the world beyond the map, or white).
Picture CutCapture(const Picture& map, int dx, int dy, int w, int h, std::mt19937& random)
{
    Picture capture = Uniform(random, 0, 3) == 0
                          ? Picture(w, h, kWhite)
                          : TexturedPicture(w, h, random, Uniform(random, 3, 30), 6);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (map.Contains(dx + x, dy + y)) {
                capture.At(x, y) = map.At(dx + x, dy + y);
            }
        }
    }
    return capture;
}

// The cancellation set-up of a case: no events, two that never fire, or the
// second firing after a number of polls (0: already signalled).
struct Cancellation
{
    int eventCount = 0;
    int signalAfter = -1;
};

Cancellation PickCancellation(std::mt19937& random)
{
    switch (Uniform(random, 0, 9)) {
    case 0:
        return {2, 0};
    case 1:
    case 2:
        return {2, Uniform(random, 1, 4)};
    case 3:
        return {2, Uniform(random, 5, 15)};
    case 4:
    case 5:
        return {0, -1};
    default:
        return {2, -1};
    }
}

struct Tally
{
    std::array<int, static_cast<std::size_t>(SearchEnd::Count)> ends{};
    int found = 0;
    int uniformAbandoned = 0;
    void Add(const SearchOutcome& o)
    {
        ++ends[static_cast<std::size_t>(o.end)];
        found += o.result;
        uniformAbandoned += o.uniformBlockAbandoned ? 1 : 0;
        if (o.stripEnd != SearchEnd::Count) {
            ++ends[static_cast<std::size_t>(o.stripEnd)];
        }
    }
    int Of(SearchEnd end) const { return ends[static_cast<std::size_t>(end)]; }
    void Print(const char* title) const
    {
        std::cout << title << ": " << found << " found";
        for (std::size_t i = 0; i < ends.size(); ++i) {
            if (ends[i] > 0) {
                std::cout << ", " << SearchEndName(static_cast<SearchEnd>(i)) << " " << ends[i];
            }
        }
        std::cout << ", uniform block abandoned in " << uniformAbandoned << "\n";
    }
};

struct EngineCall
{
    int result = 0;
    int offset[2] = {-12345, -12345};
    RecordingProgress progress;
    std::array<int, 2> polls{};
};

// How the rasters of a case are stored.
struct RowOrders
{
    bool mapBottomUp = false;
    bool captureBottomUp = false;
};

// Runs one case through both implementations and compares everything they
// report. call runs the engine on the rasters and the events.
template <typename Engine, typename Reference>
SearchOutcome CompareOnCase(const std::string& description, const Picture& map,
                            const Picture& capture, const Cancellation& cancellation,
                            const RowOrders& orders, Engine engine, Reference reference,
                            Tally& tally)
{
    SCOPED_TRACE(description);
    const bool mapBottomUp = orders.mapBottomUp;
    const bool captureBottomUp = orders.captureBottomUp;

    CountingEvent refQuit;
    CountingEvent refCancel(cancellation.signalAfter);
    const PollableEvent* refEvents[] = {&refQuit, &refCancel};
    const SearchOutcome expected = reference(
        map, capture, cancellation.eventCount ? refEvents : nullptr, cancellation.eventCount);
    tally.Add(expected);

    const RasterPtr mapRaster = mapBottomUp ? ToBottomUpRaster(map) : ToRaster(map);
    const RasterPtr captureRaster = captureBottomUp ? ToBottomUpRaster(capture) : ToRaster(capture);
    CountingEvent quit;
    CountingEvent cancel(cancellation.signalAfter);
    const PollableEvent* events[] = {&quit, &cancel};
    EngineCall call;
    call.result = engine(mapRaster.get(), captureRaster.get(), call.offset, &call.progress,
                         cancellation.eventCount ? events : nullptr, cancellation.eventCount);

    std::ostringstream context;
    context << "ended: " << SearchEndName(expected.end) << ", map " << map.width << "x"
            << map.height << (mapBottomUp ? " bottom-up" : "") << ", capture " << capture.width
            << "x" << capture.height << (captureBottomUp ? " bottom-up" : "") << ", events "
            << cancellation.eventCount << " signalled after " << cancellation.signalAfter;
    SCOPED_TRACE(context.str());
    EXPECT_EQ(call.result, expected.result);
    if (call.result != expected.result) {
        return expected;
    }
    if (expected.result) {
        EXPECT_EQ(call.offset[0], expected.dx);
        EXPECT_EQ(call.offset[1], expected.dy);
    } else {
        EXPECT_EQ(call.offset[0], -12345) << "offset written on failure";
    }
    EXPECT_EQ(call.progress.posts, expected.progress);
    EXPECT_EQ(quit.polls, refQuit.polls);
    EXPECT_EQ(cancel.polls, refCancel.polls);
    // The inputs come back top-down, with their pictures.
    EXPECT_LT(RasterHeightField(mapRaster.get()), 0);
    EXPECT_LT(RasterHeightField(captureRaster.get()), 0);
    EXPECT_EQ(FromRaster(mapRaster.get()), map);
    EXPECT_EQ(FromRaster(captureRaster.get()), capture);
    return expected;
}

// A case with its cancellation and row orders drawn at random.
template <typename Engine, typename Reference>
SearchOutcome CompareOnCase(const std::string& description, const Picture& map,
                            const Picture& capture, std::mt19937& random, Engine engine,
                            Reference reference, Tally& tally)
{
    const Cancellation cancellation = PickCancellation(random);
    const RowOrders orders{Uniform(random, 0, 3) == 0, Uniform(random, 0, 3) == 0};
    return CompareOnCase(description, map, capture, cancellation, orders, engine, reference, tally);
}

struct GeneratedCase
{
    MapKind kind;
    Picture map;
    Picture capture;
    int dx;
    int dy;
    std::string description;
};

GeneratedCase Generate(int index, std::mt19937& random)
{
    GeneratedCase c;
    c.kind = static_cast<MapKind>(index % static_cast<int>(MapKind::Count));
    const int mapWidth = Uniform(random, 120, 400);
    const int mapHeight = Uniform(random, 120, 360);
    c.map = GenerateMap(c.kind, mapWidth, mapHeight, random);
    int wc = Uniform(random, 0, 15) == 0 ? Uniform(random, 60, 101) : Uniform(random, 101, 250);
    int hc = Uniform(random, 0, 15) == 0 ? Uniform(random, 60, 101) : Uniform(random, 101, 230);
    if (c.kind == MapKind::Periodic) {
        // Several rows and columns of blocks, so that stopping at the third
        // match shows in the progress and the polls.
        wc = Uniform(random, 201, 260);
        hc = Uniform(random, 201, 240);
    }
    const Placement* placement = &kPlacements[index / 7 % std::size(kPlacements)];
    if (c.kind == MapKind::RepeatedMotif && index % 2 == 0) {
        // The first block scanned lies on a motif copied twice: two candidates.
        c.map = TexturedPicture(mapWidth, mapHeight, random, 64, 2);
        const Picture motif = TexturedPicture(100, 100, random, 64, 2);
        Paste(c.map, motif, 0, 0);
        Paste(c.map, motif, mapWidth - 101, mapHeight - 101);
        wc = Uniform(random, 101, 260);
        hc = Uniform(random, 101, 240);
        c.dx = -(wc - 101);
        c.dy = -(hc - 101);
        static constexpr Placement kMotif = {"on a motif", 0, 0};
        placement = &kMotif;
    } else {
        c.dx = PlaceAxis(placement->column, mapWidth, wc, random);
        c.dy = PlaceAxis(placement->row, mapHeight, hc, random);
    }
    c.capture = CutCapture(c.map, c.dx, c.dy, wc, hc, random);
    std::ostringstream d;
    d << "case " << index << ": " << MapKindName(c.kind) << " map, capture " << placement->name
      << " at (" << c.dx << ", " << c.dy << ")";
    c.description = d.str();
    return c;
}

constexpr int kFullCases = 560;
constexpr int kNearCases = 350;

// Every case runs once with each form of the row scan this processor has.
class CommonZoneDifferential : public testing::TestWithParam<RowScanForm>
{
protected:
    void SetUp() override
    {
        if (!RowScanFormAvailable(GetParam())) {
            GTEST_SKIP() << "this processor does not run the form";
        }
        UseRowScanForm(GetParam());
    }
    void TearDown() override { UseRowScanForm(BestRowScanForm()); }
};

INSTANTIATE_TEST_SUITE_P(RowScans, CommonZoneDifferential,
                         testing::Values(RowScanForm::kPortable, RowScanForm::kAvx2),
                         [](const testing::TestParamInfo<RowScanForm>& info) {
                             return info.param == RowScanForm::kAvx2 ? "Avx2" : "Portable";
                         });

TEST_P(CommonZoneDifferential, FullSearchMatchesTheReference)
{
    const std::uint32_t seed = TestSeed();
    std::cout << "seed " << seed << " (set TESSALY_TEST_SEED to replay)\n";
    RecordProperty("seed", std::to_string(seed));
    Tally tally;
    int locatedAtTruth = 0;
    for (int index = 0; index < kFullCases; ++index) {
        std::mt19937 random(seed + 7919u * index);
        const GeneratedCase c = Generate(index, random);
        const SearchOutcome outcome = CompareOnCase(
            c.description, c.map, c.capture, random,
            [](unsigned char* m, unsigned char* cap, int* off, ProgressSink* p,
               const PollableEvent* const* e,
               int n) { return FindCommonZone(m, cap, off, p, e, n); },
            [](const Picture& m, const Picture& cap, const PollableEvent* const* e, int n) {
                return ReferenceFindCommonZone(m, cap, e, n);
            },
            tally);
        if (HasFailure()) {
            return;
        }
        locatedAtTruth += outcome.result && outcome.dx == c.dx && outcome.dy == c.dy ? 1 : 0;
    }
    tally.Print("full search");
    std::cout << "located at the offset it was cut from: " << locatedAtTruth << "\n";
    EXPECT_GT(locatedAtTruth, kFullCases / 20);
    // The generated cases reach every way the scan can end.
    for (SearchEnd end :
         {SearchEnd::NoBlocks, SearchEnd::NoEdges, SearchEnd::Confirmed, SearchEnd::SingleAtEnd,
          SearchEnd::AmbiguousStop, SearchEnd::AmbiguousAtEnd, SearchEnd::NoCandidate,
          SearchEnd::Cancelled}) {
        EXPECT_GT(tally.Of(end), 0) << SearchEndName(end);
    }
    EXPECT_GT(tally.uniformAbandoned, 0);
}

// The purpose-built cases, each uncancelled, with events that never fire, and
// cancelled after 0, 1 and 3 polls, in both row orders.
TEST_P(CommonZoneDifferential, PurposeBuiltCasesMatchTheReference)
{
    const std::uint32_t seed = TestSeed();
    std::cout << "seed " << seed << " (set TESSALY_TEST_SEED to replay)\n";
    constexpr Cancellation kCancellations[] = {{0, -1}, {2, -1}, {2, 0}, {2, 1}, {2, 3}};
    Tally tally;
    for (const SearchCase& c : PurposeBuiltSearchCases(seed)) {
        for (const Cancellation& cancellation : kCancellations) {
            for (const bool bottomUp : {false, true}) {
                const SearchOutcome outcome = CompareOnCase(
                    c.name, c.map, c.capture, cancellation, {bottomUp, bottomUp},
                    [](unsigned char* m, unsigned char* cap, int* off, ProgressSink* p,
                       const PollableEvent* const* e,
                       int n) { return FindCommonZone(m, cap, off, p, e, n); },
                    [](const Picture& m, const Picture& cap, const PollableEvent* const* e, int n) {
                        return ReferenceFindCommonZone(m, cap, e, n);
                    },
                    tally);
                if (HasFailure()) {
                    return;
                }
                if (cancellation.signalAfter < 0 && c.end != SearchEnd::Count) {
                    EXPECT_EQ(SearchEndName(outcome.end), std::string(SearchEndName(c.end)))
                        << c.name;
                }
                if (cancellation.signalAfter == 0) {
                    EXPECT_EQ(outcome.end, SearchEnd::Cancelled) << c.name;
                }
            }
        }
    }
    tally.Print("purpose-built cases");
    for (SearchEnd end : {SearchEnd::Confirmed, SearchEnd::AmbiguousStop, SearchEnd::AmbiguousAtEnd,
                          SearchEnd::NoCandidate, SearchEnd::Cancelled}) {
        EXPECT_GT(tally.Of(end), 0) << SearchEndName(end);
    }
    EXPECT_GT(tally.uniformAbandoned, 0);
}

TEST_P(CommonZoneDifferential, NearSearchMatchesTheReference)
{
    const std::uint32_t seed = TestSeed() + 1;
    std::cout << "seed " << seed - 1 << " (set TESSALY_TEST_SEED to replay)\n";
    Tally tally;
    for (int index = 0; index < kNearCases; ++index) {
        std::mt19937 random(seed + 104729u * index);
        const MapKind kind = static_cast<MapKind>(index % static_cast<int>(MapKind::Count));
        const int mapWidth = Uniform(random, 300, 480);
        const int mapHeight = Uniform(random, 280, 440);
        const Picture map = GenerateMap(kind, mapWidth, mapHeight, random);
        const int wc = Uniform(random, 101, 300);
        const int hc = Uniform(random, 101, 280);
        // The previous capture, mostly inside the map, and the true move.
        const int lastX = Uniform(random, 0, std::max(0, mapWidth - wc + 40));
        const int lastY = Uniform(random, 0, std::max(0, mapHeight - hc + 40));
        const bool horizontal = Uniform(random, 0, 1) == 0;
        const bool small = Uniform(random, 0, 1) == 0;
        const int spanX = small ? wc / 3 : wc - 1;
        const int spanY = small ? hc / 3 : hc - 1;
        int moveX = horizontal ? Uniform(random, -spanX, spanX) : 0;
        int moveY = horizontal ? Uniform(random, -30, 30) : Uniform(random, -spanY, spanY);
        const Picture capture = CutCapture(map, lastX + moveX, lastY + moveY, wc, hc, random);
        // The hint the caller passes: exact, off by a little, on the other
        // axis, none, or a displacement beyond the capture.
        std::string hintName;
        switch (Uniform(random, 0, 7)) {
        case 0:
        case 1:
        case 2:
            hintName = "exact";
            break;
        case 3:
            hintName = "off by a little";
            (horizontal ? moveX : moveY) +=
                Uniform(random, 0, 1) ? Uniform(random, 1, 9) : -Uniform(random, 1, 9);
            break;
        case 4:
            hintName = "vertical only";
            moveX = 0;
            break;
        case 5:
            hintName = "none";
            moveX = 0;
            moveY = 0;
            break;
        case 6:
            hintName = "beyond the capture";
            if (horizontal) {
                moveX = Uniform(random, 0, 1) ? wc + Uniform(random, 0, 30) : -wc;
            } else {
                moveX = 0;
                moveY = Uniform(random, 0, 1) ? hc : -hc - Uniform(random, 0, 30);
            }
            break;
        default:
            hintName = "wrong sign";
            moveX = -moveX;
            moveY = -moveY;
            break;
        }
        std::ostringstream d;
        d << "near case " << index << ": " << MapKindName(kind) << " map, last (" << lastX << ", "
          << lastY << "), hint " << hintName << " (" << moveX << ", " << moveY << ")";
        CompareOnCase(
            d.str(), map, capture, random,
            [&](unsigned char* m, unsigned char* cap, int* off, ProgressSink* p,
                const PollableEvent* const* e, int n) {
                return FindCommonZoneNear(m, cap, lastX, lastY, moveX, moveY, off, p, e, n);
            },
            [&](const Picture& m, const Picture& cap, const PollableEvent* const* e, int n) {
                return ReferenceFindCommonZoneNear(m, cap, lastX, lastY, moveX, moveY, e, n);
            },
            tally);
        if (HasFailure()) {
            return;
        }
    }
    tally.Print("near search");
    for (SearchEnd end : {SearchEnd::NearZeroMove, SearchEnd::NearRefused, SearchEnd::NearUnchecked,
                          SearchEnd::NearExact, SearchEnd::Confirmed, SearchEnd::NoCandidate}) {
        EXPECT_GT(tally.Of(end), 0) << SearchEndName(end);
    }
}

} // namespace
