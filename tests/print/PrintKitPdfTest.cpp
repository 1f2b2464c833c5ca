// Writes print kits of a generated map as real PDF files and checks them as
// a person assembling the sheets would, from pages rasterised by poppler and
// the words pdftotext finds: the sheets, their map at true scale, the
// overlap shared by neighbours, the labels, the marks and the index.
#include <cmath>
#include <vector>

#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>

#include <gtest/gtest.h>

#include "MapDocFixture.h"
#include "PdfTestSupport.h"
#include "print/PrintKit.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/Sandbox.h"

namespace {

// 100-DPI map pixels on a 400-DPI kit at the map's scale: each map pixel is a
// block of 4 x 4 printer pixels, and the pages are rasterised at the printer's
// resolution, one raster pixel per printer pixel (from four times up poppler
// replicates image pixels instead of interpolating them).
constexpr int kMapDpi = 100;
constexpr int kKitDpi = 400;
constexpr int kBlock = kKitDpi / kMapDpi;
// 1 cm at 400 DPI.
constexpr int kOverlap = 157;

PrintKitOptions A4Kit(double overlapMm = 10)
{
    PrintKitOptions options;
    options.pageLayout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    options.nDpi = kKitDpi;
    options.dOverlapMm = overlapMm;
    return options;
}

bool IsBlack(QRgb pixel)
{
    return qRed(pixel) < 80 && qGreen(pixel) < 80 && qBlue(pixel) < 80;
}

bool IsWhite(QRgb pixel)
{
    return qRed(pixel) > 230 && qGreen(pixel) > 230 && qBlue(pixel) > 230;
}

bool SameColour(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 3 && std::abs(qGreen(a) - qGreen(b)) <= 3 &&
           std::abs(qBlue(a) - qBlue(b)) <= 3;
}

// The word text on page above the footer (whose title names the sheet too).
const PdfWord* FindWord(const std::vector<PdfWord>& words, int page, const QString& text,
                        int footerTop)
{
    for (const PdfWord& word : words) {
        if (word.nPage == page && word.strText == text &&
            word.box.center().y() * (kKitDpi / 72.0) < footerTop) {
            return &word;
        }
    }
    return nullptr;
}

// A word's centre in printer pixels.
QPointF CentreInPixels(const PdfWord& word)
{
    return word.box.center() * (kKitDpi / 72.0);
}

class PrintKit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // 1500 x 1400 map pixels print as 6000 x 5600 printer pixels: three
        // A4 sheets across and two down.
        map = NoiseMap(1500, 1400, 11);
        doc = OpenMapDocument(map, QStringLiteral("carte-bruit.bmp"), kMapDpi);
        ASSERT_NE(doc, nullptr);
        doc->SetScale(1, 25000);
        pdf = SandboxPath(QStringLiteral("planches.pdf"));
        ASSERT_TRUE(WritePrintKit(*doc, A4Kit(), pdf, &g));
        pages = Rasterise(pdf, kKitDpi);
    }

    // The sheet page of (row, column): the index comes first.
    const QImage& Sheet(int row, int column) const
    {
        return pages[static_cast<std::size_t>(1 + row * g.grid.nAcross + column)];
    }

    QImage map;
    std::unique_ptr<CTessalyDoc> doc;
    RecordingPrompts prompts;
    QString pdf;
    PrintKitGeometry g;
    std::vector<QImage> pages;
};

