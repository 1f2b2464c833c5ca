// Undo and redo of every kind of step through the document: captures merged
// inside the map and growing it on each side, crops at its edges and inside,
// erased zones, resolution and scale. Each scenario records the map's full
// state after every step, then undoes every step and redoes them all,
// comparing the state byte for byte at each point; the modified flag and the
// near search's last position follow.

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include <QBuffer>
#include <gtest/gtest.h>

#include "DocTestSupport.h"
#include "document/DocMessages.h"
#include "document/MapFiles.h"
#include "document/UndoHistory.h"
#include "document/UndoStep.h"
#include "raster/Fusion.h"

namespace {

constexpr int kTileW = 400;
constexpr int kTileH = 300;
constexpr int kStep = 200;

// Everything a step may change, the map file's bytes first.
struct MapState
{
    QByteArray file;
    double dpi = 0;
    ScaleRatio scale;
    ScaleRatio printScale;
    QPoint lastPos;

    friend bool operator==(const MapState&, const MapState&) = default;
};

MapState StateOf(const DocHarness& h)
{
    MapState state;
    const RasterPtr raster = h.RasterCopy();
    QBuffer buffer(&state.file);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(WriteRasterBmp(raster.get(), &buffer));
    state.dpi = h.doc->GetResolution();
    state.scale = h.doc->GetScale();
    state.printScale = h.doc->GetPrintScale();
    state.lastPos = h.doc->GetLastPos();
    return state;
}

std::string Describe(const MapState& s)
{
    return std::to_string(s.file.size()) + " bytes, " + std::to_string(s.dpi) +
           " dpi, 1:" + std::to_string(s.scale.denominator) + ", last (" +
           std::to_string(s.lastPos.x()) + "," + std::to_string(s.lastPos.y()) + ")";
}

class Undo : public testing::Test
{
public:
    DocHarness h;
    RasterPtr source = NoiseRaster(3 * kTileW, 3 * kTileH, 21);

    // Waits until the worker has finished with the map (the edit job after
    // a pixel step, a capture batch), as the view's commands do.
    void WaitIdle(int changedBefore, bool pixels)
    {
        if (pixels) {
            ASSERT_NE(h.WaitView(WM_MAP_CHANGED, changedBefore), nullptr);
        }
        ASSERT_TRUE(WaitFor([&] { return !h.doc->IsWorkerBusy(); }));
        h.doc->SyncModifiedFlag();
    }

