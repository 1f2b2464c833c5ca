// What becomes of each capture, through the document's queues on the
// web-like generated map: placed (where, by which search, how many pixels
// verified) or refused and why, the reason handed to the view with the
// refusal, and the log kept in the map's coordinates as the map grows.

#include <memory>

#include <gtest/gtest.h>

#include "DocTestSupport.h"
#include "document/DocMessages.h"

namespace {

constexpr int kW = 600;
constexpr int kH = 450;
constexpr unsigned char kSea[3] = {223, 211, 170};

class CaptureOutcomes : public ::testing::Test
{
protected:
    DocHarness h;

    // Queues capture with its displacement and waits until the worker is
    // done with it: the map changed or the capture was refused.
    void Send(RasterPtr capture, int hintX, int hintY)
    {
        const int changed = h.view.Count(WM_MAP_CHANGED);
        const int refused = h.view.Count(WM_CAPTURE_NOT_PLACED);
        h.doc->QueueCaptureImage(std::move(capture), hintX, hintY);
        ASSERT_TRUE(WaitFor(
            [&] {
                return h.view.Count(WM_MAP_CHANGED) > changed ||
                       h.view.Count(WM_CAPTURE_NOT_PLACED) > refused;
            },
            kWorkerWaitMs));
    }
};

TEST_F(CaptureOutcomes, PlacedAndRefusedCapturesAreRecorded)
{
    const RasterPtr source = RealMapRaster(1500, 1100, 3);
    h.OpenCapture(Cut(source.get(), 300, 300, kW, kH)); // the map starts at (300, 300)

    // Next to it with the exact displacement, then to its left with none: the
    // map grows 200 pixels to the left.
    Send(Cut(source.get(), 700, 300, kW, kH), 400, 0);
    Send(Cut(source.get(), 100, 300, kW, kH), 0, 0);
    ASSERT_EQ(h.view.Count(WM_CAPTURE_NOT_PLACED), 0);
    EXPECT_TRUE(SameAsRegion(h.RasterCopy().get(), source.get(), 100, 300));

    // A capture of flat sea, and one of nothing on the map.
    RasterPtr sea = Cut(source.get(), 0, 0, kW, kH);
    FillRegion(sea.get(), 0, 0, kW, kH, kSea);
    Send(std::move(sea), 0, 0);
    const Message* flat = h.view.Last(WM_CAPTURE_NOT_PLACED);
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->lParam, static_cast<int>(PlacementRefusal::NoTexture));
    Send(NoiseRaster(kW, kH, 99), 0, 0);
    EXPECT_EQ(h.view.Last(WM_CAPTURE_NOT_PLACED)->lParam,
              static_cast<int>(PlacementRefusal::NoCommonZone));

    const std::vector<CaptureRecord> records = h.doc->Captures().Records();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].number, 1);
    EXPECT_EQ(records[0].stage, PlacementStage::ExactPrediction);
    EXPECT_EQ(records[0].left, 600); // 400, moved right with the map's growth
    EXPECT_EQ(records[0].top, 0);
    EXPECT_EQ(records[0].width, kW);
    EXPECT_EQ(records[0].height, kH);
    EXPECT_GT(records[0].verifiedPixels, 0);
    EXPECT_LE(records[0].verifiedPixels, (kW - 400) * kH);
    EXPECT_TRUE(records[1].Placed());
    EXPECT_NE(records[1].stage, PlacementStage::ExactPrediction);
    EXPECT_EQ(records[1].left, 0);
    EXPECT_EQ(records[1].top, 0);
    EXPECT_EQ(records[2].refusal, PlacementRefusal::NoTexture);
    EXPECT_EQ(records[3].refusal, PlacementRefusal::NoCommonZone);
    EXPECT_EQ(records[3].number, 4);

    // A new map starts a new log.
    h.doc->OnNewDocument();
    EXPECT_TRUE(h.doc->Captures().Records().empty());
}

TEST_F(CaptureOutcomes, FlatCommonZoneIsNotCalledNoCommonZone)
{
    // A hand capture whose only part in common with the map is 250 rows of
    // flat sea along the map's bottom.
    RasterPtr source = RealMapRaster(1000, 1100, 5);
    FillRegion(source.get(), 0, 300, 1000, 250, kSea);
    h.OpenCapture(Cut(source.get(), 100, 100, kW, kH)); // rows 100 to 550
    Send(Cut(source.get(), 150, 300, kW, kH), 0, 0);
    const Message* refused = h.view.Last(WM_CAPTURE_NOT_PLACED);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->lParam, static_cast<int>(PlacementRefusal::NoTexture));
}

TEST_F(CaptureOutcomes, DriftOverFlatSeaIsNotMerged)
{
    // An automatic step that moved 2 pixels less than announced, over sea:
    // the predicted strip matches, the capture must not be fused there.
    RasterPtr source = RealMapRaster(1400, 900, 8);
    FillRegion(source.get(), 380, 0, 400, 900, kSea);
    h.OpenCapture(Cut(source.get(), 0, 200, kW, kH));
    Send(Cut(source.get(), 398, 200, kW, kH), 400, 0);
    const std::vector<CaptureRecord> records = h.doc->Captures().Records();
    ASSERT_EQ(records.size(), 1u);
    if (records[0].Placed()) {
        EXPECT_EQ(records[0].left, 398);
        EXPECT_TRUE(SameAsRegion(h.RasterCopy().get(), source.get(), 0, 200));
    } else {
        const RasterPtr map = h.RasterCopy();
        EXPECT_EQ(RasterWidth(map.get()), kW);
        EXPECT_TRUE(SameAsRegion(map.get(), source.get(), 0, 200));
    }
}

} // namespace