TEST_F(PrintKit, SheetsCoverTheMapAtTrueScaleAndShareTheOverlap)
{
    EXPECT_EQ(g.grid.nPrintedWidth, 1500 * kBlock);
    EXPECT_EQ(g.grid.nPrintedHeight, 1400 * kBlock);
    EXPECT_EQ(g.grid.nOverlapX, kOverlap);
    ASSERT_EQ(g.grid.nAcross, 3);
    ASSERT_EQ(g.grid.nDown, 2);
    EXPECT_EQ(PdfPageCount(pdf), 7);
    ASSERT_EQ(pages.size(), 7u);
    EXPECT_NEAR(pages[0].width(), 210 / 25.4 * kKitDpi, 2.0) << "A4";

    const int stepX = g.body.Width() - kOverlap;
    const int stepY = g.body.Height() - kOverlap;
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QImage& sheet = Sheet(row, column);
            const int x0 = column * stepX; // the sheet's window on the printout
            const int y0 = row * stepY;
            const int w = std::min(g.body.Width(), g.grid.nPrintedWidth - x0);
            const int h = std::min(g.body.Height(), g.grid.nPrintedHeight - y0);
            // Every map pixel reaching the sheet shows its own colour at its
            // place there: the inner printer pixels of its block, away from
            // the block's edges, so that a shift of one printer pixel shows.
            int wrong = 0;
            for (int y = 0; y < h; ++y) {
                const int py = (y0 + y) % kBlock;
                if (py == 0 || py == kBlock - 1) {
                    continue;
                }
                for (int x = 0; x < w; ++x) {
                    const int px = (x0 + x) % kBlock;
                    if (px == 0 || px == kBlock - 1) {
                        continue;
                    }
                    const QRgb source = map.pixel((x0 + x) / kBlock, (y0 + y) / kBlock);
                    if (!SameColour(sheet.pixel(g.body.left + x, g.body.top + y), source) &&
                        ++wrong <= 5) {
                        ADD_FAILURE()
                            << "sheet " << row << "," << column << " pixel " << x << "," << y;
                    }
                }
            }
            EXPECT_EQ(wrong, 0);
            // Nothing of the map beyond the sheet's window: paper right
            // after its last column and row (the marks lie further out).
            const int gapX = g.body.left + w + 2;
            const int gapY = g.body.top + h + 2;
            EXPECT_TRUE(IsWhite(sheet.pixel(gapX, g.body.top + h / 2)));
            EXPECT_TRUE(IsWhite(sheet.pixel(g.body.left + w / 2, gapY)));
        }
    }

    // The right neighbour's first 157 columns are this sheet's last 157, pixel
    // for pixel; paired one printer pixel apart, they no longer match.
    const auto columnsMatch = [](const QImage& a, int ax, const QImage& b, int bx, int top,
                                 int height) {
        int same = 0;
        for (int y = top; y < top + height; ++y) {
            same += SameColour(a.pixel(ax, y), b.pixel(bx, y)) ? 1 : 0;
        }
        return same == height;
    };
    const QImage& left = Sheet(0, 0);
    const QImage& right = Sheet(0, 1);
    const int top = g.body.top;
    const int height = g.body.Height();
    int shiftedMatches = 0;
    for (int i = 0; i < kOverlap; ++i) {
        ASSERT_TRUE(
            columnsMatch(left, g.body.right - kOverlap + i, right, g.body.left + i, top, height))
            << "overlap column " << i;
        if (i + 1 < kOverlap) {
            shiftedMatches += columnsMatch(left, g.body.right - kOverlap + i + 1, right,
                                           g.body.left + i, top, height)
                                  ? 1
                                  : 0;
        }
    }
    EXPECT_LT(shiftedMatches, kOverlap - 1);
    const QImage& below = Sheet(1, 0);
    for (int i = 0; i < kOverlap; i += 7) {
        for (int x = g.body.left; x < g.body.right; x += 13) {
            ASSERT_TRUE(SameColour(left.pixel(x, g.body.bottom - kOverlap + i),
                                   below.pixel(x, g.body.top + i)))
                << "overlap row " << i;
        }
    }
}

TEST_F(PrintKit, SheetsCarryTheirLabelsMarksAndFooter)
{
    ASSERT_EQ(pages.size(), 7u);
    const std::vector<PdfWord> words = PdfWords(pdf);
    const int band = g.nBand;
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 3; ++column) {
            const int page = 2 + row * 3 + column;
            const int w = std::min(g.body.Width(),
                                   g.grid.nPrintedWidth - column * (g.body.Width() - kOverlap));
            const int h = std::min(g.body.Height(),
                                   g.grid.nPrintedHeight - row * (g.body.Height() - kOverlap));
            const QRect dest(g.body.left, g.body.top, w, h);
            // The sheet's own label in the top left corner, outside the map.
            const QString own = SheetLabel(row, column);
            const PdfWord* label = FindWord(words, page, own, g.footer.top);
            ASSERT_NE(label, nullptr) << own.toStdString();
            EXPECT_LT(CentreInPixels(*label).x(), dest.left());
            EXPECT_LT(CentreInPixels(*label).y(), dest.top());
            // Each neighbour's label in the band of the edge it joins.
            struct Neighbour
            {
                int row, column;
                QRect band;
            };
            const Neighbour neighbours[] = {
                {row - 1, column, QRect(dest.left(), dest.top() - band, w, band)},
                {row + 1, column, QRect(dest.left(), dest.bottom() + 1, w, band)},
                {row, column - 1, QRect(dest.left() - band, dest.top(), band, h)},
                {row, column + 1, QRect(dest.right() + 1, dest.top(), band, h)},
            };
            for (const Neighbour& n : neighbours) {
                const bool exists = n.row >= 0 && n.row < 2 && n.column >= 0 && n.column < 3;
                const PdfWord* word =
                    FindWord(words, page, SheetLabel(n.row, n.column), g.footer.top);
                if (!exists) {
                    continue;
                }
                ASSERT_NE(word, nullptr) << own.toStdString() << " neighbour "
                                         << SheetLabel(n.row, n.column).toStdString();
                EXPECT_TRUE(n.band.contains(CentreInPixels(*word).toPoint()))
                    << own.toStdString() << " neighbour "
                    << SheetLabel(n.row, n.column).toStdString();
            }
            // Trim marks point at the map's corners from the band; alignment
            // marks stand where a neighbour's edge lies, and only where there
            // is a neighbour.
            const QImage& sheet = Sheet(row, column);
            const int markY = dest.top() - band / 3;
            EXPECT_TRUE(IsBlack(sheet.pixel(dest.left(), markY)));
            EXPECT_TRUE(IsBlack(sheet.pixel(dest.left() + w, markY)));
            EXPECT_TRUE(IsBlack(sheet.pixel(dest.left() - band / 2, dest.top())));
            EXPECT_EQ(IsBlack(sheet.pixel(dest.left() + kOverlap, markY)), column > 0)
                << own.toStdString();
            EXPECT_EQ(IsBlack(sheet.pixel(dest.left() + w - kOverlap, markY)), column < 2)
                << own.toStdString();
            EXPECT_EQ(IsBlack(sheet.pixel(dest.left() - band / 3, dest.top() + kOverlap)), row > 0)
                << own.toStdString();
            EXPECT_EQ(IsBlack(sheet.pixel(dest.left() - band / 3, dest.top() + h - kOverlap)),
                      row < 1)
                << own.toStdString();
        }
    }
    const QString text = PdfText(pdf);
    for (const char* label : {"A1", "A2", "A3", "B1", "B2", "B3"}) {
        EXPECT_TRUE(text.contains(QStringLiteral("Quarvel Tessaly - carte-bruit.bmp - planche ") +
                                  QLatin1String(label)))
            << label;
    }
    EXPECT_EQ(text.count(QStringLiteral("Echelle 1:25000")), 6);
    // 1 km at 1:25000 is 4 cm: the footer's bar on every sheet.
    EXPECT_GE(text.count(QStringLiteral("1 km")), 6);
    EXPECT_TRUE(prompts.Log().isEmpty());
}