    void Capture(int x, int y)
    {
        const int changed = h.view.Count(WM_MAP_CHANGED);
        h.doc->QueueCaptureImage(Cut(source.get(), x, y, kTileW, kTileH), 0, 0);
        WaitIdle(changed, true);
    }
    void Crop(const DocRect& rect)
    {
        const int changed = h.view.Count(WM_MAP_CHANGED);
        h.doc->CropMap(rect);
        WaitIdle(changed, true);
    }
    void Erase(const DocRect& rect)
    {
        const int changed = h.view.Count(WM_MAP_CHANGED);
        h.doc->EraseZone(rect);
        WaitIdle(changed, true);
    }
    void Step(bool undo, bool pixels)
    {
        ASSERT_TRUE(undo ? h.doc->CanUndo() : h.doc->CanRedo());
        const int changed = h.view.Count(WM_MAP_CHANGED);
        undo ? h.doc->OnEditUndo() : h.doc->OnEditRedo();
        WaitIdle(changed, pixels);
    }
};

struct Action
{
    const char* name;
    bool pixels;
    std::function<void(Undo&)> run;
};

struct Scenario
{
    const char* name;
    QPoint first; // where the first capture is cut from the source
    std::vector<Action> actions;
};

Action CaptureAt(int x, int y)
{
    return {"capture", true, [x, y](Undo& t) { t.Capture(x, y); }};
}
Action CropTo(DocRect rect)
{
    return {"crop", true, [rect](Undo& t) { t.Crop(rect); }};
}
Action EraseRect(DocRect rect)
{
    return {"erase", true, [rect](Undo& t) { t.Erase(rect); }};
}
Action Resolution(double dpi)
{
    return {"resolution", false, [dpi](Undo& t) { t.h.doc->SetResolution(dpi); }};
}
Action Scale(int denominator)
{
    return {"scale", false, [denominator](Undo& t) { t.h.doc->SetScale(1, denominator); }};
}

const Scenario kScenarios[] = {
    {"growing right, down, then inside",
     {0, 0},
     {CaptureAt(kStep, 0), CaptureAt(kStep, 100), CaptureAt(100, 50), CaptureAt(2 * kStep, 0)}},
    {"growing left and up",
     {kTileW, kTileH},
     {CaptureAt(kTileW - kStep, kTileH), CaptureAt(kTileW - kStep, kTileH - 100),
      CaptureAt(kTileW + kStep, kTileH - 100)}},
    {"crops at each edge and inside",
     {0, 0},
     {CaptureAt(kStep, 100), CropTo({0, 0, 500, 350}), CropTo({30, 0, 500, 350}),
      CropTo({0, 20, 470, 330}), CropTo({10, 10, 300, 200})}},
    {"erases inside and along the edges",
     {0, 0},
     {CaptureAt(kStep, 0), EraseRect({10, 10, 50, 40}), EraseRect({0, 0, 600, 20}),
      EraseRect({550, 100, 600, 300})}},
    {"calibration between captures and crops",
     {0, 0},
     {Resolution(150), CaptureAt(kStep, 0), Scale(50000), CropTo({5, 5, 595, 295}), Resolution(300),
      Scale(10000), CaptureAt(kStep, 5)}},
};

TEST_F(Undo, UndoingEveryStepThenRedoingThemGivesBackEachStateByteForByte)
{
    for (const Scenario& scenario : kScenarios) {
        SCOPED_TRACE(scenario.name);
        h.doc->OnNewDocument();
        h.OpenCapture(Cut(source.get(), scenario.first.x(), scenario.first.y(), kTileW, kTileH));
        ASSERT_TRUE(WaitFor([&] { return !h.doc->IsWorkerBusy(); }));
        // The map as it starts is taken as saved.
        h.doc->SetModifiedFlag(false);
        ASSERT_FALSE(h.doc->CanUndo());

        std::vector<MapState> states{StateOf(h)};
        for (const Action& action : scenario.actions) {
            action.run(*this);
            states.push_back(StateOf(h));
            ASSERT_NE(states.back(), states[states.size() - 2])
                << action.name << " changed nothing";
        }
        EXPECT_TRUE(h.doc->IsModified());
        const std::size_t n = scenario.actions.size();
        for (std::size_t k = n; k-- > 0;) {
            SCOPED_TRACE(std::string("undo of ") + scenario.actions[k].name);
            Step(true, scenario.actions[k].pixels);
            const MapState now = StateOf(h);
            ASSERT_EQ(now, states[k]) << Describe(now) << " instead of " << Describe(states[k]);
        }
        EXPECT_FALSE(h.doc->CanUndo());
        // Back at the map taken as saved: not modified.
        EXPECT_FALSE(h.doc->IsModified());
        for (std::size_t k = 0; k < n; ++k) {
            SCOPED_TRACE(std::string("redo of ") + scenario.actions[k].name);
            Step(false, scenario.actions[k].pixels);
            const MapState now = StateOf(h);
            ASSERT_EQ(now, states[k + 1])
                << Describe(now) << " instead of " << Describe(states[k + 1]);
        }
        EXPECT_FALSE(h.doc->CanRedo());
        EXPECT_TRUE(h.doc->IsModified());
    }
}

TEST_F(Undo, SavingMarksThatStateAndANewStepForgetsTheStepsUndone)
{
    h.OpenCapture(Cut(source.get(), 0, 0, kTileW, kTileH));
    Capture(kStep, 0);
    Capture(2 * kStep, 0);
    h.prompts.savePath = SandboxPath(QStringLiteral("saved.bmp"));
    ASSERT_TRUE(h.doc->DoSave(h.prompts.savePath));
    EXPECT_FALSE(h.doc->IsModified());

    Step(true, true);
    EXPECT_TRUE(h.doc->IsModified());
    EXPECT_EQ(h.doc->GetLastPos(), QPoint(kStep, 0)) << "the near search starts where it was";
    Step(false, true);
    EXPECT_FALSE(h.doc->IsModified()) << "redone back to the saved map";

    Step(true, true);
    Step(true, true);
    EXPECT_TRUE(h.doc->CanRedo());
    Capture(0, 100);
    EXPECT_FALSE(h.doc->CanRedo()) << "a new step replaces the steps undone";
    EXPECT_TRUE(h.doc->IsModified());
    Step(true, true);
    EXPECT_TRUE(h.doc->IsModified()) << "the saved map can no longer be reached";
}

TEST(UndoHistoryBudget, PixelsPastTheMemoryBudgetGoToFilesAndTheOldestStepsAreDropped)
{
    UndoHistory history;
    // A 64 MiB raster: 16 MiB in memory, 256 MiB in files.
    const std::size_t raster = 64 << 20;
    const std::size_t stepBytes = 6 << 20;
    for (int i = 0; i < 60; ++i) {
        UndoStep step;
        step.stash.assign(stepBytes, static_cast<unsigned char>(i));
        history.Push(std::move(step), true, raster);
        EXPECT_LE(history.MemoryBytes(), UndoHistory::kMinMemoryBytes);
        EXPECT_LE(history.FileBytes(), UndoHistory::kMinFileBytes);
    }
    EXPECT_GT(history.FileBytes(), 0u);
    EXPECT_LT(history.StepCount(), 60u) << "the oldest steps are dropped";
    // Every step kept comes back with its own bytes, the newest first.
    const std::size_t kept = history.StepCount();
    for (std::size_t k = 0; k < kept; ++k) {
        UndoStep* step = history.NextUndo();
        ASSERT_NE(step, nullptr);
        ASSERT_EQ(step->stash.size(), stepBytes);
        EXPECT_EQ(step->stash.front(), static_cast<unsigned char>(59 - k));
        EXPECT_EQ(step->stash.back(), static_cast<unsigned char>(59 - k));
        history.StepUndone();
    }
    EXPECT_FALSE(history.CanUndo());
}

// The plain fusion of a patch that grows the map: a fresh white canvas, the
// map's rows copied to their place in it, then the patch's, the map's header
// with the canvas's geometry. Both rasters top-down.
std::vector<unsigned char> CopyingFusion(const unsigned char* map, const unsigned char* patch,
                                         int dx, int dy)
{
    const int mapLeft = std::max(0, -dx);
    const int mapTop = std::max(0, -dy);
    const int patchLeft = std::max(0, dx);
    const int patchTop = std::max(0, dy);
    const int width = std::max(mapLeft + RasterWidth(map), patchLeft + RasterWidth(patch));
    const int rows = std::max(mapTop + RasterRows(map), patchTop + RasterRows(patch));
    const std::size_t stride = RasterStride(width);
    std::vector<unsigned char> canvas(54 + stride * rows, 255);
    std::memcpy(canvas.data(), map, 54);
    RasterSetInt(canvas.data(), RasterField::kWidth, width);
    RasterSetInt(canvas.data(), RasterField::kHeight, -rows);
    RasterSetInt(canvas.data(), RasterField::kImageSize, static_cast<std::int32_t>(stride * rows));
    RasterSetInt(canvas.data(), RasterField::kFileSize,
                 static_cast<std::int32_t>(54 + stride * rows));
    const auto paste = [&](const unsigned char* from, int left, int top) {
        for (int r = 0; r < RasterRows(from); ++r) {
            std::memcpy(canvas.data() + 54 + (top + r) * stride + 3 * left,
                        RasterStoredRow(from, r), 3 * static_cast<std::size_t>(RasterWidth(from)));
        }
    };
    paste(map, mapLeft, mapTop);
    paste(patch, patchLeft, patchTop);
    return canvas;
}

std::vector<unsigned char> BytesOf(const unsigned char* raster)
{
    return {raster, raster + RasterFileSize(raster)};
}

// A merge that grows the map, done in the map's own block, on a small map
// (heap memory) and on one of map size (a mapping of its own), whose padding
// bytes are not white: byte for byte the plain copying fusion, and undone and
// redone through its step, the map before it and the fusion again. Growths
// on each side and at each corner, by one pixel and by odd amounts, with a
// gap, and a patch wider than the map.
TEST(UndoOfGrowth, GrowthInPlaceIsTheCopyingFusionAndUndoesToTheMapBefore)
{
    for (const auto& [width, rows] : {std::pair{37, 23}, std::pair{2411, 2400}}) {
        const RasterPtr original = NoiseRaster(width, rows, 5);
        // Non-white padding: 2411 x 3 and 37 x 3 leave 3 and 1 bytes.
        for (int r = 0; r < rows; ++r) {
            unsigned char* row = RasterStoredRow(original.get(), r);
            std::fill(row + 3 * width, row + RasterStride(width), 0x5A);
        }
        const RasterPtr small = NoiseRaster(9, 6, 6);
        const RasterPtr wide = NoiseRaster(width + 5, 4, 7);
        const struct
        {
            const char* what;
            const unsigned char* patch;
            int dx, dy;
        } cases[] = {
            {"right by 1", small.get(), width - 9 + 1, 3},
            {"left by 1", small.get(), -1, 2},
            {"top by 1", small.get(), 4, -1},
            {"bottom by 1", small.get(), 5, rows - 6 + 1},
            {"right by 7", small.get(), width - 9 + 7, 0},
            {"top-left corner, 13 and 5", small.get(), -13, -5},
            {"bottom-right corner, 3 and 9", small.get(), width - 9 + 3, rows - 6 + 9},
            {"top-right corner, 2 and 3", small.get(), width - 9 + 2, -3},
            {"bottom-left corner, 5 and 1", small.get(), -5, rows - 6 + 1},
            {"right, past a gap of 4", small.get(), width + 4, 0},
            {"above, past a gap of 6", small.get(), 0, -6 - 6},
            {"wider than the map on both sides", wide.get(), -2, 1},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << width << " x " << rows << ", " << c.what);
            RasterPtr map = Cut(original.get(), 0, 0, width, rows); // the whole block
            const std::vector<unsigned char> before = BytesOf(map.get());
            const RasterPtr patch = Cut(c.patch, 0, 0, RasterWidth(c.patch), RasterRows(c.patch));
            const std::vector<unsigned char> expected =
                CopyingFusion(map.get(), patch.get(), c.dx, c.dy);
            std::optional<UndoStep> step =
                MergeStepFor(map.get(), patch.get(), c.dx, c.dy, QPoint(1, 2));
            ASSERT_TRUE(step);
            int position[2] = {0, 0};
            ASSERT_EQ(FuseImages(map, patch.get(), c.dx, c.dy, position), 1);
            EXPECT_EQ(position[0], std::max(0, c.dx));
            EXPECT_EQ(position[1], std::max(0, c.dy));
            ASSERT_EQ(BytesOf(map.get()), expected);
            ASSERT_TRUE(UndoRasterStep(*step, map));
            ASSERT_EQ(BytesOf(map.get()), before);
            ASSERT_TRUE(RedoRasterStep(*step, map));
            ASSERT_EQ(BytesOf(map.get()), expected);
        }
    }
}

} // namespace
