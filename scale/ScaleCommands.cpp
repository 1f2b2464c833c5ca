#include "scale/ScaleCommands.h"

#include "document/CommandIds.h"
#include "document/CommandRouter.h"
#include "document/TessalyDoc.h"
#include "scale/MapProp.h"

bool CanMapScaleResolution(const CTessalyDoc& doc)
{
    return doc.IsMapShown();
}

void OnMapScaleResolution(CTessalyDoc& doc, QWidget* parent)
{
    CMapProp dlg(parent);
    dlg.SetDocument(&doc);
    if (dlg.DoModal() != QDialog::Accepted) {
        return;
    }
    const ScaleRatio scale = doc.GetScale();
    if (static_cast<double>(dlg.GetResolution()) != doc.GetResolution() ||
        dlg.GetScaleNum() != scale.numerator || dlg.GetScaleDen() != scale.denominator) {
        doc.SetResolution(dlg.GetResolution());
        doc.SetScale(dlg.GetScaleNum(), dlg.GetScaleDen());
        doc.UpdateAllViews();
    }
}

void RegisterScaleCommands(CommandRouter& router, CTessalyDoc& doc, QWidget* parent)
{
    using Target = CommandRouter::Target;
    router.SetHandler(Target::Document, ID_MAP_SCALE_RESOLUTION,
                      [&doc, parent] { OnMapScaleResolution(doc, parent); });
    router.SetUpdateHandler(Target::Document, ID_MAP_SCALE_RESOLUTION,
                            [&doc](CommandRouter::CommandState& state) {
                                state.bEnabled = CanMapScaleResolution(doc);
                                return true;
                            });
}
