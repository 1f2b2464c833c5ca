#pragma once

#include <QFont>
#include <QString>

#include "document/ScaleRatio.h"
#include "print/PrintLayout.h"

class CTessalyDoc;
class QPainter;
class QPrinter;
class QWidget;

// Prints the document's map at a true scale over as many pages as it needs,
// each page with a footer: a rule, the title and page number, the scale used
// and a scale bar of a round length. The print scale mode and the user scale
// come from the application's print settings (print/PrintSettings.h).
//
// A job runs PreparePrinting, BeginPrinting once, PrintPage for each page and
// EndPrinting; PrintJob does all of it. The print preview runs the same steps
// on its preview printer. User-interface thread only; the map image is read
// under the document's image lock around each page body.
class CTessalyPrintHelper
{
public:
    // view: the window whose font gives the screen's character width (the
    // application's font when null).
    CTessalyPrintHelper(CTessalyDoc& doc, QWidget* view);
    virtual ~CTessalyPrintHelper();

    CTessalyPrintHelper(const CTessalyPrintHelper&) = delete;
    CTessalyPrintHelper& operator=(const CTessalyPrintHelper&) = delete;

    // Drops the fonts and every measurement; margins 10, header lines 0,
    // footer lines 2.
    void PreparePrinting();
    // Creates and measures the fonts on the printer, computes the rectangles
    // and the page count. False when the printer offers no room for the map.
    bool BeginPrinting(QPrinter& printer);
    // The page count for the current mode (1 in fit-to-page mode), stored.
    int CountPages();
    // Prints page `page` (1-based): body, then footer. In fit-to-page and
    // user-scale modes the document's print scale is changed for the page and
    // restored before returning.
    void PrintPage(QPainter& painter, int page);
    void EndPrinting();

    // A whole job on printer: the printer's page range (all pages when it has
    // none, or with bAllPages), each page on a new sheet. False, after a
    // message, when the printer cannot be painted on.
    bool PrintJob(QPrinter& printer, bool bAllPages = false);

    int GetPageCount() const { return m_nPageCount; }
    int GetMode() const { return m_nMode; }
    const DocRect& GetBodyRect() const { return m_rcBody; }
    const DocRect& GetFooterRect() const { return m_rcFooter; }
    const DocRect& GetPageRect() const { return m_rcPage; }
    double GetCharScale() const { return m_dCharScale; }
    int GetNormalCharHeight() const { return m_nNormalCharHeight; }
    int GetBoldCharHeight() const { return m_nBoldCharHeight; }
    // Where the last footer put its scale bar (bShown false when it had no room).
    const ScaleBarLayout& GetLastScaleBar() const { return m_lastBar; }

private:
    void DrawPageBody(QPainter& painter, int page);
    void DrawPageFooter(QPainter& painter, int page);
    MapOnPrinter CurrentMap() const;

    CTessalyDoc& m_doc;
    QWidget* m_pView;
    int m_nPageCount = 1;
    int m_nMode = 0;
    double m_dCharScale = 1.0;
    QFont m_boldFont;
    QFont m_normalFont;
    int m_nBoldCharWidth = 0;
    int m_nBoldCharHeight = 0;
    int m_nNormalCharWidth = 0;
    int m_nNormalCharHeight = 0;
    DocRect m_rcHeader;
    DocRect m_rcFooter;
    DocRect m_rcBody;
    DocRect m_rcPrintable;
    DocRect m_rcPage;
    int m_nDpiX = 0;
    int m_nDpiY = 0;
    int m_nMarginLeft = 10;
    int m_nMarginTop = 10;
    int m_nMarginRight = 10;
    int m_nMarginBottom = 10;
    int m_nHeaderLines = 0;
    int m_nFooterLines = 2;
    ScaleBarLayout m_lastBar;
};
