#include <gtest/gtest.h>

#include "print/PrintKitLayout.h"

namespace {

TEST(PrintKitLayout, LabelsRowsByLettersAndColumnsByNumbers)
{
    struct Case
    {
        int row;
        int column;
        const char* label;
    };
    const Case cases[] = {
        {0, 0, "A1"},  {0, 1, "A2"},   {1, 0, "B1"},    {2, 11, "C12"},
        {25, 2, "Z3"}, {26, 0, "AA1"}, {27, 9, "AB10"}, {26 + 26 * 26, 0, "AAA1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SheetLabel(c.row, c.column), QString::fromLatin1(c.label))
            << c.row << "," << c.column;
    }
}

TEST(PrintKitLayout, CountsSheetsThatStepByTheBodyLessTheOverlap)
{
    struct Case
    {
        int printedW, printedH, bodyW, bodyH, overlap;
        int across, down;
    };
    const Case cases[] = {
        // Smaller than one body: one sheet, whatever the overlap.
        {1000, 800, 2000, 3000, 100, 1, 1},
        // Exactly one body.
        {2000, 3000, 2000, 3000, 100, 1, 1},
        // One pixel more needs a second sheet.
        {2001, 3000, 2000, 3000, 100, 2, 1},
        // Two sheets hold body + step = 3900; one pixel more needs a third.
        {3900, 3000, 2000, 3000, 100, 2, 1},
        {3901, 5900, 2000, 3000, 100, 3, 2},
        // Without overlap the sheets tile the printout as pages do.
        {6000, 9001, 2000, 3000, 0, 3, 4},
    };
    for (const Case& c : cases) {
        const PrintKitGrid grid =
            LayoutPrintKit(c.printedW, c.printedH, c.bodyW, c.bodyH, c.overlap, c.overlap);
        EXPECT_EQ(grid.nAcross, c.across) << c.printedW;
        EXPECT_EQ(grid.nDown, c.down) << c.printedH;
    }
}

TEST(PrintKitLayout, NeighboursShareExactlyTheOverlapAndTheLastReachesTheEdge)
{
    const PrintKitGrid grid = LayoutPrintKit(5000, 7100, 2000, 3000, 118, 90);
    ASSERT_EQ(grid.nAcross, 3);
    ASSERT_EQ(grid.nDown, 3);
    for (int row = 0; row < grid.nDown; ++row) {
        for (int column = 0; column < grid.nAcross; ++column) {
            const QRect w = grid.Window(row, column);
            EXPECT_LE(w.width(), 2000);
            EXPECT_LE(w.height(), 3000);
            if (column + 1 < grid.nAcross) {
                const QRect right = grid.Window(row, column + 1);
                EXPECT_EQ((w & right).width(), 118) << row << "," << column;
                EXPECT_EQ(w.width(), 2000);
            } else {
                EXPECT_EQ(w.left() + w.width(), 5000);
            }
            if (row + 1 < grid.nDown) {
                EXPECT_EQ((w & grid.Window(row + 1, column)).height(), 90);
            } else {
                EXPECT_EQ(w.top() + w.height(), 7100);
            }
        }
    }
    EXPECT_TRUE(grid.Window(3, 0).isNull());
    EXPECT_TRUE(grid.Window(0, -1).isNull());
}

TEST(PrintKitLayout, RefusesGridsWhereASheetWouldShowNothingOfItsOwn)
{
    EXPECT_FALSE(LayoutPrintKit(5000, 5000, 2000, 3000, 1000, 100).IsValid());
    EXPECT_FALSE(LayoutPrintKit(5000, 5000, 2000, 3000, 100, 1500).IsValid());
    EXPECT_FALSE(LayoutPrintKit(5000, 5000, 2000, 3000, -1, 0).IsValid());
    EXPECT_FALSE(LayoutPrintKit(0, 5000, 2000, 3000, 10, 10).IsValid());
    EXPECT_FALSE(LayoutPrintKit(5000, 5000, 0, 3000, 0, 0).IsValid());
    EXPECT_TRUE(LayoutPrintKit(5000, 5000, 2000, 3000, 999, 1499).IsValid());
}

TEST(PrintKitLayout, ConvertsMillimetresToWholePrinterPixels)
{
    EXPECT_EQ(MillimetresToPixels(10, 300), 118);
    EXPECT_EQ(MillimetresToPixels(10, 600), 236);
    EXPECT_EQ(MillimetresToPixels(25.4, 150), 150);
    EXPECT_EQ(MillimetresToPixels(0, 600), 0);
}

} // namespace
