#include "print/TessalyPrintHelper.h"

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QWidget>

#include "document/TessalyDoc.h"
#include "document/UserPrompts.h"
#include "print/PrintSettings.h"

namespace {

const QString kLetters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");

// A 10-point Arial of the printer; on Linux fontconfig gives the
// metric-compatible Liberation Sans for it.
QFont FooterFont(int dpiY, QFont::Weight weight)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(std::max(1, (10 * dpiY + 36) / 72));
    font.setWeight(weight);
    font.setItalic(false);
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}

void FillRect(QPainter& painter, int left, int top, int right, int bottom)
{
    if (right > left && bottom > top) {
        painter.fillRect(QRect(left, top, right - left, bottom - top), Qt::black);
    }
}

} // namespace

CTessalyPrintHelper::CTessalyPrintHelper(CTessalyDoc& doc, QWidget* view)
    : m_doc(doc), m_pView(view)
{
}

CTessalyPrintHelper::~CTessalyPrintHelper()
{
    EndPrinting();
}

void CTessalyPrintHelper::PreparePrinting()
{
    EndPrinting();
    m_nBoldCharWidth = m_nBoldCharHeight = 0;
    m_nNormalCharWidth = m_nNormalCharHeight = 0;
    m_rcHeader = m_rcFooter = m_rcBody = m_rcPrintable = m_rcPage = DocRect{};
    m_nMarginLeft = m_nMarginTop = m_nMarginRight = m_nMarginBottom = 10;
    m_nHeaderLines = 0;
    m_nFooterLines = 2;
    m_lastBar = ScaleBarLayout{};
}

bool CTessalyPrintHelper::BeginPrinting(QPrinter& printer)
{
    m_nMode = GetPrintScaleMode();
    m_nDpiX = printer.logicalDpiX();
    m_nDpiY = printer.logicalDpiY();

    m_boldFont = FooterFont(m_nDpiY, QFont::Bold);
    m_normalFont = FooterFont(m_nDpiY, QFont::Normal);
    const QFontMetrics bold(m_boldFont, &printer);
    const QFontMetrics normal(m_normalFont, &printer);
    m_nBoldCharWidth = bold.horizontalAdvance(kLetters) / 52;
    m_nBoldCharHeight = bold.height();
    m_nNormalCharWidth = normal.horizontalAdvance(kLetters) / 52;
    m_nNormalCharHeight = normal.height();
    const QFontMetrics screen(m_pView != nullptr ? m_pView->font() : QApplication::font());
    const int screenWidth = screen.averageCharWidth();
    m_dCharScale = screenWidth > 0 ? static_cast<double>(m_nNormalCharWidth) / screenWidth : 1.0;

    const int w = printer.width();
    const int h = printer.height();
    m_rcPage = DocRect{0, 0, w, h};
    m_rcPrintable = DocRect{m_nMarginLeft, m_nMarginTop, w - m_nMarginRight, h - m_nMarginBottom};
    m_rcHeader = DocRect{m_rcPrintable.left, m_rcPrintable.top, m_rcPrintable.right,
                         m_rcPrintable.top + m_nHeaderLines * m_nBoldCharHeight};
    m_rcFooter =
        DocRect{m_rcPrintable.left, m_rcPrintable.bottom - m_nFooterLines * m_nNormalCharHeight,
                m_rcPrintable.right, m_rcPrintable.bottom};
    m_rcBody = DocRect{m_rcPrintable.left, m_rcHeader.bottom, m_rcPrintable.right, m_rcFooter.top};
    CountPages();
    return m_rcBody.Width() > 0 && m_rcBody.Height() > 0 && m_nPageCount > 0;
}

MapOnPrinter CTessalyPrintHelper::CurrentMap() const
{
    MapOnPrinter m;
    m.nMapWidth = m_doc.GetMapWidth();
    m.nMapHeight = m_doc.GetMapHeight();
    m.dMapDpi = m_doc.GetResolution();
    m.mapScale = m_doc.GetScale();
    m.nDpiX = m_nDpiX;
    m.nDpiY = m_nDpiY;
    return m;
}

int CTessalyPrintHelper::CountPages()
{
    const MapOnPrinter m = CurrentMap();
    const double factor = RatioValue(GetUserScale(m.mapScale)) / RatioValue(m.mapScale);
    m_nPageCount = CountPrintPages(m_nMode, m, m_rcBody.Width(), m_rcBody.Height(), factor);
    return m_nPageCount;
}

void CTessalyPrintHelper::PrintPage(QPainter& painter, int page)
{
    const ScaleRatio mapScale = m_doc.GetScale();
    if (m_nMode == PrintFitToPage) {
        const ScaleRatio fit = FitToPageScale(CurrentMap(), m_rcBody.Width(), m_rcBody.Height());
        m_doc.SetPrintScale(fit.numerator, fit.denominator);
    } else if (m_nMode == PrintAtUserScale) {
        const ScaleRatio user = GetUserScale(mapScale);
        m_doc.SetPrintScale(user.numerator, user.denominator);
    }
    DrawPageBody(painter, page);
    DrawPageFooter(painter, page);
    if (m_nMode == PrintFitToPage || m_nMode == PrintAtUserScale) {
        m_doc.SetPrintScale(mapScale.numerator, mapScale.denominator);
    }
}

