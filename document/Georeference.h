#pragma once

#include <optional>
#include <string>

// Where a map lies on the ground, from two of its points whose ground
// coordinates are known: a similarity (position, scale, rotation) from map
// pixels to a projected coordinate system. Pixel coordinates count from the
// top-left corner of the map's top-left pixel, x to the right and y down, so
// that the centre of pixel (i, j) is (i + 0.5, j + 0.5); ground coordinates
// are easting and northing in the system's unit. Standard library only; any
// thread.

// One of the two known points.
struct GeoTie
{
    double dPixelX = 0;
    double dPixelY = 0;
    double dEasting = 0;
    double dNorthing = 0;
    friend bool operator==(const GeoTie&, const GeoTie&) = default;
};

// easting  = a x + b y + c
// northing = d x + e y + f
// for the pixel coordinates (x, y).
struct GeoAffine
{
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 0;
    double e = -1;
    double f = 0;

    void Apply(double x, double y, double* pEasting, double* pNorthing) const;
    // Ground units per pixel, the same along both axes.
    double UnitsPerPixel() const;
    // The map's x axis from east, counter-clockwise, in degrees (-180, 180].
    double RotationDegrees() const;
};

// The similarity that takes both pixels to their ground points, keeping the
// map upright (no mirror image): north up when the rotation is 0. None when
// the two pixels or the two ground points coincide, or for values that are
// not finite.
std::optional<GeoAffine> AffineFromTies(const GeoTie& first, const GeoTie& second);

// The georeference a map carries: the two points in the map's coordinate
// system, that system as an EPSG code and its WKT (the GDAL and the ESRI
// flavours, for the files written beside exports).
struct MapGeoreference
{
    int nEpsg = 0; // 0: the map is not georeferenced
    GeoTie first;
    GeoTie second;
    std::string strWkt;
    std::string strEsriWkt;

    bool IsSet() const { return nEpsg > 0; }
    // The transform of the two points; none when they do not make one.
    std::optional<GeoAffine> Affine() const;
    // The same ground for the map cropped to start at pixel (left, top).
    MapGeoreference Shifted(double left, double top) const;
    friend bool operator==(const MapGeoreference&, const MapGeoreference&) = default;
};

// The six lines of a world file for affine: the pixel size along x, the two
// rotation terms, the pixel size along y, then the centre of the top-left
// pixel, each with enough digits to give the affine back to well under a
// thousandth of a pixel.
std::string WorldFileText(const GeoAffine& affine);
