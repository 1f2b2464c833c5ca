// Pure rules of the document: fraction reduction, title rule, initial
// resolution, the raster check, the manual-reset events, what the level
// files show of the map.

#include <chrono>
#include <cstddef>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "DocTestSupport.h"
#include "document/LevelFileState.h"
#include "document/ManualResetEvents.h"
#include "document/MapFiles.h"
#include "document/ScaleRatio.h"
#include "document/TessalyDoc.h"

namespace {

TEST(ReduceRatio, Table)
{
    struct Case
    {
        int n, d, rn, rd;
    };
    const Case cases[] = {
        {100, 2500000, 1, 25000},
        {25, 1000000, 1, 40000},
        {6, 9, 2, 3},
        {7, 0, 7, 0},
        {0, 5, 0, 5},
        {4, 100000, 1, 25000},
        {1, 1, 1, 1},
        {2, 100000, 1, 50000},
        {9, 27, 1, 3},
        {35, 49, 5, 7},
        {13, 17, 13, 17},
        {1, 25000, 1, 25000},
    };
    for (const Case& c : cases) {
        const ScaleRatio r = ReduceRatio(c.n, c.d);
        EXPECT_EQ(r.numerator, c.rn) << c.n << ":" << c.d;
        EXPECT_EQ(r.denominator, c.rd) << c.n << ":" << c.d;
    }
}

TEST(TitleRule, Table)
{
    const std::pair<QString, QString> cases[] = {
        {"", "Carte non enregistrée"},
        {"/home/u/cartes/alpes.bmp", "alpes.bmp"},
        {"C:\\Cartes\\alpes.bmp", "alpes.bmp"},
        {"alpes.bmp", "alpes.bmp"},
        {"/home/u/", "/home/u/"},
        {"dossier\\", "dossier\\"},
        {"a\\b/c.png", "c.png"},
        {"a/b\\c.png", "b\\c.png"},
    };
    for (const auto& [path, title] : cases) {
        EXPECT_EQ(CTessalyDoc::TitleFromPath(path), title) << path.toStdString();
    }
}

TEST(InitialDpi, Table)
{
    struct Case
    {
        double reported;
        int lastDpi;
        unsigned expected;
    };
    const Case cases[] = {
        {96.0, 96, 96},   {96.0, 150, 150},    {72.0, 150, 96},    {95.9866, 150, 96},
        {98.0, 150, 98},  {99.6, 150, 100},    {100.0, 150, 100},  {187.3, 96, 190},
        {300.0, 96, 300}, {299.9994, 96, 300}, {144.5, 96, 140},   {145.0, 96, 150},
        {154.5, 96, 150}, {154.6, 96, 160},    {1200.0, 96, 1200}, {96.0, 0, 72},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InitialDpi(c.reported, c.lastDpi), c.expected) << c.reported << " " << c.lastDpi;
    }
    EXPECT_EQ(ReportedVerticalDpi(0), 96.0);
    EXPECT_NEAR(ReportedVerticalDpi(11811), 300.0, 0.001);
}

// The quick BMP test used to adopt a file as the map raster, with the rows
// required to lie inside the bytes.
TEST(UsableRaster, HeaderCases)
{
    const RasterPtr good = NoiseRaster(7, 5, 3);
    const std::size_t size = RasterFileSize(good.get());
    std::vector<unsigned char> bytes(good.get(), good.get() + size);
    EXPECT_TRUE(IsUsableRaster(bytes.data(), bytes.size()));

    struct Case
    {
        const char* what;
        int offset;
        std::int32_t value;
        int width; // 4 = int, 2 = short
    };
    const Case cases[] = {
        {"width beyond the bytes", RasterField::kWidth, 700, 4},
        {"rows beyond the bytes", RasterField::kHeight, -500, 4},
        {"negative width", RasterField::kWidth, -7, 4},
        {"zero width", RasterField::kWidth, 0, 4},
        {"zero height", RasterField::kHeight, 0, 4},
        {"absurd width", RasterField::kWidth, 0x7fffffff, 4},
        {"lowest height", RasterField::kHeight, INT32_MIN, 4},
        {"file size beyond the bytes", RasterField::kFileSize, static_cast<std::int32_t>(size + 1),
         4},
        {"8 bits", RasterField::kBitCount, 8, 2},
        {"pixels elsewhere", RasterField::kPixelOffset, 58, 4},
        {"other header", RasterField::kInfoSize, 108, 4},
        {"compressed", RasterField::kCompression, 3, 4},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bad = bytes;
        if (c.width == 4) {
            RasterSetInt(bad.data(), c.offset, c.value);
        } else {
            bad[c.offset] = static_cast<unsigned char>(c.value);
            bad[c.offset + 1] = 0;
        }
        EXPECT_FALSE(IsUsableRaster(bad.data(), bad.size())) << c.what;
    }
    EXPECT_FALSE(IsUsableRaster(bytes.data(), size - 1)) << "truncated";
    EXPECT_FALSE(IsUsableRaster(bytes.data(), 53)) << "shorter than a header";
    bytes[0] = 'X';
    EXPECT_FALSE(IsUsableRaster(bytes.data(), bytes.size())) << "not BM";
}

