#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "ViewTestSupport.h"
#include "view/MapPainter.h"

namespace {

const QRgb kBackground = qRgb(1, 2, 3);

QImage Display(int w, int h, QImage::Format format)
{
    return MakeTestMap(w, h).convertToFormat(format);
}

// Paints display stretched to zoomed at origin into a target of size, in
// one paint or in tiles.
QImage PaintInto(const QSize& size, const QImage& display, const QPoint& origin,
                 const QSize& zoomed, int tiles = 1)
{
    QImage target(size, QImage::Format_RGB32);
    target.fill(kBackground);
    QPainter painter(&target);
    MapPainter mapPainter;
    const int tw = (size.width() + tiles - 1) / tiles;
    const int th = (size.height() + tiles - 1) / tiles;
    for (int y = 0; y < size.height(); y += th) {
        for (int x = 0; x < size.width(); x += tw) {
            mapPainter.Paint(painter, display, origin, zoomed, QRect(x, y, tw, th));
        }
    }
    return target;
}

// Nearest-neighbour reference: zoomed pixel z shows display pixel z * w / W'.
QRgb Reference(const QImage& display, const QPoint& origin, const QSize& zoomed, int x, int y)
{
    const qint64 zx = qint64(x) - origin.x();
    const qint64 zy = qint64(y) - origin.y();
    if (zx < 0 || zy < 0 || zx >= zoomed.width() || zy >= zoomed.height()) {
        return kBackground;
    }
    return display.pixel(int(zx * display.width() / zoomed.width()),
                         int(zy * display.height() / zoomed.height()));
}

struct StretchCase
{
    const char* name;
    QSize display;
    QSize zoomed;
    QPoint origin;
    QImage::Format format;
};

class MapPainterStretch : public ::testing::TestWithParam<StretchCase>
{
};

TEST_P(MapPainterStretch, EveryPixelComesFromTheNearestDisplayPixel)
{
    const StretchCase& c = GetParam();
    const QImage display = Display(c.display.width(), c.display.height(), c.format);
    const QImage whole = PaintInto({400, 300}, display, c.origin, c.zoomed);
    const QImage reference = display.convertToFormat(QImage::Format_RGB32);
    int mismatches = 0;
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 400; ++x) {
            if (whole.pixel(x, y) != Reference(reference, c.origin, c.zoomed, x, y)) {
                if (++mismatches < 5) {
                    ADD_FAILURE() << "pixel " << x << "," << y;
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    // Painted in tiles, as partial repaints do, the picture is the same.
    EXPECT_EQ(PaintInto({400, 300}, display, c.origin, c.zoomed, 7), whole);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MapPainterStretch,
    ::testing::Values(
        StretchCase{"Unscaled", {1000, 500}, {1000, 500}, {-300, -100}, QImage::Format_RGB32},
        StretchCase{"UnscaledSmall", {200, 100}, {200, 100}, {37, 51}, QImage::Format_RGB32},
        StretchCase{"ZoomOneAndAHalf", {200, 100}, {300, 150}, {10, 20}, QImage::Format_RGB32},
        StretchCase{
            "ZoomTenScrolled", {200, 100}, {2000, 1000}, {-1234, -567}, QImage::Format_RGB32},
        StretchCase{"ZoomedOut", {1000, 500}, {70, 35}, {5, 5}, QImage::Format_RGB32},
        StretchCase{"ReducedDisplay", {500, 250}, {1000, 500}, {-100, -50}, QImage::Format_RGB32},
        StretchCase{"SixteenBits", {200, 100}, {300, 150}, {0, 0}, QImage::Format_RGB16},
        StretchCase{"TwentyFourBits", {200, 100}, {700, 350}, {-20, -30}, QImage::Format_RGB888},
        StretchCase{
            "BeyondQPaintersRange", {4000, 30}, {40000, 300}, {-35000, 0}, QImage::Format_RGB32},
        StretchCase{"FarBeyond", {30000, 4}, {300000, 40}, {-299700, 0}, QImage::Format_RGB32}),
    [](const ::testing::TestParamInfo<StretchCase>& info) { return info.param.name; });

TEST(MapPainter, NothingOutsideTheMap)
{
    const QImage display = Display(100, 100, QImage::Format_RGB32);
    QImage target(50, 50, QImage::Format_RGB32);
    target.fill(kBackground);
    QPainter painter(&target);
    MapPainter mapPainter;
    EXPECT_TRUE(
        mapPainter.Paint(painter, display, QPoint(60, 0), QSize(100, 100), QRect(0, 0, 50, 50))
            .isEmpty());
    EXPECT_TRUE(mapPainter.Paint(painter, QImage(), QPoint(0, 0), QSize(100, 100), target.rect())
                    .isEmpty());
    EXPECT_EQ(mapPainter.Paint(painter, display, QPoint(-10, 20), QSize(100, 100), target.rect()),
              QRect(0, 20, 50, 30));
}

} // namespace
