#pragma once

#include <QImage>
#include <QRgb>

// Comparing what the program made with what it should have made, pixel for
// pixel: rasters (24-bit BMP blocks, either row order) and images.

// The raster's pixel (x, y), in picture coordinates, as an opaque QRgb.
QRgb RasterPixel(const unsigned char* raster, int x, int y);

// The raster's picture as an image (Format_RGB888), top line first.
QImage ImageOfRaster(const unsigned char* raster);

// True when the raster equals the rectangle of image at (x0, y0) that has the
// raster's size.
bool RasterEqualsImage(const unsigned char* raster, const QImage& image, int x0, int y0);

// True when both images have the same size and the same colours, whatever
// their formats.
bool SameImage(const QImage& a, const QImage& b);
