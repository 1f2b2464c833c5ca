#pragma once

#include <memory>

#include <QImage>
#include <QString>

#include "document/TessalyDoc.h"

// A map of per-pixel random colours, none of them white, so that every
// misplaced, lost or doubled map pixel shows on paper.
QImage NoiseMap(int width, int height, unsigned seed);

// Writes map as a 24-bit BMP at `dpi` under the test's temporary directory
// and opens it in a new document, titled after the file as the application
// does. Waits (up to two minutes) until the map is shown and the worker idle;
// null when that does not happen.
std::unique_ptr<CTessalyDoc> OpenMapDocument(const QImage& map, const QString& fileName,
                                             int dpi = 96);
