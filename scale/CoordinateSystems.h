#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QString>

// The coordinate systems a map can be georeferenced in, and the one class
// that calls PROJ (with its database of Debian's proj-data) for them.

// EPSG codes of the systems offered.
enum : int
{
    kEpsgWgs84 = 4326,       // longitude, latitude in degrees
    kEpsgWebMercator = 3857, // web maps
    kEpsgLambert93 = 2154,   // France's legal projection
};

// EPSG code of UTM zone 1..60 on WGS 84, north or south; 0 for another zone.
int UtmEpsg(int zone, bool bNorth);
// The zone of a UTM code (0 when it is none), and its hemisphere.
int UtmZone(int epsg, bool* pNorth = nullptr);

// "WGS 84 (longitude, latitude)", "Web Mercator (EPSG:3857)", "Lambert-93
// (EPSG:2154)", "UTM zone 31N (EPSG:32631)"; "EPSG:n" for another code.
QString CoordinateSystemName(int epsg);

// Transformations between EPSG systems, always in the longitude-first,
// easting-first order of maps whatever a system's official axis order, and
// the WKT of a system. Each object owns a PROJ context, so it may be used on
// one thread at a time; it keeps the transformations it has built.
class CoordinateTransformer
{
public:
    CoordinateTransformer();
    ~CoordinateTransformer();
    CoordinateTransformer(const CoordinateTransformer&) = delete;
    CoordinateTransformer& operator=(const CoordinateTransformer&) = delete;

    // (x, y) from system `from` to system `to`; false, leaving them as they
    // were, when PROJ knows no such transformation or the point lies outside
    // what it can compute.
    bool Transform(int from, int to, double* pX, double* pY);

    // The WKT1 text of a system, GDAL's flavour or ESRI's; empty when PROJ
    // does not know the code.
    std::string Wkt(int epsg, bool bEsri);

    // The distance in metres on the ground (along the ellipsoid's geodesic)
    // between two points of a system. Negative when it cannot be computed.
    double GroundDistance(int epsg, double x1, double y1, double x2, double y2);

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};
