#pragma once

#include <QRect>

// A rectangle as (left, top, right, bottom), right and bottom excluded: the
// capture area, the view tools' crop and erase zones and the print layout's
// page, printable, header, footer and body rectangles.
struct DocRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    QRect ToQRect() const { return QRect(left, top, right - left, bottom - top); }
    friend bool operator==(const DocRect&, const DocRect&) = default;
};
