#pragma once

#include <QPointF>
#include <QStringList>

// The point (x, y) through GDAL's own gdaltransform with the given options
// (e.g. -s_srs EPSG:4326 -t_srs EPSG:2154, or -t_srs EPSG:2154 and a
// georeferenced file, whose pixel (x, y) is then transformed), in the
// longitude-first order it uses; NaN coordinates when it fails.
QPointF GdalTransform(const QStringList& options, double x, double y);
