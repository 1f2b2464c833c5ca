#pragma once

#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "raster/CaptureMasks.h"

// The command line of the assembly mode:
//   tessaly --assemble [options] FICHIER|DOSSIER... -o CARTE
// parsed into what the assembly needs. Any thread.

enum class InputOrder
{
    AsGiven,
    ByName,
    ByModificationTime
};

// A rectangle of an input in pixels: left, top, width, height.
struct InputRect
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

struct AssembleOptions
{
    QStringList inputs; // files and folders, as given
    QString output;
    std::optional<InputRect> crop;     // the part of every input that shows the map
    std::vector<MaskRect> masks;       // in the cropped input's coordinates
    std::optional<int> scaleNumerator; // with scaleDenominator, reduced
    int scaleDenominator = 0;
    std::optional<double> dpi;
    InputOrder order = InputOrder::AsGiven;
    QString report; // empty: none
    // Two points of the first image (its pixel coordinates, after the crop)
    // with their easting and northing in the projected system georefEpsg
    // (0: no georeference).
    int georefEpsg = 0;
    double georefPoints[2][4] = {}; // x, y, easting, northing
    bool help = false;
};

struct ParsedArguments
{
    AssembleOptions options;
    QString error; // empty when the arguments are usable
};

// Parses the arguments that follow "--assemble". With --aide or --help the
// rest need not be complete. error holds the French sentence to print
// (without the program's name).
ParsedArguments ParseAssembleArguments(const QStringList& arguments);

// The text of --aide, in French, ending with a newline.
QString AssembleHelpText();
