#include "scale/GeoreferenceCommands.h"

#include <QImage>

#include "document/CommandIds.h"
#include "document/CommandRouter.h"
#include "document/GeoTiffFile.h"
#include "document/TessalyDoc.h"
#include "document/UserPrompts.h"
#include "scale/CoordinateSystems.h"
#include "scale/GeoreferenceDlg.h"
#include "scale/Georeferencing.h"

bool CanGeoreference(const CTessalyDoc& doc)
{
    return doc.IsMapShown() && !doc.IsWorkerBusy();
}

void OnMapGeoreference(CTessalyDoc& doc, QWidget* parent)
{
    if (!CanGeoreference(doc)) {
        return;
    }
    GeoreferenceDlg dialog(doc, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    doc.SetGeoreference(dialog.Result());
    if (dialog.Removed() || !dialog.SetsScale()) {
        return;
    }
    CoordinateTransformer transformer;
    int num = 0;
    int den = 0;
    if (ScaleFromGeoreference(transformer, dialog.Result(), doc.GetResolution(), &num, &den)) {
        doc.SetScale(num, den);
    } else {
        Prompts().Error(QStringLiteral("L'échelle de la carte ne peut pas être déduite de ces "
                                       "points."));
    }
}

bool CanSaveGeoTiff(const CTessalyDoc& doc)
{
    return doc.IsMapShown() && doc.GetGeoreference().IsSet();
}

void OnFileSaveGeoTiff(CTessalyDoc& doc)
{
    if (!CanSaveGeoTiff(doc)) {
        return;
    }
    QString initial = doc.GetTitle();
    const int dot = initial.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        initial.truncate(dot);
    }
    const QString path =
        Prompts().AskSavePath(QStringLiteral("Enregistrer sous"), initial + QStringLiteral(".tif"),
                              {QStringLiteral("Fichiers GeoTIFF (*.tif *.tiff)"),
                               QStringLiteral("Tous les fichiers (*.*)")},
                              QStringLiteral("tif"));
    if (path.isEmpty()) {
        return;
    }
    const MapGeoreference georeference = doc.GetGeoreference();
    const QImage* image = doc.LockImage();
    const bool bWritten = image != nullptr && WriteGeoTiff(*image, georeference, path);
    doc.UnlockImage();
    if (!bWritten) {
        Prompts().Error(
            QStringLiteral("Une erreur est survenue lors de l'enregistrement de la carte"));
    }
}

void RegisterGeoreferenceCommands(CommandRouter& router, CTessalyDoc& doc, QWidget* parent)
{
    using Target = CommandRouter::Target;
    router.SetHandler(Target::Document, ID_MAP_GEOREFERENCE,
                      [&doc, parent] { OnMapGeoreference(doc, parent); });
    router.SetUpdateHandler(Target::Document, ID_MAP_GEOREFERENCE,
                            [&doc](CommandRouter::CommandState& state) {
                                state.bEnabled = CanGeoreference(doc);
                                return true;
                            });
    router.SetHandler(Target::Document, ID_FILE_SAVE_GEOTIFF, [&doc] { OnFileSaveGeoTiff(doc); });
    router.SetUpdateHandler(Target::Document, ID_FILE_SAVE_GEOTIFF,
                            [&doc](CommandRouter::CommandState& state) {
                                state.bEnabled = CanSaveGeoTiff(doc);
                                return true;
                            });
}
