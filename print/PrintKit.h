#pragma once

#include <QPageLayout>
#include <QString>

#include "document/ScaleRatio.h"
#include "print/PrintKitLayout.h"
#include "print/PrintLayout.h"

class CTessalyDoc;
class QWidget;

// A print kit: the map at its print scale as a PDF of overlapping sheets to
// assemble on the table. Page 1 is the index (the whole map reduced to one
// page, the sheet grid over it, the scale, the paper and the number of
// sheets); then one page per sheet, row by row, each with its label, its
// neighbours' labels at its edges, trim marks at its map's corners and
// alignment marks where its neighbours' edges lie in the overlap, and the
// footer of printed pages. User-interface thread only; the map image is read
// under the document's image lock.

struct PrintKitOptions
{
    QPageLayout pageLayout; // paper, orientation, margins
    int nDpi = 300;         // printer pixels per inch
    double dOverlapMm = 10; // shared by neighbouring sheets
};

// Where everything of a kit lies on its pages, in printer pixels of the page's
// paint area (inside the margins).
struct PrintKitGeometry
{
    PrintKitGrid grid;
    DocRect page;
    DocRect body;     // a sheet's map starts at body's top-left corner
    DocRect footer;   // the footer of every page
    int nBand = 0;    // the strip around the body for the labels and marks
    QRect rcIndexMap; // the reduced map on the index page
    ScaleRatio printScale;
    QPointF q; // printer pixels per map pixel
};

// Writes the kit of doc's map as a PDF at path through a temporary file that
// replaces path only once complete; *pGeometry (when not null) receives the
// layout used. False, leaving any file at path untouched, when the map is not
// shown, when the sheets leave no room for the map or when the file cannot be
// written.
bool WritePrintKit(CTessalyDoc& doc, const PrintKitOptions& options, const QString& path,
                   PrintKitGeometry* pGeometry = nullptr);

// "A4 portrait", "Letter paysage": the paper of a page layout in French.
QString PaperDescription(const QPageLayout& layout);
