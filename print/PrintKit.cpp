#include "print/PrintKit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QFontMetrics>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include "document/TessalyDoc.h"
#include "print/PrintDrawing.h"

namespace {

// The index page's scale: the print scale times the reduction, to four
// significant digits as the fit-to-page scale is.
ScaleRatio ReducedScale(const ScaleRatio& printScale, double reduction)
{
    const double r = RatioValue(printScale) * reduction;
    const double v = r < 1.0 ? 1.0 / r : r;
    const int n = static_cast<int>(std::clamp(std::lround(v), 1L, 2147483647L));
    return r < 1.0 ? ScaleRatio{1, n} : ScaleRatio{n, 1};
}

class KitPainter
{
public:
    KitPainter(QPainter& painter, const PrintFooterStyle& style, const PrintKitGeometry& g,
               const QString& docTitle, int dpi)
        : m_painter(painter), m_style(style), m_g(g), m_strDocTitle(docTitle), m_nDpi(dpi),
          m_nLine(std::max(1, static_cast<int>(style.dCharScale)))
    {
    }

    void DrawIndex(const QImage& map, const QString& summary);
    // False when the map could not be drawn.
    bool DrawSheet(const QImage& map, int row, int column);

private:
    void Line(int x0, int y0, int x1, int y1);
    void Label(const QRect& box, const QString& text, bool bBold, int flags = Qt::AlignCenter);
    void TrimMarks(const QRect& dest);
    void AlignmentMarks(const QRect& dest, int row, int column);
    void NeighbourLabels(const QRect& dest, int row, int column);

