#pragma once

#include <QImage>
#include <QString>

#include "document/WriteProgress.h"

// Saving a map under a name: the format the name asks for, and files written
// whole or not at all (a temporary file beside the target, renamed over it
// once complete, so a failed save leaves any earlier file as it was). Any
// thread, no lock: the caller holds whatever guards the picture.

enum class MapFileFormat
{
    Bmp,
    Png,
    Jpeg
};

enum class MapSaveResult
{
    Saved,
    Failed,
    DiskFull, // the file system had no room left for the file
};

// The format a map saved as path is written in: PNG when the extension (the
// text from the last dot, case aside) begins with ".png", JPEG when it begins
// with ".jpg" or ".jpeg", BMP for every other name, one without a dot too.
MapFileFormat MapFileFormatOf(const QString& path);

// The decoded map picture as PNG (WritePng, with the picture's resolution)
// or as JPEG (quality 75 with the EXIF Software tag "Quarvel Tessaly").
// Failed when the picture is null, format is BMP, or the file cannot be
// written. progress as the writer reports it.
MapSaveResult SaveMapImage(const QString& path, const QImage& image, MapFileFormat format,
                           const WriteProgress& progress = {});

// A valid map raster as a BMP file (WriteRasterBmp). Failed when the raster
// is invalid or the file cannot be written.
MapSaveResult SaveMapRaster(const QString& path, const unsigned char* raster,
                            const WriteProgress& progress = {});
