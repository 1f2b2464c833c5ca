// Finding a web map's fixed controls from two captures between which only the
// map moved: an opaque button, a translucent box whose pixels change with the
// map under it, a line of text; the map's own flat parts and a speck are not
// proposed, and the shift between the captures is measured first.

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "RasterTestSupport.h"
#include "raster/FixedOverlays.h"

namespace {

constexpr int kW = 480;
constexpr int kH = 360;

struct Overlay
{
    MaskRect rect;
    enum class Kind
    {
        Button,      // opaque: a sign on a plain face
        Translucent, // the map shows through, text on top
        Text         // letters straight on the map
    } kind;
};

struct QPointLike
{
    int x;
    int y;
};

const std::vector<Overlay> kOverlays = {
    {{8, 8, 38, 58}, Overlay::Kind::Button},
    {{8, kH - 28, 118, kH - 8}, Overlay::Kind::Translucent},
    {{kW - 170, kH - 20, kW - 6, kH - 8}, Overlay::Kind::Text},
};

Bgr Blend(Bgr map, Bgr over, int alpha)
{
    auto mix = [alpha](int m, int o) {
        return static_cast<unsigned char>((o * alpha + m * (255 - alpha)) / 255);
    };
    return {mix(map.b, over.b), mix(map.g, over.g), mix(map.r, over.r)};
}

void Draw(Picture& p, const Overlay& o)
{
    const MaskRect& r = o.rect;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            const int u = x - r.left;
            const int v = y - r.top;
            const bool letter =
                (u / 2) % 4 != 3 && (v + u / 8) % 5 < 3 && v > 1 && v + 2 < r.bottom - r.top;
            switch (o.kind) {
            case Overlay::Kind::Button:
                p.At(x, y) = (u > 10 && u < 20 && (v % 25) > 10 && (v % 25) < 14)
                                 ? Bgr{51, 51, 51}
                                 : Bgr{255, 255, 255};
                break;
            case Overlay::Kind::Translucent:
                p.At(x, y) = letter ? Bgr{51, 51, 51} : Blend(p.At(x, y), Bgr{255, 255, 255}, 191);
                break;
            case Overlay::Kind::Text:
                // Letters from the first row of the rectangle to its last.
                if ((u / 2) % 4 != 3 && (v + u / 8) % 5 < 3) {
                    p.At(x, y) = Bgr{20, 20, 20};
                }
                break;
            }
        }
    }
}

Picture Source()
{
    std::mt19937 random(TestSeed());
    Picture map = TexturedPicture(kW + 200, kH + 200, random, 12, 6);
    // A lake: the same at the same place in both captures, yet map.
    for (int y = 60; y < 260; ++y) {
        for (int x = 150; x < 420; ++x) {
            map.At(x, y) = {200, 160, 90};
        }
    }
    return map;
}

// The capture with its top-left pixel at (x, y) of the source, controls drawn.
Picture CaptureAt(const Picture& source, int x, int y, bool speck)
{
    Picture capture = source.Cut(x, y, kW, kH);
    for (const Overlay& o : kOverlays) {
        Draw(capture, o);
    }
    if (speck) {
        capture.At(300, 300) = {1, 2, 3};
        capture.At(301, 300) = {1, 2, 3};
    }
    return capture;
}

// Where each control is found, from the pairs of captures moved by shifts
// (the first capture at (100, 100) of the source, each next one moved on).
std::vector<MaskRect> FoundAfterMoves(const Picture& source, const std::vector<QPointLike>& shifts)
{
    std::vector<RasterPtr> captures;
    captures.push_back(ToRaster(CaptureAt(source, 100, 100, true)));
    int x = 100;
    int y = 100;
    std::vector<MovedPair> pairs;
    for (const QPointLike& s : shifts) {
        // The next capture shows the previous one's pixel (x, y) at (x + sx, y + sy).
        x -= s.x;
        y -= s.y;
        captures.push_back(ToRaster(CaptureAt(source, x, y, true)));
        const unsigned char* before = captures[captures.size() - 2].get();
        const unsigned char* after = captures.back().get();
        int shift[2] = {0, 0};
        EXPECT_EQ(MeasureMapShift(before, after, s.x + 7, s.y - 5, 12, shift), 1);
        EXPECT_EQ(shift[0], s.x);
        EXPECT_EQ(shift[1], s.y);
        pairs.push_back({before, after, shift[0], shift[1]});
    }
    return FindFixedOverlays(pairs);
}

TEST(FixedOverlays, ProposesEachControlAndNothingElse)
{
    const Picture source = Source();
    const std::vector<std::vector<QPointLike>> moves = {
        {{60, 0}, {0, 60}}, {{-56, 0}, {0, -56}}, {{0, 64}, {64, 0}}};
    for (const std::vector<QPointLike>& shifts : moves) {
        SCOPED_TRACE(testing::Message() << "first shift " << shifts[0].x << ", " << shifts[0].y);
        const std::vector<MaskRect> found = FoundAfterMoves(source, shifts);
        ASSERT_EQ(found.size(), kOverlays.size());
        for (const Overlay& o : kOverlays) {
            const auto covering = std::find_if(found.begin(), found.end(), [&](const MaskRect& m) {
                return m.left <= o.rect.left && m.top <= o.rect.top && m.right >= o.rect.right &&
                       m.bottom >= o.rect.bottom;
            });
            ASSERT_NE(covering, found.end()) << "overlay at " << o.rect.left << ", " << o.rect.top;
            // Rounded to the control, not to a part of the map around it.
            EXPECT_LE(o.rect.left - covering->left, 2);
            EXPECT_LE(o.rect.top - covering->top, 3);
            EXPECT_LE(covering->right - o.rect.right, 2);
            EXPECT_LE(covering->bottom - o.rect.bottom, 3);
        }
    }
}

TEST(FixedOverlays, AMapThatDidNotMoveGivesNoShift)
{
    const Picture source = Source();
    const RasterPtr before = ToRaster(CaptureAt(source, 100, 100, false));
    const RasterPtr after = ToRaster(CaptureAt(source, 100, 100, false));
    int shift[2] = {-1, -1};
    EXPECT_EQ(MeasureMapShift(before.get(), after.get(), 60, 60, 20, shift), 0);
    EXPECT_EQ(shift[0], -1);
    // A capture of another size is refused.
    const RasterPtr other = ToRaster(source.Cut(0, 0, kW - 4, kH));
    EXPECT_EQ(MeasureMapShift(before.get(), other.get(), 0, 0, 20, shift), 0);
    EXPECT_TRUE(FindFixedOverlays({{before.get(), other.get(), 60, 60}}).empty());
}

} // namespace
