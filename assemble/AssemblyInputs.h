#pragma once

#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "assemble/AssembleOptions.h"
#include "raster/MapRaster.h"

// The images of an assembly: the files named and those of the folders named,
// in the order asked for, each read through the program's own decoders (so a
// damaged file is refused as an open of it would be) and cut to the crop
// rectangle. Any thread.

struct ListedInputs
{
    QStringList files;
    QString error; // a named path that is neither a readable file nor a folder
};

// Files as given, a folder contributing its image files (.bmp, .png, .jpg,
// .jpeg, .gif, by name, without its subfolders), then sorted by order (by
// name: the file names, case aside, then the paths; by date: the
// modification times, oldest first, then the names). A file named twice is
// taken once.
ListedInputs ListAssemblyInputs(const QStringList& paths, InputOrder order);

struct LoadedInput
{
    RasterPtr raster; // top-down, null when the image was refused
    QString refusal;  // why, in French, when refused
};

// Reads and decodes path and cuts crop out of it (the whole picture without
// one). dpi, when given, goes into the raster's resolution fields; otherwise
// the picture's own (96 when it carries none).
LoadedInput LoadAssemblyInput(const QString& path, const std::optional<InputRect>& crop,
                              std::optional<double> dpi);
