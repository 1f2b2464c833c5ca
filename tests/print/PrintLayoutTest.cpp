#include <cmath>

#include <gtest/gtest.h>

#include "document/ScaleRatio.h"
#include "print/PrintLayout.h"

namespace {

// A 3000 x 2000 map at 96 DPI and 1:25000 on a 600 DPI printer.
MapOnPrinter SampleMap(int width = 3000, int height = 2000)
{
    MapOnPrinter m;
    m.nMapWidth = width;
    m.nMapHeight = height;
    m.dMapDpi = 96;
    m.mapScale = ScaleRatio{1, 25000};
    m.nDpiX = 600;
    m.nDpiY = 600;
    return m;
}

DocRect Body(int w, int h)
{
    return DocRect{10, 10, 10 + w, 10 + h};
}

TEST(PrintLayout, CountsPagesAtTheMapScale)
{
    const MapOnPrinter m = SampleMap();
    EXPECT_EQ(CountPrintPages(PrintAtMapScale, m, 4500, 5950, 1.0), 15);
    EXPECT_EQ(CountPrintPages(PrintFitToPage, m, 4500, 5950, 1.0), 1);
    // The user scale counts with the ratio of the two scales: at 1:50000 the
    // map is half as large.
    EXPECT_EQ(CountPrintPages(PrintAtUserScale, m, 4500, 5950, 0.5), 3 * 2);
    // An unset user scale is the map scale: mode 2 then equals mode 0.
    EXPECT_EQ(CountPrintPages(PrintAtUserScale, m, 4500, 5950, 1.0), 15);
    EXPECT_EQ(CountPrintPages(PrintAtMapScale, m, 0, 5950, 1.0), 0);
}

TEST(PrintLayout, NumbersPagesRowByRowWithTheRemainderLast)
{
    const MapOnPrinter m = SampleMap();
    const DocRect body = Body(4500, 5950);
    struct Case
    {
        int page, column, row;
        QRect dest;
        QRectF source;
    } const cases[] = {
        {1, 0, 0, QRect(10, 10, 4500, 5950), QRectF(0, 0, 720, 952)},
        {2, 1, 0, QRect(10, 10, 4500, 5950), QRectF(720, 0, 720, 952)},
        // The last column gets the remaining 750 printer pixels at the body's left.
        {5, 4, 0, QRect(10, 10, 750, 5950), QRectF(2880, 0, 120, 952)},
        {6, 0, 1, QRect(10, 10, 4500, 5950), QRectF(0, 952, 720, 952)},
        // The last row: 12500 - 2 x 5950 = 600 printer pixels at the body's top.
        {15, 4, 2, QRect(10, 10, 750, 600), QRectF(2880, 1904, 120, 96)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        const PageBodyPlacement p = PlacePageBody(c.page, body, m, m.mapScale);
        EXPECT_EQ(p.nPrintedWidth, 18750);
        EXPECT_EQ(p.nPrintedHeight, 12500);
        EXPECT_EQ(p.nAcross, 5);
        EXPECT_EQ(p.nDown, 3);
        EXPECT_EQ(p.nColumn, c.column);
        EXPECT_EQ(p.nRow, c.row);
        EXPECT_FALSE(p.bEmpty);
        EXPECT_EQ(p.rcDest, c.dest);
        EXPECT_NEAR(p.rcSource.x(), c.source.x(), 1e-9);
        EXPECT_NEAR(p.rcSource.y(), c.source.y(), 1e-9);
        EXPECT_NEAR(p.rcSource.width(), c.source.width(), 1e-9);
        EXPECT_NEAR(p.rcSource.height(), c.source.height(), 1e-9);
    }
    EXPECT_TRUE(PlacePageBody(16, body, m, m.mapScale).bEmpty);
}

TEST(PrintLayout, FitsTheMapOnOnePage)
{
    const MapOnPrinter m = SampleMap();
    const ScaleRatio fit = FitToPageScale(m, 4500, 6000);
    EXPECT_EQ(ReduceRatio(fit.numerator, fit.denominator), (ScaleRatio{1, 104100}));

    // The rounded-down denominator makes the print 2 pixels wider than the
    // body: the body shows its left 4500 pixels, uncentred; the height of
    // 3001 pixels is centred.
    const PageBodyPlacement p = PlacePageBody(1, Body(4500, 6000), m, ScaleRatio{1, 104100});
    EXPECT_EQ(p.nPrintedWidth, 4502);
    EXPECT_EQ(p.nPrintedHeight, 3001);
    EXPECT_EQ(p.rcDest, QRect(10, 10 + (6000 - 3001) / 2, 4500, 3001));
    const double q = 6.25 * 25000 / 104100;
    EXPECT_NEAR(p.rcSource.width(), 4500 / q, 1e-6);
    EXPECT_NEAR(p.rcSource.height(), 3001 / q, 1e-6);
}

TEST(PrintLayout, FitToPageScaleStaysInInts)
{
    struct Case
    {
        int mapW, mapH, body;
        ScaleRatio scale;
        ScaleRatio expected; // reduced
    } const cases[] = {
        // A huge map at a small scale: 1000 t does not fit in 32 bits.
        {30000, 20000, 4500, {1, 1000000}, {1, 41660000}},
        // A tiny map printed larger than itself.
        {7, 7, 4500, {1, 1}, {514, 5}},
        {2400, 2400, 4500, {1, 1}, {1000, 3333}},
    };
    for (const Case& c : cases) {
        MapOnPrinter m = SampleMap(c.mapW, c.mapH);
        m.mapScale = c.scale;
        const ScaleRatio fit = FitToPageScale(m, c.body, c.body);
        EXPECT_EQ(ReduceRatio(fit.numerator, fit.denominator), c.expected)
            << c.mapW << " " << fit.numerator << ":" << fit.denominator;
    }
}

TEST(PrintLayout, CentresWhatIsSmallerThanThePage)
{
    const DocRect body = Body(4500, 5950);
    // 300 x 200 map pixels print as 1875 x 1250: centred both ways.
    PageBodyPlacement p = PlacePageBody(1, body, SampleMap(300, 200), ScaleRatio{1, 25000});
    EXPECT_EQ(p.rcDest, QRect(10 + (4500 - 1875) / 2, 10 + (5950 - 1250) / 2, 1875, 1250));
    EXPECT_NEAR(p.rcSource.width(), 300, 1e-9);

    // One page wide, three pages high: centred across only.
    const MapOnPrinter tall = SampleMap(600, 2500);
    p = PlacePageBody(1, body, tall, tall.mapScale);
    EXPECT_EQ(p.nAcross, 1);
    EXPECT_EQ(p.nDown, 3);
    EXPECT_EQ(p.rcDest, QRect(10 + (4500 - 3750) / 2, 10, 3750, 5950));
    p = PlacePageBody(3, body, tall, tall.mapScale);
    EXPECT_EQ(p.rcDest, QRect(10 + (4500 - 3750) / 2, 10, 3750, 15625 - 2 * 5950));
}

// Whatever the body size, consecutive pages take consecutive shares of the
// map: no map pixel is lost or printed twice, and the printed size is the
// map's size at the print scale to within one printer pixel.
TEST(PrintLayout, PagesTileTheMapWithoutGapOrOverlap)
{
    const struct
    {
        int bodyW, bodyH;
        ScaleRatio print;
    } cases[] = {
        {4940, 6900, {1, 25000}},  // 790.4 map pixels per page
        {4500, 5950, {1, 25000}},  // whole numbers
        {3333, 2777, {1, 31000}},  // user scale, odd sizes
        {1000, 1000, {3, 100000}}, // enlarged
    };
    const MapOnPrinter m = SampleMap();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bodyW);
        const DocRect body = Body(c.bodyW, c.bodyH);
        const PageBodyPlacement first = PlacePageBody(1, body, m, c.print);
        const double factor = RatioValue(c.print) / RatioValue(m.mapScale);
        EXPECT_LE(std::fabs(first.nPrintedWidth - 3000 * 6.25 * factor), 1.0);
        EXPECT_LE(std::fabs(first.nPrintedHeight - 2000 * 6.25 * factor), 1.0);
        double expectedX = 0;
        double expectedY = 0;
        int printedW = 0;
        int printedH = 0;
        for (int page = 1; page <= first.nAcross * first.nDown; ++page) {
            const PageBodyPlacement p = PlacePageBody(page, body, m, c.print);
            ASSERT_FALSE(p.bEmpty);
            if (p.nColumn == 0) {
                expectedX = 0;
                if (p.nRow > 0) {
                    expectedY += PlacePageBody(page - 1, body, m, c.print).rcSource.height();
                }
            }
            EXPECT_NEAR(p.rcSource.x(), expectedX, 1e-6);
            EXPECT_NEAR(p.rcSource.y(), expectedY, 1e-6);
            expectedX += p.rcSource.width();
            if (p.nRow == 0) {
                printedW += p.rcDest.width();
            }
            if (p.nColumn == 0) {
                printedH += p.rcDest.height();
            }
            if (p.nColumn == p.nAcross - 1) {
                // The printout is a whole number of printer pixels: it ends
                // less than one printer pixel short of the map's edge.
                EXPECT_LE(3000 - expectedX, 1.0 / (6.25 * factor)) << "last column";
                EXPECT_GE(3000 - expectedX, 0.0);
            }
        }
        EXPECT_EQ(printedW, first.nPrintedWidth);
        EXPECT_EQ(printedH, first.nPrintedHeight);
    }
}

