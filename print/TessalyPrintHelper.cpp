#include "print/TessalyPrintHelper.h"

#include <algorithm>

#include <QImage>
#include <QPainter>
#include <QPrinter>

#include "document/TessalyDoc.h"
#include "document/UserPrompts.h"
#include "print/PrintDrawing.h"
#include "print/PrintSettings.h"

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

    const PrintFooterStyle style = MeasureFooterStyle(&printer, m_nDpiY, m_pView);
    m_boldFont = style.boldFont;
    m_normalFont = style.normalFont;
    m_nBoldCharWidth = style.nBoldCharWidth;
    m_nBoldCharHeight = style.nBoldCharHeight;
    m_nNormalCharWidth = style.nNormalCharWidth;
    m_nNormalCharHeight = style.nNormalCharHeight;
    m_dCharScale = style.dCharScale;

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
    const QImage* image = m_doc.LockImage();
    const bool bDrawn = image != nullptr && DrawMapShare(painter, *image, p.rcDest, p.rcSource);
    m_doc.UnlockImage();
    if (!bDrawn) {
        Prompts().MessageBox(QStringLiteral("Erreur d'impression inconnue"),
                             QStringLiteral("Impossible d'imprimer la carte..."),
                             UserPrompts::PromptIcon::Error, false);
    }
}

void CTessalyPrintHelper::DrawPageFooter(QPainter& painter, int page)
{
    const PrintFooterStyle style{m_boldFont,        m_normalFont,       m_nBoldCharWidth,
                                 m_nBoldCharHeight, m_nNormalCharWidth, m_nNormalCharHeight,
                                 m_dCharScale};
    m_lastBar = DrawPrintFooter(painter, style, m_rcFooter,
                                FooterTitle(m_doc.GetTitle(), page, m_nPageCount),
                                m_doc.GetPrintScale(), m_nDpiX);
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
