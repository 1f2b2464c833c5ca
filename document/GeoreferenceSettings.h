#pragma once

#include <QString>

#include "document/Georeference.h"

// The georeference of each map file, kept with the document's settings:
// group "MapSettings/Georeferences", one subgroup per file named after a hash
// of its absolute path (which it also holds). User-interface thread.

// Stores georeference for the map file at path; an unset one removes the
// file's entry. Nothing for an empty path.
void StoreGeoreference(const QString& path, const MapGeoreference& georeference);

// The georeference stored for the map file at path, unset when there is none
// or when what is stored does not make one.
MapGeoreference LoadGeoreference(const QString& path);