TEST(PrintLayout, ScaleBarTakesARoundLength)
{
    // One metre at 1:25000 on 600 DPI is 0.945 pixels: on 3000 free pixels
    // the bar stands for 1 km and is 945 pixels long.
    ScaleBarLayout bar = LayoutScaleBar(0, 3000, ScaleRatio{1, 25000}, 600);
    ASSERT_TRUE(bar.bShown);
    EXPECT_EQ(bar.nExponent, 3);
    EXPECT_NEAR(bar.dLength, 944.88, 0.01);
    EXPECT_EQ(ScaleBarLabel(bar.nExponent), QStringLiteral("1 km"));
    const int slack = static_cast<int>(3000 - bar.dLength);
    EXPECT_EQ(bar.nLeft, 7 * slack / 8);
    EXPECT_EQ(bar.nRight, 3000 - slack / 8);
    EXPECT_LE(std::abs(bar.nRight - bar.nLeft - 945), 1);

    // Between a title ending at 1200 and a scale text starting at 4000: up
    // by tens past a quarter of the width (10 km, 2362 pixels), then down by
    // tens below three quarters, which may leave the bar shorter than a quarter.
    bar = LayoutScaleBar(1200, 4000, ScaleRatio{1, 100000}, 600);
    EXPECT_EQ(ScaleBarLabel(bar.nExponent), QStringLiteral("1 km"));
    EXPECT_NEAR(bar.dLength, 236.22, 0.01);
    bar = LayoutScaleBar(1200, 4000, ScaleRatio{1, 50000}, 600);
    EXPECT_EQ(ScaleBarLabel(bar.nExponent), QStringLiteral("1 km"));
    EXPECT_NEAR(bar.dLength, 472.44, 0.01);
    EXPECT_GE(bar.nLeft, 1200);
    EXPECT_LE(bar.nRight, 4000);

    // No free width: no bar.
    EXPECT_FALSE(LayoutScaleBar(3000, 3000, ScaleRatio{1, 25000}, 600).bShown);
    EXPECT_FALSE(LayoutScaleBar(3500, 3000, ScaleRatio{1, 25000}, 600).bShown);
}

