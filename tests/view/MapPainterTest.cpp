#include <cstdint>
#include <random>
#include <vector>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "ViewTestSupport.h"
#include "document/DisplayLevels.h"
#include "view/MapPainter.h"
#include "view/RowGather.h"

namespace {

const QRgb kBackground = qRgb(1, 2, 3);

QImage Display(int w, int h, QImage::Format format)
{
    return MakeTestMap(w, h).convertToFormat(format);
}

// Paints display (with levels) stretched to zoomed at origin into a target
// of size, in one paint or in tiles.
QImage PaintInto(const QSize& size, const QImage& display, const DisplayLevels& levels,
                 const QPoint& origin, const QSize& zoomed, int tiles = 1)
{
    QImage target(size, QImage::Format_RGB32);
    target.fill(kBackground);
    QPainter painter(&target);
    MapPainter mapPainter;
    const int tw = (size.width() + tiles - 1) / tiles;
    const int th = (size.height() + tiles - 1) / tiles;
    for (int y = 0; y < size.height(); y += th) {
        for (int x = 0; x < size.width(); x += tw) {
            mapPainter.Paint(painter, display, levels, origin, zoomed, QRect(x, y, tw, th));
        }
    }
    return target;
}

// Nearest-neighbour reference: zoomed pixel z shows source pixel z * w / W'.
QRgb Reference(const QImage& source, const QPoint& origin, const QSize& zoomed, int x, int y)
{
    const qint64 zx = qint64(x) - origin.x();
    const qint64 zy = qint64(y) - origin.y();
    if (zx < 0 || zy < 0 || zx >= zoomed.width() || zy >= zoomed.height()) {
        return kBackground;
    }
    return source.pixel(int(zx * source.width() / zoomed.width()),
                        int(zy * source.height() / zoomed.height()));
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

// Every pixel as many times as it matters: without levels, or at and above
// zoom 1 where they are not used.
int CountMismatches(const QImage& painted, const QImage& source, const QPoint& origin,
                    const QSize& zoomed)
{
    const QImage reference = source.convertToFormat(QImage::Format_RGB32);
    int mismatches = 0;
    for (int y = 0; y < painted.height(); ++y) {
        for (int x = 0; x < painted.width(); ++x) {
            if (painted.pixel(x, y) != Reference(reference, origin, zoomed, x, y)) {
                if (++mismatches < 5) {
                    ADD_FAILURE() << "pixel " << x << "," << y;
                }
            }
        }
    }
    return mismatches;
}

TEST_P(MapPainterStretch, EveryPixelComesFromTheNearestDisplayPixel)
{
    const StretchCase& c = GetParam();
    const QImage display = Display(c.display.width(), c.display.height(), c.format);
    const DisplayLevels none;
    const QImage whole = PaintInto({400, 300}, display, none, c.origin, c.zoomed);
    EXPECT_EQ(CountMismatches(whole, display, c.origin, c.zoomed), 0);
    // Painted in tiles, as partial repaints do, the picture is the same.
    EXPECT_EQ(PaintInto({400, 300}, display, none, c.origin, c.zoomed, 7), whole);
    // At zoom 1 and above, the levels change nothing, pixel for pixel.
    if (c.zoomed.width() >= c.display.width() && c.zoomed.height() >= c.display.height()) {
        DisplayLevels levels;
        levels.Rebuild(display);
        EXPECT_EQ(PaintInto({400, 300}, display, levels, c.origin, c.zoomed), whole);
    }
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
    DisplayLevels levels;
    levels.Rebuild(display);
    EXPECT_TRUE(
        mapPainter
            .Paint(painter, display, levels, QPoint(60, 0), QSize(100, 100), QRect(0, 0, 50, 50))
            .isEmpty());
    EXPECT_TRUE(
        mapPainter.Paint(painter, QImage(), levels, QPoint(0, 0), QSize(100, 100), target.rect())
            .isEmpty());
    EXPECT_EQ(
        mapPainter.Paint(painter, display, levels, QPoint(-10, 20), QSize(100, 100), target.rect()),
        QRect(0, 20, 50, 30));
}

struct ZoomCase
{
    const char* name;
    QSize display;
    double zoom;
    int level; // the level painted from, 0 for the display bitmap
    QImage::Format format = QImage::Format_RGB32;
};

class MapPainterZoomedOut : public ::testing::TestWithParam<ZoomCase>
{
};

// The zoomed size of the map at zoom, as the document computes it.
QSize ZoomedSize(const QSize& size, double zoom)
{
    return {int(zoom * size.width() + 0.5), int(zoom * size.height() + 0.5)};
}

// The forms of the row gather this machine runs.
std::vector<RowGatherForm> AvailableForms()
{
    std::vector<RowGatherForm> forms;
    for (const RowGatherForm form :
         {RowGatherForm::kPortable, RowGatherForm::kAvx2, RowGatherForm::kAvx512}) {
        if (RowGatherFormAvailable(form)) {
            forms.push_back(form);
        }
    }
    return forms;
}

TEST_P(MapPainterZoomedOut, EveryPixelComesFromTheLevelAtOrAboveTheZoom)
{
    const ZoomCase& c = GetParam();
    const QImage display = Display(c.display.width(), c.display.height(), c.format);
    DisplayLevels levels;
    levels.Rebuild(display);
    const QSize zoomed = ZoomedSize(c.display, c.zoom);
    const QImage& expected = c.level == 0 ? display : levels.Level(c.level);
    EXPECT_EQ(&MapPainter::Source(display, levels, zoomed), &expected);
    for (const RowGatherForm form : AvailableForms()) {
        UseRowGatherForm(form);
        for (const QPoint origin :
             {QPoint(3, 2), QPoint(-zoomed.width() / 3, -zoomed.height() / 4)}) {
            const QImage whole = PaintInto({400, 300}, display, levels, origin, zoomed);
            EXPECT_EQ(CountMismatches(whole, expected, origin, zoomed), 0) << "form " << int(form);
            EXPECT_EQ(PaintInto({400, 300}, display, levels, origin, zoomed, 7), whole)
                << "form " << int(form);
        }
    }
    UseRowGatherForm(BestRowGatherForm());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MapPainterZoomedOut,
    ::testing::Values(
        ZoomCase{"One", {1000, 600}, 1, 0}, ZoomCase{"OneAndAHalf", {1000, 600}, 1.5, 0},
        ZoomCase{"Seven", {300, 200}, 7, 0}, ZoomCase{"SevenTenths", {1000, 600}, 0.7, 0},
        ZoomCase{"Half", {1000, 600}, 0.5, 1}, ZoomCase{"HalfOfOddSizes", {1001, 601}, 0.5, 1},
        ZoomCase{"ThirtySevenHundredths", {1000, 600}, 0.37, 1},
        ZoomCase{"ThreeTenths", {1000, 600}, 0.3, 1}, ZoomCase{"Fifth", {1000, 600}, 0.2, 2},
        ZoomCase{"FifteenHundredthsOfOddSizes", {2001, 1203}, 0.15, 2},
        ZoomCase{"SevenHundredths", {1000, 600}, 0.07, 4}, ZoomCase{"Tenth", {1000, 600}, 0.1, 3},
        ZoomCase{"Hundredth", {1000, 600}, 0.01, 6},
        ZoomCase{"HundredthOfAWideMap", {20000, 50}, 0.01, 6},
        ZoomCase{"HalfSixteenBits", {1000, 600}, 0.5, 1, QImage::Format_RGB16},
        ZoomCase{"TenthTwentyFourBits", {1000, 600}, 0.1, 3, QImage::Format_RGB888}),
    [](const ::testing::TestParamInfo<ZoomCase>& info) { return info.param.name; });

// A display of the map's own rows (Format_BGR888, its levels of 32-bit
// pixels) paints, at every zoom, exactly what the display converted to
// Format_RGB32 with its own levels paints: in one paint and in tiles, with
// the map's edges inside the painted area, whatever form the gather takes.
struct BgrCase
{
    const char* name;
    QSize display;
    double zoom;
};

class MapPainterBgr : public ::testing::TestWithParam<BgrCase>
{
};

TEST_P(MapPainterBgr, PaintsWhatTheRgb32DisplayPaints)
{
    const BgrCase& c = GetParam();
    // Random bytes: any channel taken from the wrong place shows.
    QImage bgr(c.display, QImage::Format_BGR888);
    std::mt19937 random(31);
    for (int y = 0; y < bgr.height(); ++y) {
        uchar* row = bgr.scanLine(y);
        for (int i = 0; i < 3 * bgr.width(); ++i) {
            row[i] = uchar(random());
        }
    }
    const QImage rgb = bgr.convertToFormat(QImage::Format_RGB32);
    DisplayLevels bgrLevels;
    bgrLevels.Rebuild(bgr, QImage::Format_RGB32);
    DisplayLevels rgbLevels;
    rgbLevels.Rebuild(rgb);
    const QSize zoomed = ZoomedSize(c.display, c.zoom);
    const QImage& bgrSource = MapPainter::Source(bgr, bgrLevels, zoomed);
    const QImage& rgbSource = MapPainter::Source(rgb, rgbLevels, zoomed);
    EXPECT_EQ(bgrSource.size(), rgbSource.size());
    EXPECT_EQ(&bgrSource == &bgr, &rgbSource == &rgb);
    const QSize target(400, 300);
    // The top-left corner, then the bottom-right one, inside the target.
    const QPoint origins[] = {QPoint(3, 2), QPoint(target.width() - 5 - zoomed.width(),
                                                   target.height() - 4 - zoomed.height())};
    for (const RowGatherForm form : AvailableForms()) {
        UseRowGatherForm(form);
        for (const QPoint& origin : origins) {
            for (const int tiles : {1, 7}) {
                const QImage expected = PaintInto(target, rgb, rgbLevels, origin, zoomed, tiles);
                const QImage painted = PaintInto(target, bgr, bgrLevels, origin, zoomed, tiles);
                EXPECT_TRUE(painted == expected)
                    << "form " << int(form) << ", origin " << origin.x() << "," << origin.y()
                    << ", " << tiles << " tiles";
            }
        }
    }
    UseRowGatherForm(BestRowGatherForm());
}

INSTANTIATE_TEST_SUITE_P(
    Zooms, MapPainterBgr,
    ::testing::Values(BgrCase{"Hundredth", {1001, 601}, 0.01},
                      BgrCase{"SevenHundredths", {1001, 601}, 0.07},
                      BgrCase{"Tenth", {1001, 601}, 0.1}, BgrCase{"ThreeTenths", {1001, 601}, 0.3},
                      BgrCase{"Half", {1001, 601}, 0.5}, BgrCase{"SixTenths", {1001, 601}, 0.6},
                      BgrCase{"SevenTenths", {1001, 601}, 0.7},
                      BgrCase{"NinetyNineHundredths", {333, 251}, 0.99},
                      BgrCase{"One", {333, 251}, 1}, BgrCase{"OneOfALargerMap", {1001, 601}, 1},
                      BgrCase{"OneAndAHalf", {333, 251}, 1.5}, BgrCase{"Two", {333, 251}, 2},
                      BgrCase{"Seven", {57, 43}, 7}, BgrCase{"Ten", {37, 29}, 10},
                      BgrCase{"TenOfALargerMap", {333, 251}, 10}),
    [](const ::testing::TestParamInfo<BgrCase>& info) { return info.param.name; });

// A line one pixel wide, at an odd column and an odd row of a white map,
// still shows at half size: halved, it is one column and one row of grey.
TEST(MapPainter, AThinLineStaysVisibleAtHalfSize)
{
    QImage display(400, 300, QImage::Format_RGB32);
    display.fill(Qt::white);
    for (int y = 0; y < 300; ++y) {
        display.setPixel(201, y, qRgb(0, 0, 0));
    }
    for (int x = 0; x < 400; ++x) {
        display.setPixel(x, 151, qRgb(0, 0, 0));
    }
    DisplayLevels levels;
    levels.Rebuild(display);
    const QImage half = PaintInto({200, 150}, display, levels, {0, 0}, {200, 150});
    for (int y = 0; y < 150; ++y) {
        EXPECT_LE(qGreen(half.pixel(100, y)), 128) << "row " << y;
    }
    for (int x = 0; x < 200; ++x) {
        EXPECT_LE(qGreen(half.pixel(x, 75)), 128) << "column " << x;
    }
    // The rest stays white.
    EXPECT_EQ(half.pixel(99, 74), qRgb(255, 255, 255));
    EXPECT_EQ(half.pixel(101, 76), qRgb(255, 255, 255));
}

// Near the zoom where the next level becomes the source: the smaller level is
// taken once it is within an eighth of the zoomed size on both sides.
TEST(MapPainter, TheSmallerLevelServesFromAnEighthBelowTheZoomedSize)
{
    const QImage display = Display(1000, 600, QImage::Format_RGB32);
    DisplayLevels levels;
    levels.Rebuild(display);
    struct Case
    {
        QSize zoomed;
        int level; // 0 for the display bitmap
    };
    const Case cases[] = {{{1000, 600}, 0}, {{999, 600}, 0}, {{563, 338}, 0},
                          {{562, 337}, 1},  {{501, 300}, 1}, {{500, 300}, 1},
                          {{282, 168}, 1},  {{281, 169}, 1}, {{281, 168}, 2},
                          {{251, 150}, 2},  {{250, 150}, 2}, {{1, 1}, levels.Count()}};
    for (const Case& c : cases) {
        const QImage& expected = c.level == 0 ? display : levels.Level(c.level);
        EXPECT_EQ(&MapPainter::Source(display, levels, c.zoomed), &expected)
            << c.zoomed.width() << " x " << c.zoomed.height();
    }
}

// A line one pixel wide on a white map shows at zoom 0.07 wherever it lies:
// none of the rows and columns of the level it is painted from is left out.
TEST(MapPainter, AThinLineShowsWhereverItLiesJustAboveALevelsSize)
{
    const QSize zoomed = ZoomedSize({1000, 600}, 0.07);
    for (int at = 0; at < 40; ++at) {
        QImage display(1000, 600, QImage::Format_RGB32);
        display.fill(Qt::white);
        for (int y = 0; y < 600; ++y) {
            display.setPixel(at, y, qRgb(0, 0, 0));
        }
        for (int x = 0; x < 1000; ++x) {
            display.setPixel(x, at, qRgb(0, 0, 0));
        }
        DisplayLevels levels;
        levels.Rebuild(display);
        const QImage painted = PaintInto(zoomed, display, levels, {0, 0}, zoomed);
        bool row = false;
        bool column = false;
        for (int i = 0; i < 10; ++i) {
            row = row || qGreen(painted.pixel(zoomed.width() - 1, i)) < 255;
            column = column || qGreen(painted.pixel(i, zoomed.height() - 1)) < 255;
        }
        EXPECT_TRUE(row) << "line at row " << at;
        EXPECT_TRUE(column) << "line at column " << at;
    }
}

// Every form of the row gather against the plain gather, for columns of
// zoomed-out and zoomed-in stretches, up to the source row's last pixel.
TEST(RowGather, EveryFormGivesThePlainGather)
{
    struct Case
    {
        int sourceWidth;
        int zoomedWidth;
        int first; // the first zoomed column
        int count;
    };
    const Case cases[] = {{1000, 501, 0, 501},  {1000, 740, 3, 737},    {1000, 999, 0, 999},
                          {101, 1000, 0, 1000}, {1000, 1500, 17, 1483}, {1000, 300, 0, 300},
                          {37, 23, 0, 23},      {16, 9, 0, 9},          {2000, 1100, 1091, 9},
                          {32, 20, 0, 20},      {64, 33, 0, 33},        {5000, 3000, 7, 1913}};
    for (const Case& c : cases) {
        std::vector<std::uint32_t> source(std::size_t(c.sourceWidth));
        std::vector<std::uint32_t> other(std::size_t(c.sourceWidth));
        for (std::size_t i = 0; i < source.size(); ++i) {
            source[i] = std::uint32_t(i * 2654435761u);
            other[i] = ~source[i];
        }
        std::vector<int> columns(std::size_t(c.count));
        for (int i = 0; i < c.count; ++i) {
            columns[std::size_t(i)] =
                int(std::int64_t(c.first + i) * c.sourceWidth / c.zoomedWidth);
        }
        const auto plain = [&columns](const std::vector<std::uint32_t>& row) {
            std::vector<std::uint32_t> out(columns.size());
            for (std::size_t i = 0; i < columns.size(); ++i) {
                out[i] = row[std::size_t(columns[i])];
            }
            return out;
        };
        // One pixel more than the row, which no gather may write.
        const auto written = [](const std::vector<std::uint32_t>& out) {
            EXPECT_EQ(out.back(), 0xdeadbeef) << "written past the row";
            return std::vector<std::uint32_t>(out.begin(), out.end() - 1);
        };
        RowGather gather;
        gather.Prepare(columns, c.sourceWidth);
        for (const RowGatherForm form : AvailableForms()) {
            UseRowGatherForm(form);
            std::vector<std::uint32_t> one(columns.size() + 1, 0xdeadbeef);
            std::vector<std::uint32_t> two = one;
            gather.Gather(source.data(), one.data());
            EXPECT_EQ(written(one), plain(source))
                << c.sourceWidth << " to " << c.zoomedWidth << ", form " << int(form);
            one.assign(one.size(), 0xdeadbeef);
            gather.GatherTwo(source.data(), other.data(), one.data(), two.data(), other.data(),
                             source.data());
            EXPECT_EQ(written(one), plain(source))
                << c.sourceWidth << " to " << c.zoomedWidth << ", form " << int(form);
            EXPECT_EQ(written(two), plain(other))
                << c.sourceWidth << " to " << c.zoomedWidth << ", form " << int(form);
        }
    }
    UseRowGatherForm(BestRowGatherForm());
}

} // namespace