enum TestEvent : std::size_t
{
    kFirst,
    kSecond,
    kThird,
    kFourth,
};
using TestEvents = ManualResetEvents<TestEvent, 4>;

bool SameRect(const std::optional<LevelRect>& a, const std::optional<LevelRect>& b)
{
    return a.has_value() == b.has_value() &&
           (!a || (a->left == b->left && a->top == b->top && a->right == b->right &&
                   a->bottom == b->bottom));
}

// Only the block the levels were built from may be updated, by the bounding
// box of every change since; anything else is built whole.
TEST(LevelFileState, UpdatesOnlyTheBlockBuiltFromByTheBoxOfItsChanges)
{
    const unsigned char blocks[2] = {};
    const unsigned char* map = &blocks[0];
    const unsigned char* other = &blocks[1];
    LevelFileState state;
    EXPECT_FALSE(state.ChangeOf(map)); // nothing built yet
    state.Changed(map, {0, 0, 5, 5});
    EXPECT_FALSE(state.ChangeOf(map));

    state.Built(map);
    EXPECT_TRUE(SameRect(state.ChangeOf(map), LevelRect{})); // nothing to redo
    EXPECT_FALSE(state.ChangeOf(other));
    EXPECT_FALSE(state.ChangeOf(nullptr));
    state.Changed(map, {10, 20, 30, 40});
    state.Changed(other, {0, 0, 100, 100}); // another block: no bearing
    state.Changed(map, {50, 5, 50, 500});   // empty
    EXPECT_TRUE(SameRect(state.ChangeOf(map), LevelRect{10, 20, 30, 40}));
    state.Changed(map, {25, 5, 60, 25});
    EXPECT_TRUE(SameRect(state.ChangeOf(map), LevelRect{10, 5, 60, 40}));

    state.Built(map);
    EXPECT_TRUE(SameRect(state.ChangeOf(map), LevelRect{}));
    state.Forget();
    EXPECT_FALSE(state.ChangeOf(map));
    state.Changed(map, {0, 0, 1, 1});
    EXPECT_FALSE(state.ChangeOf(map));
}

TEST(ManualResetEvents, FirstSignalledInListOrderAndStaysSignalled)
{
    TestEvents events;
    EXPECT_EQ(events.WaitForFirstFor({kFirst, kSecond, kThird}, std::chrono::milliseconds(1)),
              std::nullopt);
    EXPECT_FALSE(events.AnySignalled({kFirst, kSecond, kThird}));
    events[kThird].Set();
    events[kSecond].Set();
    EXPECT_EQ(events.WaitForFirst({kFirst, kSecond, kThird}), kSecond);
    EXPECT_EQ(events.WaitForFirst({kFirst, kThird, kSecond}), kThird) << "list order";
    EXPECT_EQ(events.WaitForFirstFor({kFourth, kSecond}, std::chrono::milliseconds(1)), kSecond);
    EXPECT_TRUE(events[kSecond].IsSignalled()) << "waiting resets nothing";
    events[kSecond].Reset();
    EXPECT_EQ(events.WaitForFirst({kFirst, kSecond, kThird}), kThird);
    EXPECT_FALSE(events[kFourth].IsSignalled());
    EXPECT_FALSE(events.AnySignalled({kFirst, kSecond, kFourth}));
    EXPECT_TRUE(events.AnySignalled({kFirst, kThird}));
}

TEST(ManualResetEvents, WakesAWaitingThread)
{
    TestEvents events;
    std::optional<TestEvent> woken;
    std::thread waiter([&] { woken = events.WaitForFirst({kFirst, kSecond}); });
    events[kSecond].Set();
    waiter.join();
    EXPECT_EQ(woken, kSecond);
}

TEST(ScreenFormat, OffscreenIs32Bit)
{
    const QImage format = CreateScreenFormatBitmap();
    EXPECT_EQ(format.size(), QSize(1, 1));
    EXPECT_EQ(format.depth(), 32);
}

} // namespace
