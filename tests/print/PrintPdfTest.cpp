// Prints real PDF files through QPrinter and measures the pages rasterised by
// poppler: page count, the map's size on paper, the tiling of the pages, the
// scale bar and the footer texts.
#include <cmath>
#include <vector>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "MapDocFixture.h"
#include "PdfTestSupport.h"
#include "print/PrintCommands.h"
#include "print/PrintLayout.h"
#include "print/PrintSettings.h"
#include "print/TessalyPrintHelper.h"
#include "tests/support/Programs.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/Sandbox.h"

namespace {

constexpr int kPrinterDpi = 600;
// Four raster pixels per map pixel at 96 DPI and the map scale: from four times
// up poppler replicates image pixels instead of interpolating them.
constexpr int kRasterDpi = 384;

struct PrintedJob
{
    QString strPdf;
    DocRect body;
    DocRect footer;
    int nPageCount = 0;
    int nLineThickness = 0;
    int nBoldHeight = 0;
    int nNormalHeight = 0;
    ScaleBarLayout lastBar;
};

// A4 with no margin but on the right, where rightMargin points are kept off.
void UseA4(QPrinter& printer, const QString& path, double rightMargin = 0)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setResolution(kPrinterDpi);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(0, 0, rightMargin, 0), QPageLayout::Point));
}

PrintedJob PrintDocToPdf(CTessalyDoc& doc, const QString& name, double rightMargin = 0)
{
    PrintedJob job;
    job.strPdf = SandboxPath(name + QStringLiteral(".pdf"));
    QPrinter printer(QPrinter::HighResolution);
    UseA4(printer, job.strPdf, rightMargin);
    CTessalyPrintHelper helper(doc, nullptr);
    EXPECT_TRUE(helper.PrintJob(printer));
    job.body = helper.GetBodyRect();
    job.footer = helper.GetFooterRect();
    job.nPageCount = helper.GetPageCount();
    job.nLineThickness = static_cast<int>(helper.GetCharScale());
    job.nBoldHeight = helper.GetBoldCharHeight();
    job.nNormalHeight = helper.GetNormalCharHeight();
    job.lastBar = helper.GetLastScaleBar();
    return job;
}

bool IsPaper(QRgb pixel)
{
    return qRed(pixel) > 230 && qGreen(pixel) > 230 && qBlue(pixel) > 230;
}

// How the printout of a map at q printer pixels per map pixel is laid out
// on the pages, worked out from the page model itself: the whole printout cut
// into body-sized pieces, row by row; a printout smaller than the body is
// centred in that direction.
struct ExpectedLayout
{
    ExpectedLayout(int mapW, int mapH, double q, const DocRect& b) : body(b), dQ(q)
    {
        nPrintedW = static_cast<int>(mapW * q);
        nPrintedH = static_cast<int>(mapH * q);
        nAcross = (nPrintedW + body.Width() - 1) / body.Width();
        nDown = (nPrintedH + body.Height() - 1) / body.Height();
        nOffsetX = nAcross < 2 ? std::max(0, (body.Width() - nPrintedW) / 2) : 0;
        nOffsetY = nDown < 2 ? std::max(0, (body.Height() - nPrintedH) / 2) : 0;
    }
    DocRect body;
    double dQ;
    int nPrintedW, nPrintedH, nAcross, nDown, nOffsetX, nOffsetY;
};

// Where map pixel index i (along one axis) lands: for each piece of the
// printout it reaches, the piece and the middle raster pixel lying wholly
// inside its share of that piece; -1 when no whole raster pixel is there.
struct Landing
{
    int nPiece;
    int nRaster;
};
std::vector<Landing> LandingsOf(int i, double q, int pieceSize, int printed, int origin, int offset)
{
    const double toRaster = static_cast<double>(kRasterDpi) / kPrinterDpi;
    std::vector<Landing> landings;
    const double from = i * q;
    const double to = std::min((i + 1) * q, static_cast<double>(printed));
    for (int piece = static_cast<int>(from / pieceSize); piece * pieceSize < to; ++piece) {
        const double lo = std::max(from, static_cast<double>(piece) * pieceSize) -
                          piece * pieceSize + origin + offset;
        const double hi = std::min(to, static_cast<double>(piece + 1) * pieceSize) -
                          piece * pieceSize + origin + offset;
        const int first = static_cast<int>(std::ceil(lo * toRaster));
        const int last = static_cast<int>(std::floor(hi * toRaster)) - 1;
        landings.push_back({piece, first <= last ? (first + last) / 2 : -1});
    }
    return landings;
}

