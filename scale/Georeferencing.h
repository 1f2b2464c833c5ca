#pragma once

#include <QString>

#include "document/Georeference.h"

class CoordinateTransformer;

// Georeferencing a map from two of its points whose coordinates the user
// typed, and what follows from it: the map's scale and the description the
// status bar shows. User-interface thread (the transformer is the caller's).

// A point given by the user: its place on the map (pixel coordinates as in
// Georeference.h) and its coordinates in the system they were typed in
// (longitude and latitude in degrees for WGS 84).
struct TypedPoint
{
    double dPixelX = 0;
    double dPixelY = 0;
    double dX = 0;
    double dY = 0;
};

// The georeference in the projected system mapEpsg of the two points typed
// in typedEpsg. False, with the reason in French in *pError, when a
// coordinate is out of range, when PROJ cannot transform a point, or when
// the two points coincide on the map or on the ground.
bool MakeGeoreference(CoordinateTransformer& transformer, int typedEpsg, int mapEpsg,
                      const TypedPoint& first, const TypedPoint& second,
                      MapGeoreference* pGeoreference, QString* pError);

// The scale of a map at dpi that the georeference implies, as calibration
// gives it (100:n, n to four significant digits): the distance on the ground
// between the two points (along the ellipsoid, whatever the projection does
// to distances) against their distance on the map. False when none follows.
bool ScaleFromGeoreference(CoordinateTransformer& transformer, const MapGeoreference& georeference,
                           double dpi, int* pNum, int* pDen);

// One line for the status bar's tool tip: the system, the ground size of a
// pixel and the rotation; empty when the map is not georeferenced.
QString GeoreferenceDescription(const MapGeoreference& georeference);
