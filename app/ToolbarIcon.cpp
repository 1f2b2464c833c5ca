#include "ToolbarIcon.h"

#include <QPixmap>

QImage Scale2x(const QImage& image)
{
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    const int w = source.width();
    const int h = source.height();
    QImage target(2 * w, 2 * h, QImage::Format_ARGB32);
    if (source.isNull() || target.isNull()) {
        return {};
    }
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        const auto* above =
            y > 0 ? reinterpret_cast<const QRgb*>(source.constScanLine(y - 1)) : row;
        const auto* below =
            y + 1 < h ? reinterpret_cast<const QRgb*>(source.constScanLine(y + 1)) : row;
        auto* top = reinterpret_cast<QRgb*>(target.scanLine(2 * y));
        auto* bottom = reinterpret_cast<QRgb*>(target.scanLine(2 * y + 1));
        for (int x = 0; x < w; ++x) {
            const QRgb p = row[x];
            const QRgb a = above[x];                   // up
            const QRgb b = x + 1 < w ? row[x + 1] : p; // right
            const QRgb c = x > 0 ? row[x - 1] : p;     // left
            const QRgb d = below[x];                   // down
            top[2 * x] = c == a && c != d && a != b ? a : p;
            top[2 * x + 1] = a == b && a != c && b != d ? b : p;
            bottom[2 * x] = d == c && d != b && c != a ? c : p;
            bottom[2 * x + 1] = b == d && b != a && d != c ? d : p;
        }
    }
    return target;
}

QIcon ToolbarIcon(const QString& path)
{
    const QImage image(path);
    if (image.isNull()) {
        return {};
    }
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(image));
    QPixmap doubled = QPixmap::fromImage(Scale2x(image));
    doubled.setDevicePixelRatio(2);
    icon.addPixmap(doubled);
    return icon;
}