// Every map pixel must appear, with its own colour, on each page it reaches,
// at its place there; a pixel cut by a page joint shows its part on each
// side. The pages may be crops whose top-left corner is at origin (raster
// pixels).
void ExpectMapOnPages(const QImage& map, const std::vector<QImage>& pages,
                      const ExpectedLayout& layout, const QPoint& origin = QPoint())
{
    int wrong = 0;
    int checked = 0;
    for (int y = 0; y < map.height(); ++y) {
        const std::vector<Landing> rows = LandingsOf(
            y, layout.dQ, layout.body.Height(), layout.nPrintedH, layout.body.top, layout.nOffsetY);
        for (int x = 0; x < map.width(); ++x) {
            const std::vector<Landing> columns =
                LandingsOf(x, layout.dQ, layout.body.Width(), layout.nPrintedW, layout.body.left,
                           layout.nOffsetX);
            for (const Landing& row : rows) {
                for (const Landing& column : columns) {
                    if (row.nRaster < 0 || column.nRaster < 0) {
                        continue;
                    }
                    const int page = row.nPiece * layout.nAcross + column.nPiece;
                    ASSERT_LT(page, static_cast<int>(pages.size()));
                    const QRgb printed =
                        pages[page].pixel(column.nRaster - origin.x(), row.nRaster - origin.y());
                    const QRgb source = map.pixel(x, y);
                    ++checked;
                    if (std::abs(qRed(printed) - qRed(source)) > 3 ||
                        std::abs(qGreen(printed) - qGreen(source)) > 3 ||
                        std::abs(qBlue(printed) - qBlue(source)) > 3) {
                        if (++wrong <= 5) {
                            ADD_FAILURE() << "map pixel " << x << "," << y << " on page "
                                          << page + 1 << " printed as " << std::hex << printed
                                          << " instead of " << source;
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GE(checked, map.width() * map.height()) << "every map pixel was looked at";
}

// The first and last non-paper pixels of one row (or column) of a 600-DPI crop.
std::pair<int, int> InkExtent(const QImage& strip, bool bHorizontal)
{
    const int length = bHorizontal ? strip.width() : strip.height();
    int first = -1;
    int last = -1;
    for (int i = 0; i < length; ++i) {
        const QRgb pixel = bHorizontal ? strip.pixel(i, 0) : strip.pixel(0, i);
        if (!IsPaper(pixel)) {
            if (first < 0) {
                first = i;
            }
            last = i;
        }
    }
    return {first, last};
}

// Measures, at the printer's own resolution, the printed width and height of
// the map summed over the pages of the first row and column. Rasterised
// without antialiasing, poppler also paints the pixel just past a filled
// area's far edge, so an extent runs from its first pixel to that one.
QSize MeasurePrintedSize(const PrintedJob& job, const ExpectedLayout& layout, int pageW, int pageH)
{
    int width = 0;
    const int midY =
        job.body.top + layout.nOffsetY + std::min(layout.nPrintedH, job.body.Height()) / 2;
    const std::vector<QImage> rows =
        Rasterise(job.strPdf, kPrinterDpi, QRect(0, midY, pageW, 1), false);
    for (int col = 0; col < layout.nAcross && col < static_cast<int>(rows.size()); ++col) {
        const auto [first, last] = InkExtent(rows[col], true);
        if (col == 0) {
            EXPECT_EQ(first, job.body.left + layout.nOffsetX);
        }
        width += last - first;
    }
    int height = 0;
    const int midX = job.body.left + layout.nOffsetX + 3;
    const std::vector<QImage> columns =
        Rasterise(job.strPdf, kPrinterDpi, QRect(midX, 0, 1, pageH), false);
    for (int row = 0; row < layout.nDown; ++row) {
        const int page = row * layout.nAcross;
        if (page >= static_cast<int>(columns.size())) {
            break;
        }
        // The body and the row below it; the footer's rule lies lower.
        const QImage body = columns[page].copy(0, job.body.top, 1, job.body.Height() + 1);
        const auto [first, last] = InkExtent(body, false);
        if (row == 0) {
            EXPECT_EQ(first, layout.nOffsetY);
        }
        height += last - first;
    }
    return QSize(width, height);
}

// The scale bar's length in printer pixels, measured on the first page's
// footer: the longest dark run in the rows of the bar (a third of a bold line
// above the text line, one line thickness high), less the right tick's
// thickness.
double MeasureScaleBar(const PrintedJob& job, int pageW)
{
    const int textTop = job.footer.Height() - job.nNormalHeight;
    const int barTop = job.footer.top + textTop - job.nBoldHeight / 3;
    const std::vector<QImage> rows = Rasterise(
        job.strPdf, kPrinterDpi, QRect(0, barTop, pageW, std::max(1, job.nLineThickness)));
    if (rows.empty()) {
        return -1;
    }
    const QImage& bar = rows[0];
    int best = 0;
    for (int y = 0; y < bar.height(); ++y) {
        int run = 0;
        for (int x = 0; x < bar.width(); ++x) {
            run = qGray(bar.pixel(x, y)) < 128 ? run + 1 : 0;
            best = std::max(best, run);
        }
    }
    return best - job.nLineThickness;
}

class PrintToPdf : public ::testing::Test
{
protected:
    void SetUp() override
    {
        map = NoiseMap(1200, 900, 7);
        doc = OpenMapDocument(map, QStringLiteral("carte-bruit.bmp"));
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(doc->GetResolution(), 96.0);
        doc->SetScale(1, 25000);
        SetStoredUserScale(-1, -1);
    }
    void TearDown() override { SetPrintScaleMode(PrintAtMapScale); }

    QImage map;
    std::unique_ptr<CTessalyDoc> doc;
    RecordingPrompts prompts;
    // A4 at 600 DPI.
    const int pageW = 4960;
    const int pageH = 7016;
};

TEST_F(PrintToPdf, MapScalePrintsTrueToScaleOverTiledPages)
{
    // 3200 / 96 = 33.3 inches: five A4 pages across, one down. A right
    // margin of 5 points leaves a body of 4896 pixels, 783.36
    // map pixels: the joints between pages fall inside map pixels, where
    // rounding each page's share on its own would lose or repeat a column.
    map = NoiseMap(3200, 400, 9);
    doc = OpenMapDocument(map, QStringLiteral("carte-bruit.bmp"));
    ASSERT_NE(doc, nullptr);
    doc->SetScale(1, 25000);
    SetPrintScaleMode(PrintAtMapScale);
    const PrintedJob job = PrintDocToPdf(*doc, QStringLiteral("map-scale"), 5);
    const double share = job.body.Width() / 6.25;
    ASSERT_GT(share - std::floor(share), 0.2) << job.body.Width();
    const ExpectedLayout layout(3200, 400, kPrinterDpi / 96.0, job.body);
    EXPECT_EQ(layout.nAcross, 5);
    EXPECT_EQ(layout.nDown, 1);
    EXPECT_EQ(job.nPageCount, 5);
    EXPECT_EQ(PdfPageCount(job.strPdf), 5);

    const QSize printed = MeasurePrintedSize(job, layout, pageW, pageH);
    EXPECT_LE(std::abs(printed.width() - 3200.0 / 96 * kPrinterDpi), 1.0);
    EXPECT_LE(std::abs(printed.height() - 400.0 / 96 * kPrinterDpi), 1.0);

    // Only the rows that hold the map, to keep the pictures small.
    const double toRaster = static_cast<double>(kRasterDpi) / kPrinterDpi;
    const QRect rows(0, static_cast<int>((job.body.top + layout.nOffsetY) * toRaster) - 2,
                     static_cast<int>(pageW * toRaster) + 1,
                     static_cast<int>(layout.nPrintedH * toRaster) + 4);
    const std::vector<QImage> pages = Rasterise(job.strPdf, kRasterDpi, rows);
    ASSERT_EQ(pages.size(), 5u);
    ExpectMapOnPages(map, pages, layout, rows.topLeft());

    const QString text = PdfText(job.strPdf);
    for (int page = 1; page <= 5; ++page) {
        EXPECT_TRUE(text.contains(
            QStringLiteral("Quarvel Tessaly - carte-bruit.bmp - page %1/5").arg(page)))
            << text.toStdString();
    }
    EXPECT_EQ(text.count(QStringLiteral("Echelle 1:25000")), 5);
    EXPECT_EQ(text.count(QStringLiteral("1 km")), 5);

    // 1 km at 1:25000 is 4 cm on paper.
    ASSERT_TRUE(job.lastBar.bShown);
    EXPECT_NEAR(MeasureScaleBar(job, pageW), 0.04 / 0.0254 * kPrinterDpi, 2.0);
    EXPECT_TRUE(prompts.Log().isEmpty());
}

TEST_F(PrintToPdf, FitToPageUsesARoundedScaleAndRestoresThePrintScale)
{
    SetPrintScaleMode(PrintFitToPage);
    const PrintedJob job = PrintDocToPdf(*doc, QStringLiteral("fit-page"));
    EXPECT_EQ(job.nPageCount, 1);
    EXPECT_EQ(PdfPageCount(job.strPdf), 1);

    const QString text = PdfText(job.strPdf);
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("Echelle 1:(\\d+)")).match(text);
    ASSERT_TRUE(match.hasMatch()) << text.toStdString();
    const int den = match.captured(1).toInt();
    EXPECT_FALSE(text.contains(QStringLiteral(" - page ")));
    // The map fills the body's width at that scale.
    const double q = kPrinterDpi / 96.0 * 25000.0 / den;
    const ExpectedLayout layout(1200, 900, q, job.body);
    EXPECT_LE(layout.nPrintedW - job.body.Width(), 3);
    EXPECT_GE(layout.nPrintedW, job.body.Width() * 0.999);

    const QSize printed = MeasurePrintedSize(job, layout, pageW, pageH);
    EXPECT_LE(std::abs(printed.width() - std::min(1200 * q, double(job.body.Width()))), 1.0);
    EXPECT_LE(std::abs(printed.height() - 900 * q), 1.0);
    EXPECT_EQ(doc->GetPrintScale(), doc->GetScale());
}

TEST_F(PrintToPdf, UserScalePrintsAtThatScaleAndFallsBackToTheMapScale)
{
    SetPrintScaleMode(PrintAtUserScale);
    // No user scale yet: exactly as at the map scale.
    PrintedJob job = PrintDocToPdf(*doc, QStringLiteral("user-unset"));
    EXPECT_EQ(job.nPageCount, 2);
    EXPECT_EQ(PdfText(job.strPdf).count(QStringLiteral("Echelle 1:25000")), 2);

    SetStoredUserScale(1, 50000);
    job = PrintDocToPdf(*doc, QStringLiteral("user-50000"));
    EXPECT_EQ(job.nPageCount, 1);
    const ExpectedLayout layout(1200, 900, kPrinterDpi / 96.0 / 2, job.body);
    EXPECT_GT(layout.nOffsetX, 0) << "a map smaller than the page is centred";
    EXPECT_GT(layout.nOffsetY, 0);
    const QSize printed = MeasurePrintedSize(job, layout, pageW, pageH);
    EXPECT_LE(std::abs(printed.width() - 1200.0 / 96 / 2 * kPrinterDpi), 1.0);
    EXPECT_LE(std::abs(printed.height() - 900.0 / 96 / 2 * kPrinterDpi), 1.0);
    const QString text = PdfText(job.strPdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Echelle 1:50000")));
    EXPECT_TRUE(text.contains(QStringLiteral("Quarvel Tessaly - carte-bruit.bmp")));
    EXPECT_EQ(doc->GetPrintScale(), doc->GetScale());
}

TEST_F(PrintToPdf, TitleTooLongForABarLeavesTheBarOut)
{
    doc->SetTitle(QString(300, QLatin1Char('x')));
    SetPrintScaleMode(PrintAtMapScale);
    const PrintedJob job = PrintDocToPdf(*doc, QStringLiteral("long-title"));
    EXPECT_FALSE(job.lastBar.bShown);
    EXPECT_EQ(PdfPageCount(job.strPdf), 2);
    const QString text = PdfText(job.strPdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Quarvel Tessaly - xxxx")));
    EXPECT_FALSE(text.contains(QStringLiteral("1 km")));
}

TEST_F(PrintToPdf, PrintMapHonoursThePrintersPageRange)
{
    SetPrintScaleMode(PrintAtMapScale);
    const QString path = SandboxPath(QStringLiteral("range.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    UseA4(printer, path);
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(2, 5);
    EXPECT_TRUE(PrintMap(*doc, printer, nullptr));
    EXPECT_EQ(PdfPageCount(path), 1);
    EXPECT_TRUE(PdfText(path).contains(QStringLiteral("page 2/2")));
}

} // namespace