void CTessalyPrintHelper::DrawPageBody(QPainter& painter, int page)
{
    const PageBodyPlacement p = PlacePageBody(page, m_rcBody, CurrentMap(), m_doc.GetPrintScale());
    if (p.bEmpty) {
        return;
    }
    bool bDrawn = false;
    const QImage* image = m_doc.LockImage();
    if (image != nullptr && !image->isNull()) {
        // Whole map pixels around the page's exact share, placed so that the
        // share lands on the destination; the clip cuts what lies beyond, so
        // neighbouring pages meet without a gap or an overlap.
        const QRect source = p.rcSource.toAlignedRect() & image->rect();
        if (!source.isEmpty()) {
            const double sx = p.rcDest.width() / p.rcSource.width();
            const double sy = p.rcDest.height() / p.rcSource.height();
            const QRectF target(p.rcDest.x() + (source.x() - p.rcSource.x()) * sx,
                                p.rcDest.y() + (source.y() - p.rcSource.y()) * sy,
                                source.width() * sx, source.height() * sy);
            painter.save();
            painter.setClipRect(p.rcDest);
            // Enlarged map pixels stay sharp; a reduced map is averaged.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, sx < 1.0 || sy < 1.0);
            painter.setRenderHint(QPainter::LosslessImageRendering, true);
            painter.drawImage(target, *image, QRectF(source));
            painter.restore();
            bDrawn = true;
        }
    }
    m_doc.UnlockImage();
    if (!bDrawn) {
        Prompts().MessageBox(QStringLiteral("Erreur d'impression inconnue"),
                             QStringLiteral("Impossible d'imprimer la carte..."),
                             UserPrompts::PromptIcon::Error, false);
    }
}

void CTessalyPrintHelper::DrawPageFooter(QPainter& painter, int page)
{
    const int t = static_cast<int>(m_dCharScale);
    const DocRect& fb = m_rcFooter;
    const int hb = m_nBoldCharHeight;
    const int hn = m_nNormalCharHeight;

    painter.save();
    painter.setFont(m_normalFont);
    painter.setPen(Qt::black);
    painter.setBackgroundMode(Qt::TransparentMode);
    const QFontMetrics metrics(m_normalFont, painter.device());

    FillRect(painter, fb.left, fb.top + hb / 3, fb.right, fb.top + hb / 3 + t);

    const DocRect line{fb.left, fb.bottom - hn, fb.right, fb.bottom};
    const QString title = FooterTitle(m_doc.GetTitle(), page, m_nPageCount);
    painter.drawText(line.ToQRect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, title);
    const int freeLeft = line.left + metrics.horizontalAdvance(title);

    const ScaleRatio printScale = m_doc.GetPrintScale();
    const QString scaleText =
        QStringLiteral("Echelle %1:%2").arg(printScale.numerator).arg(printScale.denominator);
    painter.drawText(line.ToQRect(), Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, scaleText);
    const int freeRight = line.right - metrics.horizontalAdvance(scaleText);

    // A title too long for the page leaves no room for a bar: the footer is
    // then drawn without it.
    m_lastBar = LayoutScaleBar(freeLeft, freeRight, printScale, m_nDpiX);
    if (m_lastBar.bShown) {
        const int y0 = line.top - hb / 3;
        FillRect(painter, m_lastBar.nLeft, y0, m_lastBar.nRight, y0 + t);
        FillRect(painter, m_lastBar.nLeft, y0 + t - hb / 6, m_lastBar.nLeft + t, y0 + hb / 6);
        FillRect(painter, m_lastBar.nRight, y0 + t - hb / 6, m_lastBar.nRight + t, y0 + hb / 6);
        const DocRect labelRect{m_lastBar.nLeft, line.top, m_lastBar.nRight, line.top + hb};
        painter.drawText(labelRect.ToQRect(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                         ScaleBarLabel(m_lastBar.nExponent));
    }
    painter.restore();
}

void CTessalyPrintHelper::EndPrinting()
{
    m_boldFont = QFont();
    m_normalFont = QFont();
}

bool CTessalyPrintHelper::PrintJob(QPrinter& printer, bool bAllPages)
{
    PreparePrinting();
    if (!BeginPrinting(printer)) {
        EndPrinting();
        Prompts().MessageBox(QStringLiteral("Erreur d'impression inconnue"),
                             QStringLiteral("Impossible d'imprimer la carte..."),
                             UserPrompts::PromptIcon::Error, false);
        return false;
    }
    int first = 1;
    int last = m_nPageCount;
    if (!bAllPages && printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::max(first, printer.fromPage());
        last = std::min(last, printer.toPage());
    }
    if (first > last) {
        EndPrinting();
        return true;
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        EndPrinting();
        Prompts().MessageBox(QStringLiteral("Erreur d'impression inconnue"),
                             QStringLiteral("Impossible d'imprimer la carte..."),
                             UserPrompts::PromptIcon::Error, false);
        return false;
    }
    for (int page = first; page <= last; ++page) {
        if (page != first) {
            printer.newPage();
        }
        PrintPage(painter, page);
    }
    painter.end();
    EndPrinting();
    return true;
}
