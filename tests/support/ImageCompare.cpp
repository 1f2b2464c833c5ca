#include "ImageCompare.h"

#include "raster/MapRaster.h"

namespace {

// The stored row that holds picture line y.
const unsigned char* PictureLine(const unsigned char* raster, int y)
{
    const bool topDown = RasterHeightField(raster) < 0;
    return RasterStoredRow(raster, topDown ? y : RasterRows(raster) - 1 - y);
}

} // namespace

QRgb RasterPixel(const unsigned char* raster, int x, int y)
{
    const unsigned char* p = PictureLine(raster, y) + 3 * x;
    return qRgb(p[2], p[1], p[0]);
}

QImage ImageOfRaster(const unsigned char* raster)
{
    const int w = RasterWidth(raster);
    const int h = RasterRows(raster);
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        const unsigned char* s = PictureLine(raster, y);
        uchar* d = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            d[3 * x] = s[3 * x + 2];
            d[3 * x + 1] = s[3 * x + 1];
            d[3 * x + 2] = s[3 * x];
        }
    }
    return image;
}

bool RasterEqualsImage(const unsigned char* raster, const QImage& image, int x0, int y0)
{
    const int w = RasterWidth(raster);
    const int h = RasterRows(raster);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (RasterPixel(raster, x, y) != image.pixel(x0 + x, y0 + y)) {
                return false;
            }
        }
    }
    return true;
}

bool SameImage(const QImage& a, const QImage& b)
{
    return a.size() == b.size() &&
           a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}
