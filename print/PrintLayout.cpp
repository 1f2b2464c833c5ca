#include "print/PrintLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "scale/DecimalText.h"

double RatioValue(const ScaleRatio& scale)
{
    return static_cast<double>(scale.numerator) / static_cast<double>(scale.denominator);
}

int CountPrintPages(int mode, const MapOnPrinter& m, int bodyW, int bodyH, double factor)
{
    if (mode == PrintFitToPage) {
        return 1;
    }
    if (bodyW <= 0 || bodyH <= 0 || m.nMapWidth <= 0 || m.nMapHeight <= 0 || !(m.dMapDpi > 0)) {
        return 0;
    }
    const double f = mode == PrintAtUserScale ? factor : 1.0;
    const double across =
        std::ceil(static_cast<double>(m.nMapWidth) * m.nDpiX / m.dMapDpi / bodyW * f);
    const double down =
        std::ceil(static_cast<double>(m.nMapHeight) * m.nDpiY / m.dMapDpi / bodyH * f);
    const double count = across * down;
    return count > 0 && count < 2147483647.0 ? static_cast<int>(count) : 0;
}

ScaleRatio FitToPageScale(const MapOnPrinter& m, int bodyW, int bodyH)
{
    const double fitX = (static_cast<double>(bodyW) / m.nMapWidth) / (m.nDpiX / m.dMapDpi);
    const double fitY = (static_cast<double>(bodyH) / m.nMapHeight) / (m.nDpiY / m.dMapDpi);
    const double o = RatioValue(m.mapScale) * std::min(fitX, fitY);
    const double v = o < 1.0 ? 1.0 / o : o;
    // 64 bits: maps that need more than 1:4294967 to fit keep their true scale.
    const double thousandfold = std::min(v * 1000.0, 9.0e18);
    std::uint64_t t = static_cast<std::uint64_t>(thousandfold);
    const int k = t > 0 ? static_cast<int>(std::ceil(std::log10(static_cast<double>(t)))) : 0;
    if (k - 4 > 0) {
        std::uint64_t power = 1;
        for (int i = 0; i < k - 4; ++i) {
            power *= 10;
        }
        t = (t / power) * power;
    }
    // t above 10^7 has at least three trailing zeros, so 1000 divides it and
    // the pair fits in ints; smaller t fit as they are.
    const bool bDivisible = t % 1000 == 0;
    const int other = bDivisible ? 1 : 1000;
    const std::uint64_t reduced = bDivisible ? t / 1000 : t;
    const int big =
        static_cast<int>(std::min<std::uint64_t>(std::max<std::uint64_t>(reduced, 1), 2147483647u));
    return o < 1.0 ? ScaleRatio{other, big} : ScaleRatio{big, other};
}

QPointF PrinterPixelsPerMapPixel(const MapOnPrinter& m, const ScaleRatio& printScale)
{
    double qx = m.nDpiX / m.dMapDpi;
    double qy = m.nDpiY / m.dMapDpi;
    if (!(printScale == m.mapScale)) {
        const double factor = RatioValue(printScale) / RatioValue(m.mapScale);
        qx *= factor;
        qy *= factor;
    }
    return QPointF(qx, qy);
}

