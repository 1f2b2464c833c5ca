#pragma once

#include <QString>

#include "document/Georeference.h"

// The files that carry a map's georeference beside an exported image, for
// GIS programs: the world file (".pgw" beside a PNG, ".jgw" beside a JPEG,
// ".bpw" beside a BMP, ".wld" otherwise), the ".prj" holding the coordinate
// system's ESRI WKT, and GDAL's ".aux.xml" side file holding it too (GDAL
// reads world files beside these formats but the system only from there).
// Each file is written through a temporary file renamed into place. Any
// thread.

// The world file's name beside image path: its suffix's first and last
// letters with a "w" (a "W" after a capital).
QString WorldFilePath(const QString& imagePath);

// Writes the three side files of imagePath for georeference. False, having
// replaced no file that was not complete, when the georeference makes no
// transform or a file cannot be written.
bool WriteGeoreferenceFiles(const QString& imagePath, const MapGeoreference& georeference);
