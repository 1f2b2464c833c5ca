#include "assemble/AssembleCommand.h"

#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>

#include "assemble/AssembleOptions.h"
#include "assemble/AssemblyInputs.h"
#include "assemble/AssemblyProgress.h"
#include "assemble/MapAssembler.h"
#include "document/GeoTiffFile.h"
#include "document/GeoreferenceFiles.h"
#include "document/MapFileSave.h"
#include "document/MapFiles.h"
#include "document/TessalyDoc.h"
#include "scale/CoordinateSystems.h"
#include "scale/Georeferencing.h"
#include "scale/ScaleText.h"

namespace {

constexpr int kAllPlaced = 0;
constexpr int kSomeRefused = 1;
constexpr int kUsageOrInputError = 2;

void Say(const QString& line)
{
    std::fprintf(stderr, "tessaly : %s\n", qPrintable(line));
}

bool IsTiffName(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("tif") || suffix == QLatin1String("tiff");
}

// The map through the program's writers; a georeferenced map named .tif as
// a GeoTIFF, the others with their side files.
bool SaveMap(const QString& path, const unsigned char* map, const MapGeoreference& georeference)
{
    if (georeference.IsSet() && IsTiffName(path)) {
        const QImage image = ImageFromRaster(map, CTessalyDoc::ImageMemoryLimit());
        return !image.isNull() && WriteGeoTiff(image, georeference, path);
    }
    const MapFileFormat format = MapFileFormatOf(path);
    if (format == MapFileFormat::Bmp) {
        return SaveMapRaster(path, map) == MapSaveResult::Saved;
    }
    const QImage image = ImageFromRaster(map, CTessalyDoc::ImageMemoryLimit());
    return !image.isNull() && SaveMapImage(path, image, format) == MapSaveResult::Saved;
}

// The georeference the options give, in the first image's pixels; unset
// without --georef. False, with the reason, when it makes none.
bool GeoreferenceOf(const AssembleOptions& options, MapGeoreference* georeference, QString* error)
{
    if (options.georefEpsg == 0) {
        return true;
    }
    const auto& p = options.georefPoints;
    CoordinateTransformer transformer;
    return MakeGeoreference(transformer, options.georefEpsg, options.georefEpsg,
                            TypedPoint{p[0][0], p[0][1], p[0][2], p[0][3]},
                            TypedPoint{p[1][0], p[1][1], p[1][2], p[1][3]}, georeference, error);
}

QString ScaleText(const AssembleOptions& options)
{
    return options.scaleNumerator ? FormatScale(*options.scaleNumerator, options.scaleDenominator)
                                  : QString();
}

bool WriteReport(const QString& path, const AssembleOptions& options, const QStringList& files,
                 const std::vector<CaptureResult>& results, const unsigned char* map)
{
    QString text = QStringLiteral("# carte\t%1\t%2 x %3 pixels\t%4 ppp")
                       .arg(options.output)
                       .arg(RasterWidth(map))
                       .arg(RasterRows(map))
                       .arg(qRound(RasterGetInt(map, RasterField::kYPelsPerMeter) * 0.0254));
    if (options.scaleNumerator) {
        text += QStringLiteral("\téchelle %1").arg(ScaleText(options));
    }
    text += QStringLiteral("\n# fichier\tétat\tx\ty\tpasse\tmotif\n");
    for (qsizetype i = 0; i < files.size(); ++i) {
        const CaptureResult& result = results[static_cast<std::size_t>(i)];
        if (result.placed) {
            text += QStringLiteral("%1\tplacée\t%2\t%3\t%4\t\n")
                        .arg(files[i])
                        .arg(result.left)
                        .arg(result.top)
                        .arg(result.pass);
        } else {
            text += QStringLiteral("%1\trefusée\t\t\t\t%2\n").arg(files[i], result.reason);
        }
    }
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

int RunAssembleCommand(int argc, char** argv)
{
    // A core application only: image codecs and files, no display.
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst(); // the program
    arguments.removeFirst(); // --assemble
    const ParsedArguments parsed = ParseAssembleArguments(arguments);
    const AssembleOptions& options = parsed.options;
    if (options.help) {
        std::fputs(qPrintable(AssembleHelpText()), stdout);
        return kAllPlaced;
    }
    if (!parsed.error.isEmpty()) {
        Say(parsed.error);
        Say(QStringLiteral("« tessaly --assemble --aide » donne l'utilisation"));
        return kUsageOrInputError;
    }
    MapGeoreference georeference;
    QString georeferenceError;
    if (!GeoreferenceOf(options, &georeference, &georeferenceError)) {
        Say(QStringLiteral("géoréférencement impossible : %1").arg(georeferenceError));
        return kUsageOrInputError;
    }
    const ListedInputs listed = ListAssemblyInputs(options.inputs, options.order);
    if (!listed.error.isEmpty()) {
        Say(listed.error);
        return kUsageOrInputError;
    }
    if (listed.files.isEmpty()) {
        Say(QStringLiteral("aucune image à assembler dans les dossiers donnés"));
        return kUsageOrInputError;
    }

    const bool terminal = StandardErrorIsTerminal();
    QStringList names;
    for (const QString& file : listed.files) {
        names.append(QFileInfo(file).fileName());
    }
    AssemblyProgress progress(stderr, terminal, names);
    std::vector<AssemblyCapture> captures(static_cast<std::size_t>(listed.files.size()));
    std::vector<QString> unreadable(captures.size());
    for (qsizetype i = 0; i < listed.files.size(); ++i) {
        progress.Reading(static_cast<int>(i));
        LoadedInput loaded = LoadAssemblyInput(listed.files[i], options.crop, options.dpi);
        if (!loaded.raster) {
            unreadable[static_cast<std::size_t>(i)] = loaded.refusal;
            progress.RefusedOnReading(static_cast<int>(i), loaded.refusal);
        }
        captures[static_cast<std::size_t>(i)].raster = std::move(loaded.raster);
    }

    MapAssembler assembler(options.masks);
    std::vector<CaptureResult> results = assembler.Assemble(std::move(captures), &progress);
    progress.Finish();
    int placed = 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (!unreadable[i].isEmpty()) {
            results[i].reason = unreadable[i];
        }
        placed += results[i].placed ? 1 : 0;
    }
    const int total = static_cast<int>(results.size());
    const unsigned char* map = assembler.Map();
    if (map == nullptr) {
        Say(QStringLiteral("aucune image lisible : pas de carte écrite"));
        return kUsageOrInputError;
    }

    std::fprintf(stderr, "Résumé : %d images placées sur %d, %d refusées\n", placed, total,
                 total - placed);
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (!results[i].placed) {
            std::fprintf(stderr, "  %s : refusée, %s\n",
                         qPrintable(names[static_cast<qsizetype>(i)]),
                         qPrintable(results[i].reason));
        }
    }
    if (georeference.IsSet()) {
        // The points were given in the first image, which the canvas may
        // have pushed right and down.
        const auto first = std::find_if(results.begin(), results.end(), [](const CaptureResult& r) {
            return r.placed && r.pass == 0;
        });
        georeference = georeference.Shifted(-first->left, -first->top);
    }
    if (!SaveMap(options.output, map, georeference)) {
        Say(QStringLiteral("impossible d'écrire la carte %1").arg(options.output));
        return kUsageOrInputError;
    }
    QString written = QStringLiteral("Carte écrite : %1 (%2 x %3 pixels")
                          .arg(options.output)
                          .arg(RasterWidth(map))
                          .arg(RasterRows(map));
    if (options.scaleNumerator) {
        written += QStringLiteral(", échelle %1").arg(ScaleText(options));
    }
    std::fprintf(stderr, "%s)\n", qPrintable(written));
    if (georeference.IsSet() && !IsTiffName(options.output) &&
        !WriteGeoreferenceFiles(options.output, georeference)) {
        Say(QStringLiteral("impossible d'écrire le géoréférencement de la carte %1")
                .arg(options.output));
        return kUsageOrInputError;
    }
    if (!options.report.isEmpty() &&
        !WriteReport(options.report, options, listed.files, results, map)) {
        Say(QStringLiteral("impossible d'écrire le rapport %1").arg(options.report));
        return kUsageOrInputError;
    }
    return placed == total ? kAllPlaced : kSomeRefused;
}