PageBodyPlacement PlacePageBody(int page, const DocRect& body, const MapOnPrinter& m,
                                const ScaleRatio& printScale)
{
    PageBodyPlacement p;
    const int bodyW = body.Width();
    const int bodyH = body.Height();
    if (bodyW <= 0 || bodyH <= 0 || m.nMapWidth <= 0 || m.nMapHeight <= 0 || !(m.dMapDpi > 0) ||
        page < 1) {
        return p;
    }
    const QPointF q = PrinterPixelsPerMapPixel(m, printScale);
    const double qx = q.x();
    const double qy = q.y();
    const double printedW = std::trunc(m.nMapWidth * qx);
    const double printedH = std::trunc(m.nMapHeight * qy);
    if (!(printedW >= 1.0) || !(printedH >= 1.0) || printedW > 2147483647.0 ||
        printedH > 2147483647.0) {
        return p;
    }
    p.nPrintedWidth = static_cast<int>(printedW);
    p.nPrintedHeight = static_cast<int>(printedH);
    p.nAcross = (p.nPrintedWidth - 1) / bodyW + 1;
    p.nDown = (p.nPrintedHeight - 1) / bodyH + 1;

    int gx = p.nAcross < 2 ? (bodyW - p.nPrintedWidth) / 2 : 0;
    int gy = p.nDown > 1 ? 0 : (bodyH - p.nPrintedHeight) / 2;
    gx = std::max(gx, 0);
    gy = std::max(gy, 0);

    p.nColumn = (page - 1) % p.nAcross;
    p.nRow = (page - 1) / p.nAcross;
    if (p.nRow >= p.nDown) {
        return p;
    }
    // The page shows its window of the whole printout, cut as scissors would
    // cut one big sheet: the windows of neighbouring pages meet exactly.
    const std::int64_t x0 = static_cast<std::int64_t>(p.nColumn) * bodyW;
    const std::int64_t y0 = static_cast<std::int64_t>(p.nRow) * bodyH;
    const std::int64_t x1 = std::min<std::int64_t>(x0 + bodyW, p.nPrintedWidth);
    const std::int64_t y1 = std::min<std::int64_t>(y0 + bodyH, p.nPrintedHeight);
    p.bEmpty = false;
    p.rcDest =
        QRect(body.left + gx, body.top + gy, static_cast<int>(x1 - x0), static_cast<int>(y1 - y0));
    p.rcSource = QRectF(x0 / qx, y0 / qy, (x1 - x0) / qx, (y1 - y0) / qy);
    return p;
}

ScaleBarLayout LayoutScaleBar(int freeLeft, int freeRight, const ScaleRatio& printScale, int dpiX)
{
    ScaleBarLayout bar;
    const double free = static_cast<double>(freeRight) - freeLeft;
    double length = RatioValue(printScale) * dpiX / 0.0254;
    // Without free width no round length fits: the search would never end.
    if (!(free > 0) || !(length > 0) || !std::isfinite(length)) {
        return bar;
    }
    int exponent = 0;
    while (length < free * 0.25) {
        length *= 10.0;
        ++exponent;
    }
    while (length > free * 0.75) {
        length /= 10.0;
        --exponent;
    }
    const int slack = static_cast<int>(free - length);
    bar.bShown = true;
    bar.dLength = length;
    bar.nExponent = exponent;
    bar.nLeft = freeLeft + (7 * slack) / 8;
    bar.nRight = freeRight - slack / 8;
    return bar;
}

double PowerOfTen(int exponent)
{
    double result = 1.0;
    double base = 10.0;
    unsigned n =
        exponent < 0 ? 0u - static_cast<unsigned>(exponent) : static_cast<unsigned>(exponent);
    while (n != 0) {
        if (n & 1u) {
            result *= base;
        }
        base *= base;
        n >>= 1;
    }
    return exponent < 0 ? 1.0 / result : result;
}

QString ScaleBarLabel(int exponent)
{
    char buffer[64];
    if (exponent >= 7) {
        std::snprintf(buffer, sizeof buffer, "%.0f km", PowerOfTen(exponent - 3));
        return QString::fromLatin1(buffer);
    }
    if (exponent <= -7) {
        return FormatDecimal("%4.3g", PowerOfTen(exponent + 6)) + QStringLiteral(" microns");
    }
    static const char* const labels[] = {
        "1 micron", "10 microns", "100 microns", "1 mm",  "1 cm",   "10 cm",   "1 m",
        "10 m",     "100 m",      "1 km",        "10 km", "100 km", "1000 km",
    };
    return QString::fromLatin1(labels[exponent + 6]);
}

QString FooterTitle(const QString& docTitle, int page, int pageCount)
{
    QString title = QStringLiteral("Quarvel Tessaly - ") + docTitle;
    if (pageCount > 1) {
        title += QStringLiteral(" - page %1/%2").arg(page).arg(pageCount);
    }
    return title;
}
