#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>

#include "document/DocRect.h"
#include "document/ScaleRatio.h"

// The arithmetic of printing a map at scale, on numbers only: page count,
// the print scale that fits the map on one page, where each page's part of
// the map lands on it, and the footer's scale bar. Sizes and positions are in
// printer pixels unless they say map pixels. Any thread.

// The print scale modes, stored under "WindowState/PrintPreview/ScaleAdjust".
enum PrintScaleMode : int
{
    PrintAtMapScale = 0,
    PrintFitToPage = 1,
    PrintAtUserScale = 2,
};

// What the layout needs to know about the map and the printer.
struct MapOnPrinter
{
    int nMapWidth = 0; // map pixels
    int nMapHeight = 0;
    double dMapDpi = 0;
    ScaleRatio mapScale;
    int nDpiX = 0; // printer pixels per inch
    int nDpiY = 0;
};

// numerator / denominator as a double.
double RatioValue(const ScaleRatio& scale);

// Pages needed for the body size bodyW x bodyH: 1 in fit-to-page mode;
// otherwise columns x rows of the map printed at the map scale times
// `factor` (the user scale's ratio over the map scale's in mode 2, 1 in
// mode 0). 0 when the body or the map is empty.
int CountPrintPages(int mode, const MapOnPrinter& m, int bodyW, int bodyH, double factor);

// The print scale that fits the whole map on the body, rounded down to four
// significant digits: 1000:t (or t:1000 for a map printed larger than
// itself), with the common factor 1000 taken out when t holds it, so that the
// pair always fits in ints. Reduced by the caller (SetPrintScale).
ScaleRatio FitToPageScale(const MapOnPrinter& m, int bodyW, int bodyH);

// Where page `page` (1-based, row by row) puts the map when it is printed at
// printScale on the body `body`.
struct PageBodyPlacement
{
    int nPrintedWidth = 0; // the whole printed map, printer pixels
    int nPrintedHeight = 0;
    int nAcross = 0; // pages across and down
    int nDown = 0;
    int nColumn = 0;
    int nRow = 0;
    bool bEmpty = true; // nothing of the map falls on this page
    QRect rcDest;       // printer pixels, inside body
    QRectF rcSource;    // map pixels, exactly rcDest's share of the map
};
// Printer pixels per map pixel across and down when the map is printed at
// printScale (its own scale: the printer's over the map's resolution).
QPointF PrinterPixelsPerMapPixel(const MapOnPrinter& m, const ScaleRatio& printScale);

PageBodyPlacement PlacePageBody(int page, const DocRect& body, const MapOnPrinter& m,
                                const ScaleRatio& printScale);

// The scale bar of the footer between the title's end (freeLeft) and the
// scale text's start (freeRight): a round length of 10^exponent metres, as
// long on paper as that length at printScale. Not shown when there is no
// free width.
struct ScaleBarLayout
{
    bool bShown = false;
    double dLength = 0; // printer pixels
    int nExponent = 0;
    int nLeft = 0; // the bar runs from nLeft to nRight
    int nRight = 0;
};
ScaleBarLayout LayoutScaleBar(int freeLeft, int freeRight, const ScaleRatio& printScale, int dpiX);

// "1 km", "100 m", "1 micron"... for a bar of 10^exponent metres.
QString ScaleBarLabel(int exponent);

// 10^exponent by repeated squaring; negative exponents give the reciprocal.
double PowerOfTen(int exponent);

// "Quarvel Tessaly - <title>", then " - page p/n" when there is more than one page.
QString FooterTitle(const QString& docTitle, int page, int pageCount);
