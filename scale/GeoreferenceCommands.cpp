#include "scale/GeoreferenceCommands.h"

#include "document/CommandIds.h"
#include "document/CommandRouter.h"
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
}