TEST_F(PrintKit, IndexShowsTheWholeMapWithTheSheetGrid)
{
    ASSERT_FALSE(pages.empty());
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains(
        QStringLiteral("Tableau d'assemblage : 6 planches A4 portrait, échelle 1:25000")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("tableau d'assemblage")));

    const QImage& index = pages[0];
    const QRect& m = g.rcIndexMap;
    // The whole map reduced: it fills the body's width or height.
    EXPECT_TRUE(m.width() == g.body.Width() || m.height() == g.body.Height());
    EXPECT_NEAR(static_cast<double>(m.width()) / m.height(), 1500.0 / 1400.0, 0.01);
    const double s = static_cast<double>(m.width()) / g.grid.nPrintedWidth;
    const std::vector<PdfWord> words = PdfWords(pdf);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QRect w = g.grid.Window(row, column);
            const QRectF cell(m.left() + w.left() * s, m.top() + w.top() * s, w.width() * s,
                              w.height() * s);
            // The label at the cell's centre.
            const PdfWord* label = FindWord(words, 1, SheetLabel(row, column), g.footer.top);
            ASSERT_NE(label, nullptr);
            const QPointF centre = CentreInPixels(*label);
            EXPECT_NEAR(centre.x(), cell.center().x(), 10);
            EXPECT_NEAR(centre.y(), cell.center().y(), 10);
            // The cell's left edge drawn as a black line over the map.
            const int x = static_cast<int>(std::lround(cell.left()));
            int black = 0;
            int looked = 0;
            for (int y = static_cast<int>(cell.top()) + 20; y < cell.bottom() - 20; y += 5) {
                ++looked;
                black += IsBlack(index.pixel(x, y)) ? 1 : 0;
            }
            EXPECT_GE(black, looked * 95 / 100) << SheetLabel(row, column).toStdString();
        }
    }
    // Between the grid lines, the map itself (noise, never white).
    const QPoint inside(m.left() + m.width() / 6, m.top() + m.height() / 5);
    EXPECT_FALSE(IsWhite(index.pixel(inside)));
}

TEST(PrintKitRefusal, LeavesTheFileAsItWasWhenNoKitCanBeMade)
{
    RecordingPrompts prompts;
    const QImage map = NoiseMap(300, 200, 3);
    std::unique_ptr<CTessalyDoc> doc = OpenMapDocument(map, QStringLiteral("petite.bmp"), 96);
    ASSERT_NE(doc, nullptr);
    const QString path = SandboxPath(QStringLiteral("existant.pdf"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("previous");
    }
    // An overlap of half an A4 sheet leaves nothing of each sheet's own.
    EXPECT_FALSE(WritePrintKit(*doc, A4Kit(150), path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("previous"));
    // A folder that does not exist cannot hold the kit.
    EXPECT_FALSE(WritePrintKit(*doc, A4Kit(), SandboxPath(QStringLiteral("absent/kit.pdf"))));
}

} // namespace