    QPainter& m_painter;
    const PrintFooterStyle& m_style;
    const PrintKitGeometry& m_g;
    QString m_strDocTitle;
    int m_nDpi;
    int m_nLine; // thickness of marks and grid lines
};

void KitPainter::Line(int x0, int y0, int x1, int y1)
{
    // Filled rectangles: their pixels are where they are asked to be, at any
    // resolution, which pens of a given width do not promise.
    const int half = m_nLine / 2;
    if (x0 == x1) {
        m_painter.fillRect(QRect(x0 - half, std::min(y0, y1), m_nLine, std::abs(y1 - y0)),
                           Qt::black);
    } else {
        m_painter.fillRect(QRect(std::min(x0, x1), y0 - half, std::abs(x1 - x0), m_nLine),
                           Qt::black);
    }
}

void KitPainter::Label(const QRect& box, const QString& text, bool bBold, int flags)
{
    m_painter.setFont(bBold ? m_style.boldFont : m_style.normalFont);
    m_painter.setPen(Qt::black);
    m_painter.drawText(box, flags | Qt::TextSingleLine, text);
}

void KitPainter::TrimMarks(const QRect& dest)
{
    // Corner marks in the band, pointing at the map's corners without
    // touching the map.
    const int gap = m_g.nBand / 5;
    const int reach = m_g.nBand * 9 / 10;
    const int left = dest.left();
    const int top = dest.top();
    const int right = dest.left() + dest.width();
    const int bottom = dest.top() + dest.height();
    for (const int x : {left, right}) {
        Line(x, top - reach, x, top - gap);
        Line(x, bottom + gap, x, bottom + reach);
    }
    for (const int y : {top, bottom}) {
        Line(left - reach, y, left - gap, y);
        Line(right + gap, y, right + reach, y);
    }
}

void KitPainter::AlignmentMarks(const QRect& dest, int row, int column)
{
    // Where a neighbour's map ends inside this sheet's map: short marks in
    // the band on both sides, to lay that neighbour's edge on.
    const int gap = m_g.nBand / 5;
    const int reach = m_g.nBand / 2;
    const int left = dest.left();
    const int top = dest.top();
    const int right = dest.left() + dest.width();
    const int bottom = dest.top() + dest.height();
    std::vector<int> xs;
    std::vector<int> ys;
    if (column > 0) {
        xs.push_back(left + m_g.grid.nOverlapX);
    }
    if (column + 1 < m_g.grid.nAcross) {
        xs.push_back(right - m_g.grid.nOverlapX);
    }
    if (row > 0) {
        ys.push_back(top + m_g.grid.nOverlapY);
    }
    if (row + 1 < m_g.grid.nDown) {
        ys.push_back(bottom - m_g.grid.nOverlapY);
    }
    for (const int x : xs) {
        Line(x, top - reach, x, top - gap);
        Line(x, bottom + gap, x, bottom + reach);
    }
    for (const int y : ys) {
        Line(left - reach, y, left - gap, y);
        Line(right + gap, y, right + reach, y);
    }
}

void KitPainter::NeighbourLabels(const QRect& dest, int row, int column)
{
    const int band = m_g.nBand;
    const int right = dest.left() + dest.width();
    const int bottom = dest.top() + dest.height();
    if (row > 0) {
        Label(QRect(dest.left(), dest.top() - band, dest.width(), band),
              SheetLabel(row - 1, column), false);
    }
    if (row + 1 < m_g.grid.nDown) {
        Label(QRect(dest.left(), bottom, dest.width(), band), SheetLabel(row + 1, column), false);
    }
    if (column > 0) {
        Label(QRect(dest.left() - band, dest.top(), band, dest.height()),
              SheetLabel(row, column - 1), false);
    }
    if (column + 1 < m_g.grid.nAcross) {
        Label(QRect(right, dest.top(), band, dest.height()), SheetLabel(row, column + 1), false);
    }
}

bool KitPainter::DrawSheet(const QImage& map, int row, int column)
{
    const QRect window = m_g.grid.Window(row, column);
    const QRect dest(m_g.body.left, m_g.body.top, window.width(), window.height());
    const double qx = m_g.q.x();
    const double qy = m_g.q.y();
    const QRectF source(window.x() / qx, window.y() / qy, window.width() / qx,
                        window.height() / qy);
    const bool bDrawn = DrawMapShare(m_painter, map, dest, source);
    TrimMarks(dest);
    AlignmentMarks(dest, row, column);
    const QString label = SheetLabel(row, column);
    Label(QRect(m_g.body.left - m_g.nBand, m_g.body.top - m_g.nBand, m_g.nBand, m_g.nBand), label,
          true);
    NeighbourLabels(dest, row, column);
    const QString title = FooterTitle(m_strDocTitle, 1, 1) + QStringLiteral(" - planche ") + label;
    DrawPrintFooter(m_painter, m_style, m_g.footer, title, m_g.printScale, m_nDpi);
    return bDrawn;
}

void KitPainter::DrawIndex(const QImage& map, const QString& summary)
{
    const QRect& dest = m_g.rcIndexMap;
    // Reduced before it is drawn, so that the index carries a page's worth
    // of pixels rather than the whole map's.
    const QImage reduced =
        dest.width() < map.width()
            ? map.scaled(dest.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            : map;
    DrawMapShare(m_painter, reduced, dest, QRectF(reduced.rect()));
    const double s = static_cast<double>(dest.width()) / m_g.grid.nPrintedWidth;
    const double t = static_cast<double>(dest.height()) / m_g.grid.nPrintedHeight;
    for (int row = 0; row < m_g.grid.nDown; ++row) {
        for (int column = 0; column < m_g.grid.nAcross; ++column) {
            const QRect w = m_g.grid.Window(row, column);
            const int x0 = dest.left() + static_cast<int>(std::lround(w.left() * s));
            const int y0 = dest.top() + static_cast<int>(std::lround(w.top() * t));
            const int x1 = dest.left() + static_cast<int>(std::lround((w.left() + w.width()) * s));
            const int y1 = dest.top() + static_cast<int>(std::lround((w.top() + w.height()) * t));
            Line(x0, y0, x1, y0);
            Line(x0, y1, x1, y1);
            Line(x0, y0, x0, y1);
            Line(x1, y0, x1, y1);
            // The label on a white patch, readable over any map.
            const QString label = SheetLabel(row, column);
            const QFontMetrics metrics(m_style.boldFont, m_painter.device());
            QRect box = metrics.boundingRect(label).adjusted(-m_nLine * 2, 0, m_nLine * 2, 0);
            box.moveCenter(QPoint((x0 + x1) / 2, (y0 + y1) / 2));
            m_painter.fillRect(box, Qt::white);
            Label(box, label, true);
        }
    }
    Label(QRect(m_g.body.left, m_g.body.top - m_g.nBand, m_g.body.Width(), m_g.nBand), summary,
          true, Qt::AlignLeft | Qt::AlignVCenter);
    const ScaleRatio indexScale = ReducedScale(m_g.printScale, s);
    DrawPrintFooter(m_painter, m_style, m_g.footer,
                    FooterTitle(m_strDocTitle, 1, 1) + QStringLiteral(" - tableau d'assemblage"),
                    indexScale, m_nDpi);
}

// The layout on a writer already set to the page and the resolution.
bool LayoutKit(const CTessalyDoc& doc, const PrintKitOptions& options,
               const PrintFooterStyle& style, const QPdfWriter& writer, PrintKitGeometry* g)
{
    const int w = writer.width();
    const int h = writer.height();
    g->page = DocRect{0, 0, w, h};
    g->nBand = std::max(MillimetresToPixels(10, options.nDpi), 2 * style.nBoldCharHeight);
    const int footerHeight = 2 * style.nNormalCharHeight;
    g->footer = DocRect{g->nBand, h - footerHeight, w - g->nBand, h};
    g->body = DocRect{g->nBand, g->nBand, w - g->nBand, h - footerHeight - g->nBand};
    g->printScale = doc.GetPrintScale();
    MapOnPrinter m;
    m.nMapWidth = doc.GetMapWidth();
    m.nMapHeight = doc.GetMapHeight();
    m.dMapDpi = doc.GetResolution();
    m.mapScale = doc.GetScale();
    m.nDpiX = m.nDpiY = options.nDpi;
    g->q = PrinterPixelsPerMapPixel(m, g->printScale);
    const PageBodyPlacement placed = PlacePageBody(1, g->body, m, g->printScale);
    if (placed.nPrintedWidth <= 0 || placed.nPrintedHeight <= 0) {
        return false;
    }
    const int overlap = MillimetresToPixels(options.dOverlapMm, options.nDpi);
    g->grid = LayoutPrintKit(placed.nPrintedWidth, placed.nPrintedHeight, g->body.Width(),
                             g->body.Height(), overlap, overlap);
    if (!g->grid.IsValid()) {
        return false;
    }
    const double reduction =
        std::min(static_cast<double>(g->body.Width()) / g->grid.nPrintedWidth,
                 static_cast<double>(g->body.Height()) / g->grid.nPrintedHeight);
    g->rcIndexMap = QRect(g->body.left, g->body.top,
                          std::max(1, static_cast<int>(g->grid.nPrintedWidth * reduction)),
                          std::max(1, static_cast<int>(g->grid.nPrintedHeight * reduction)));
    return true;
}

} // namespace

QString PaperDescription(const QPageLayout& layout)
{
    return layout.pageSize().name() + (layout.orientation() == QPageLayout::Landscape
                                           ? QStringLiteral(" paysage")
                                           : QStringLiteral(" portrait"));
}

bool WritePrintKit(CTessalyDoc& doc, const PrintKitOptions& options, const QString& path,
                   PrintKitGeometry* pGeometry)
{
    if (!doc.IsMapShown() || options.nDpi <= 0 || !(options.dOverlapMm >= 0)) {
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    bool bWritten = false;
    {
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("Quarvel Tessaly"));
        writer.setTitle(doc.GetTitle());
        writer.setResolution(options.nDpi);
        writer.setPageLayout(options.pageLayout);
        const PrintFooterStyle style = MeasureFooterStyle(&writer, options.nDpi, nullptr);
        PrintKitGeometry g;
        if (LayoutKit(doc, options, style, writer, &g)) {
            if (pGeometry != nullptr) {
                *pGeometry = g;
            }
            const QString summary =
                QStringLiteral("Tableau d'assemblage : %1 planches %2, échelle %3:%4")
                    .arg(g.grid.SheetCount())
                    .arg(PaperDescription(options.pageLayout))
                    .arg(g.printScale.numerator)
                    .arg(g.printScale.denominator);
            QPainter painter;
            const QImage* image = doc.LockImage();
            if (image != nullptr && !image->isNull() && painter.begin(&writer)) {
                KitPainter kit(painter, style, g, doc.GetTitle(), options.nDpi);
                kit.DrawIndex(*image, summary);
                bWritten = true;
                for (int row = 0; row < g.grid.nDown && bWritten; ++row) {
                    for (int column = 0; column < g.grid.nAcross && bWritten; ++column) {
                        bWritten = writer.newPage() && kit.DrawSheet(*image, row, column);
                    }
                }
                bWritten = painter.end() && bWritten;
            }
            doc.UnlockImage();
        }
    }
    if (!bWritten) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
