#include "print/PrintDrawing.h"

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QWidget>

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

PrintFooterStyle MeasureFooterStyle(QPaintDevice* device, int dpiY, const QWidget* view)
{
    PrintFooterStyle style;
    style.boldFont = FooterFont(dpiY, QFont::Bold);
    style.normalFont = FooterFont(dpiY, QFont::Normal);
    const QFontMetrics bold(style.boldFont, device);
    const QFontMetrics normal(style.normalFont, device);
    style.nBoldCharWidth = bold.horizontalAdvance(kLetters) / 52;
    style.nBoldCharHeight = bold.height();
    style.nNormalCharWidth = normal.horizontalAdvance(kLetters) / 52;
    style.nNormalCharHeight = normal.height();
    const QFontMetrics screen(view != nullptr ? view->font() : QApplication::font());
    const int screenWidth = screen.averageCharWidth();
    style.dCharScale =
        screenWidth > 0 ? static_cast<double>(style.nNormalCharWidth) / screenWidth : 1.0;
    return style;
}

ScaleBarLayout DrawPrintFooter(QPainter& painter, const PrintFooterStyle& style,
                               const DocRect& footer, const QString& title,
                               const ScaleRatio& printScale, int dpiX)
{
    const int t = static_cast<int>(style.dCharScale);
    const DocRect& fb = footer;
    const int hb = style.nBoldCharHeight;
    const int hn = style.nNormalCharHeight;

    painter.save();
    painter.setFont(style.normalFont);
    painter.setPen(Qt::black);
    painter.setBackgroundMode(Qt::TransparentMode);
    const QFontMetrics metrics(style.normalFont, painter.device());

    FillRect(painter, fb.left, fb.top + hb / 3, fb.right, fb.top + hb / 3 + t);

    const DocRect line{fb.left, fb.bottom - hn, fb.right, fb.bottom};
    painter.drawText(line.ToQRect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, title);
    const int freeLeft = line.left + metrics.horizontalAdvance(title);

    const QString scaleText =
        QStringLiteral("Echelle %1:%2").arg(printScale.numerator).arg(printScale.denominator);
    painter.drawText(line.ToQRect(), Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, scaleText);
    const int freeRight = line.right - metrics.horizontalAdvance(scaleText);

    // A title too long for the page leaves no room for a bar: the footer is
    // then drawn without it.
    const ScaleBarLayout bar = LayoutScaleBar(freeLeft, freeRight, printScale, dpiX);
    if (bar.bShown) {
        const int y0 = line.top - hb / 3;
        FillRect(painter, bar.nLeft, y0, bar.nRight, y0 + t);
        FillRect(painter, bar.nLeft, y0 + t - hb / 6, bar.nLeft + t, y0 + hb / 6);
        FillRect(painter, bar.nRight, y0 + t - hb / 6, bar.nRight + t, y0 + hb / 6);
        const DocRect labelRect{bar.nLeft, line.top, bar.nRight, line.top + hb};
        painter.drawText(labelRect.ToQRect(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                         ScaleBarLabel(bar.nExponent));
    }
    painter.restore();
    return bar;
}

bool DrawMapShare(QPainter& painter, const QImage& map, const QRect& dest, const QRectF& source)
{
    if (map.isNull() || dest.isEmpty() || !(source.width() > 0) || !(source.height() > 0)) {
        return false;
    }
    const QRect whole = source.toAlignedRect() & map.rect();
    if (whole.isEmpty()) {
        return false;
    }
    const double sx = dest.width() / source.width();
    const double sy = dest.height() / source.height();
    const QRectF target(dest.x() + (whole.x() - source.x()) * sx,
                        dest.y() + (whole.y() - source.y()) * sy, whole.width() * sx,
                        whole.height() * sy);
    painter.save();
    painter.setClipRect(dest);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, sx < 1.0 || sy < 1.0);
    painter.setRenderHint(QPainter::LosslessImageRendering, true);
    // The share is drawn from a copy of its own: a print preview keeps what
    // was drawn, and the map's image shows the document's raster, which may
    // change or be freed once the image's lock is released.
    painter.drawImage(target, map.copy(whole));
    painter.restore();
    return true;
}