TEST(PrintLayout, ScaleBarLabels)
{
    const struct
    {
        int exponent;
        const char* label;
    } cases[] = {
        {9, "1000000 km"},    {7, "10000 km"},       {6, "1000 km"},
        {5, "100 km"},        {4, "10 km"},          {3, "1 km"},
        {2, "100 m"},         {1, "10 m"},           {0, "1 m"},
        {-1, "10 cm"},        {-2, "1 cm"},          {-3, "1 mm"},
        {-4, "100 microns"},  {-5, "10 microns"},    {-6, "1 micron"},
        {-7, " 0,1 microns"}, {-9, "0,001 microns"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScaleBarLabel(c.exponent).toStdString(), c.label) << c.exponent;
    }
    EXPECT_DOUBLE_EQ(PowerOfTen(0), 1.0);
    EXPECT_DOUBLE_EQ(PowerOfTen(5), 100000.0);
    EXPECT_DOUBLE_EQ(PowerOfTen(-3), 0.001);
}

TEST(PrintLayout, FooterTitleNamesThePageOnlyWhenThereAreSeveral)
{
    EXPECT_EQ(FooterTitle(QStringLiteral("carte.bmp"), 1, 1),
              QStringLiteral("Quarvel Tessaly - carte.bmp"));
    EXPECT_EQ(FooterTitle(QStringLiteral("carte.bmp"), 3, 15),
              QStringLiteral("Quarvel Tessaly - carte.bmp - page 3/15"));
}

} // namespace
