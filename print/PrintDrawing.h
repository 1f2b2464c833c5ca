#pragma once

#include <QFont>
#include <QRect>
#include <QRectF>
#include <QString>

#include "document/ScaleRatio.h"
#include "print/PrintLayout.h"

class QImage;
class QPaintDevice;
class QPainter;
class QWidget;

// The drawing shared by every printed page: the footer (a rule, the title,
// the scale used and a scale bar of a round length) and a share of the map
// placed at printer pixels. User-interface thread only.

// The footer's fonts and measures on one printing device.
struct PrintFooterStyle
{
    QFont boldFont;
    QFont normalFont;
    int nBoldCharWidth = 0;
    int nBoldCharHeight = 0;
    int nNormalCharWidth = 0;
    int nNormalCharHeight = 0;
    // Printer pixels per screen pixel of the view's average character: the
    // thickness of the footer's lines.
    double dCharScale = 1.0;
};

// The 10-point fonts of the footer on device (dpiY its vertical resolution),
// measured there; view gives the screen's character width (the
// application's font when null).
PrintFooterStyle MeasureFooterStyle(QPaintDevice* device, int dpiY, const QWidget* view);

// Draws the footer in footer: the rule a third of a bold line below its top,
// title on the left of the last line, "Echelle n:d" on its right and, between
// them when there is room, the scale bar for printScale at dpiX. Returns where
// the bar went (bShown false when there was no room).
ScaleBarLayout DrawPrintFooter(QPainter& painter, const PrintFooterStyle& style,
                               const DocRect& footer, const QString& title,
                               const ScaleRatio& printScale, int dpiX);

// Draws the exact share `source` (map pixels) of map onto `dest` (printer
// pixels): whole map pixels around the share, placed so that the share lands
// on dest, clipped to dest, so that shares drawn side by side meet without a
// gap or an overlap. Enlarged pixels stay sharp, a reduced map is averaged.
// False when nothing of the map lies in source.
bool DrawMapShare(QPainter& painter, const QImage& map, const QRect& dest, const QRectF& source);
