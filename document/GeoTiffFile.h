#pragma once

#include <QString>

#include "document/Georeference.h"

class QImage;

// GeoTIFF export through libtiff and libgeotiff. Any thread.

// Writes image as a GeoTIFF at path (RGB, deflate, strips) carrying the
// georeference: the coordinate system's EPSG code as GeoKeys and the
// pixel-to-ground transform as a ModelTransformation tag. False, leaving
// any file at path untouched, on a write error or when the georeference
// makes no transform.
bool WriteGeoTiff(const QImage& image, const MapGeoreference& georeference, const QString& path);
