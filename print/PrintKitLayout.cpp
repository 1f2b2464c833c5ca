#include "print/PrintKitLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Sheets along one direction: the first shows a whole body, each further one
// a step more.
int SheetsAlong(int printed, int body, int overlap)
{
    if (printed <= body) {
        return 1;
    }
    const std::int64_t step = body - overlap;
    const std::int64_t more = (static_cast<std::int64_t>(printed) - body + step - 1) / step;
    return more < 1000000 ? static_cast<int>(1 + more) : 0;
}

} // namespace

QRect PrintKitGrid::Window(int row, int column) const
{
    if (row < 0 || row >= nDown || column < 0 || column >= nAcross) {
        return {};
    }
    const int x0 = column * (nBodyWidth - nOverlapX);
    const int y0 = row * (nBodyHeight - nOverlapY);
    const int x1 = std::min(x0 + nBodyWidth, nPrintedWidth);
    const int y1 = std::min(y0 + nBodyHeight, nPrintedHeight);
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

PrintKitGrid LayoutPrintKit(int printedW, int printedH, int bodyW, int bodyH, int overlapX,
                            int overlapY)
{
    PrintKitGrid grid;
    if (printedW <= 0 || printedH <= 0 || bodyW <= 0 || bodyH <= 0 || overlapX < 0 ||
        overlapY < 0 || 2 * overlapX >= bodyW || 2 * overlapY >= bodyH) {
        return grid;
    }
    grid.nPrintedWidth = printedW;
    grid.nPrintedHeight = printedH;
    grid.nBodyWidth = bodyW;
    grid.nBodyHeight = bodyH;
    grid.nOverlapX = overlapX;
    grid.nOverlapY = overlapY;
    grid.nAcross = SheetsAlong(printedW, bodyW, overlapX);
    grid.nDown = SheetsAlong(printedH, bodyH, overlapY);
    if (grid.nAcross == 0 || grid.nDown == 0 ||
        static_cast<std::int64_t>(grid.nAcross) * grid.nDown > 100000) {
        grid.nAcross = grid.nDown = 0;
    }
    return grid;
}

int MillimetresToPixels(double millimetres, int dpi)
{
    return static_cast<int>(std::lround(millimetres / 25.4 * dpi));
}

QString SheetLabel(int row, int column)
{
    QString letters;
    for (int n = row + 1; n > 0; n = (n - 1) / 26) {
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    }
    return letters + QString::number(column + 1);
}
