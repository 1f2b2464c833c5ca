// Finding a web map's fixed controls from pairs of captures between which
// only the map moved: an opaque button, a see-through box whose pixels change
// with the map under it, a line of text, a scale line or bar in a see-through
// box longer than the shifts; each is proposed whole, over texture as over a
// plain sea, on the area's edges too, and two controls apart stay two; the
// map's own flat parts and a speck are not proposed, and the shift between
// the captures is measured first.

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "RasterTestSupport.h"
#include "raster/FixedOverlays.h"

namespace {

constexpr int kW = 480;
constexpr int kH = 360;
// The source reaches this far past the first capture on every side, more
// than the moves take the others.
constexpr int kBorder = 100;

struct Overlay
{
    MaskRect rect;
    enum class Kind
    {
        Button,      // opaque: a sign on a plain face
        Translucent, // the map shows through, text on top
        Text,        // letters straight on the map
        // The map shows through a box with rounded corners, a label in its
        // middle above a bar with ticks at its ends:
        ScaleLine, // the bar a plain line
        ScaleBar   // the bar of dark and light segments
    } kind;
};

struct QPointLike
{
    int x;
    int y;
};

Bgr Blend(Bgr map, Bgr over, int alpha)
{
    auto mix = [alpha](int m, int o) {
        return static_cast<unsigned char>((o * alpha + m * (255 - alpha)) / 255);
    };
    return {mix(map.b, over.b), mix(map.g, over.g), mix(map.r, over.r)};
}

bool Letter(int u, int v)
{
    return (u / 2) % 4 != 3 && (v + u / 8) % 5 < 3;
}

Bgr ScalePixel(Bgr map, int u, int v, int w, int h, bool segments)
{
    const bool corner = (u == 0 || u == w - 1) && (v == 0 || v == h - 1);
    const bool tick = (u == 3 || u == w - 4) && v >= h - 9 && v <= h - 4;
    const bool bar = u >= 3 && u <= w - 4 && v >= (segments ? h - 6 : h - 4) && v <= h - 4;
    const bool label = std::abs(2 * u - w) < 32 && v >= 3 && v <= 10 && Letter(u, v);
    if (corner) {
        return map;
    }
    if (label) {
        return {51, 51, 51};
    }
    if (tick || (bar && !segments)) {
        return {102, 102, 102};
    }
    if (bar) {
        return (u - 3) / 12 % 2 == 0 ? Bgr{51, 51, 51} : kWhite;
    }
    return Blend(map, kWhite, 191);
}

void Draw(Picture& p, const Overlay& o)
{
    const MaskRect& r = o.rect;
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            const int u = x - r.left;
            const int v = y - r.top;
            switch (o.kind) {
            case Overlay::Kind::Button:
                p.At(x, y) = (u > 10 && u < 20 && (v % 25) > 10 && (v % 25) < 14)
                                 ? Bgr{51, 51, 51}
                                 : Bgr{255, 255, 255};
                break;
            case Overlay::Kind::Translucent:
                p.At(x, y) = Letter(u, v) && v > 1 && v + 2 < h
                                 ? Bgr{51, 51, 51}
                                 : Blend(p.At(x, y), Bgr{255, 255, 255}, 191);
                break;
            case Overlay::Kind::Text:
                // Letters from the first row of the rectangle to its last.
                if (Letter(u, v)) {
                    p.At(x, y) = Bgr{20, 20, 20};
                }
                break;
            case Overlay::Kind::ScaleLine:
            case Overlay::Kind::ScaleBar:
                p.At(x, y) = ScalePixel(p.At(x, y), u, v, w, h, o.kind == Overlay::Kind::ScaleBar);
                break;
            }
        }
    }
}

// A plain fill over [left, right) x [top, bottom) of the source.
void Fill(Picture& map, const MaskRect& r, Bgr colour)
{
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            map.At(x, y) = colour;
        }
    }
}

constexpr Bgr kSea{200, 160, 90};

// A scene: the source the captures are cut from, with its plain fills, and
// the controls drawn over every capture at the same place.
struct Scene
{
    const char* name;
    std::vector<MaskRect> seas; // in the source's pixels
    bool river;                 // a winding river across the first sea
    std::vector<Overlay> overlays;
};

const std::vector<Scene> kScenes = {
    {"controls over texture beside a lake",
     {{150, 60, 420, 260}},
     false,
     {{{8, 8, 38, 58}, Overlay::Kind::Button},
      {{8, kH - 28, 118, kH - 8}, Overlay::Kind::Translucent},
      {{kW - 170, kH - 20, kW - 6, kH - 8}, Overlay::Kind::Text}}},
    // The river's pixels under the box change between the captures.
    {"a scale line and a scale bar over a sea crossed by a river",
     {{0, 200, 420, kH + 2 * kBorder}},
     true,
     {{{8, kH - 30, 120, kH - 8}, Overlay::Kind::ScaleLine},
      {{8, 200, 108, 220}, Overlay::Kind::ScaleBar}}},
    // Nothing between them changes, nor around them.
    {"two controls over a plain sea, texture elsewhere",
     {{0, 0, 380, 420}},
     false,
     {{{8, 8, 38, 58}, Overlay::Kind::Button}, {{8, 150, 128, 170}, Overlay::Kind::Translucent}}},
    {"two see-through boxes ten pixels apart over moving texture",
     {},
     false,
     {{{8, kH - 30, 128, kH - 10}, Overlay::Kind::ScaleBar},
      {{138, kH - 30, 258, kH - 10}, Overlay::Kind::Translucent}}},
    // The map right of the last button, near the edge, is compared with the
    // button by the moves to the right, and only there.
    {"controls on the area's edges, one over a sea, and one a shift from an edge",
     {{kW - 100, kH - 40, kW + 2 * kBorder, kH + 2 * kBorder}},
     false,
     {{{kW - 200, kH - 18, kW, kH}, Overlay::Kind::Translucent},
      {{150, 0, 262, 22}, Overlay::Kind::ScaleLine},
      {{0, 100, 30, 150}, Overlay::Kind::Button},
      {{kW - 90, 100, kW - 60, 150}, Overlay::Kind::Button}}},
};

