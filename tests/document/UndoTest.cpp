// Undo and redo of every kind of step through the document: captures merged
// inside the map and growing it on each side, crops at its edges and inside,
// erased zones, resolution and scale. Each scenario records the map's full
// state after every step, then undoes every step and redoes them all,
// comparing the state byte for byte at each point; the modified flag and the
// near search's last position follow.

#include <functional>
#include <vector>

#include <QBuffer>
#include <gtest/gtest.h>

#include "DocTestSupport.h"
#include "document/DocMessages.h"
#include "document/MapFiles.h"
#include "document/UndoHistory.h"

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

} // namespace