Picture Source(const Scene& scene)
{
    std::mt19937 random(TestSeed());
    Picture map = TexturedPicture(kW + 2 * kBorder, kH + 2 * kBorder, random, 12, 6);
    for (const MaskRect& sea : scene.seas) {
        Fill(map, sea, kSea);
    }
    if (scene.river) {
        const MaskRect& sea = scene.seas.front();
        for (int x = sea.left; x < sea.right; ++x) {
            const int middle = (sea.top + sea.bottom) / 2 + kBorder / 2 +
                               static_cast<int>(std::lround(20 * std::sin(x / 25.0)));
            for (int y = middle - 2; y < middle + 2; ++y) {
                map.At(x, y) = (x + y) % 3 == 0 ? Bgr{230, 170, 110} : Bgr{220, 150, 80};
            }
        }
    }
    return map;
}

// The capture with its top-left pixel at (x, y) of the source, controls drawn.
Picture CaptureAt(const Scene& scene, const Picture& source, int x, int y, bool speck)
{
    Picture capture = source.Cut(x, y, kW, kH);
    for (const Overlay& o : scene.overlays) {
        Draw(capture, o);
    }
    if (speck) {
        capture.At(300, 300) = {1, 2, 3};
        capture.At(301, 300) = {1, 2, 3};
    }
    return capture;
}

// Where each control is found, from the pairs of captures moved by shifts
// (the first capture at (kBorder, kBorder) of the source, each next one moved
// on).
std::vector<MaskRect> FoundAfterMoves(const Scene& scene, const Picture& source,
                                      const std::vector<QPointLike>& shifts)
{
    std::vector<RasterPtr> captures;
    captures.push_back(ToRaster(CaptureAt(scene, source, kBorder, kBorder, true)));
    int x = kBorder;
    int y = kBorder;
    std::vector<MovedPair> pairs;
    for (const QPointLike& s : shifts) {
        // The next capture shows the previous one's pixel (x, y) at (x + sx, y + sy).
        x -= s.x;
        y -= s.y;
        captures.push_back(ToRaster(CaptureAt(scene, source, x, y, true)));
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

TEST(FixedOverlays, ProposesEachControlWholeAndNothingElse)
{
    // Shifts shorter than the wide controls, as "Détecter" makes them, and
    // back, and down first.
    const std::vector<std::vector<QPointLike>> moves = {
        {{80, 0}, {0, 80}}, {{60, 0}, {0, 60}}, {{-56, 0}, {0, -56}}, {{0, 64}, {64, 0}}};
    for (const Scene& scene : kScenes) {
        SCOPED_TRACE(scene.name);
        const Picture source = Source(scene);
        for (const std::vector<QPointLike>& shifts : moves) {
            SCOPED_TRACE(testing::Message()
                         << "first shift " << shifts[0].x << ", " << shifts[0].y);
            const std::vector<MaskRect> found = FoundAfterMoves(scene, source, shifts);
            EXPECT_EQ(found.size(), scene.overlays.size());
            for (const Overlay& o : scene.overlays) {
                const auto covering =
                    std::find_if(found.begin(), found.end(), [&](const MaskRect& m) {
                        return m.left <= o.rect.left && m.top <= o.rect.top &&
                               m.right >= o.rect.right && m.bottom >= o.rect.bottom;
                    });
                if (covering == found.end()) {
                    ADD_FAILURE() << "overlay at " << o.rect.left << ", " << o.rect.top
                                  << " not covered";
                    continue;
                }
                // Rounded to the control, not to a part of the map around it,
                // within the area.
                EXPECT_LE(o.rect.left - covering->left, 2);
                EXPECT_LE(o.rect.top - covering->top, 3);
                EXPECT_LE(covering->right - o.rect.right, 2);
                EXPECT_LE(covering->bottom - o.rect.bottom, 3);
                EXPECT_GE(covering->left, 0);
                EXPECT_GE(covering->top, 0);
                EXPECT_LE(covering->right, kW);
                EXPECT_LE(covering->bottom, kH);
            }
        }
    }
}

TEST(FixedOverlays, AMapThatDidNotMoveGivesNoShift)
{
    const Scene& scene = kScenes.front();
    const Picture source = Source(scene);
    const RasterPtr before = ToRaster(CaptureAt(scene, source, kBorder, kBorder, false));
    const RasterPtr after = ToRaster(CaptureAt(scene, source, kBorder, kBorder, false));
    int shift[2] = {-1, -1};
    EXPECT_EQ(MeasureMapShift(before.get(), after.get(), 60, 60, 20, shift), 0);
    EXPECT_EQ(shift[0], -1);
    // A capture of another size is refused.
    const RasterPtr other = ToRaster(source.Cut(0, 0, kW - 4, kH));
    EXPECT_EQ(MeasureMapShift(before.get(), other.get(), 0, 0, 20, shift), 0);
    EXPECT_TRUE(FindFixedOverlays({{before.get(), other.get(), 60, 60}}).empty());
}

} // namespace
