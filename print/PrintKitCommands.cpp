#include "print/PrintKitCommands.h"

#include <QPrinter>

#include "document/CommandIds.h"
#include "document/CommandRouter.h"
#include "document/TessalyDoc.h"
#include "document/UserPrompts.h"
#include "print/PrintCommands.h"
#include "print/PrintKit.h"
#include "print/PrintKitDlg.h"
#include "print/PrintSettings.h"

void OnFileExportPrintKit(CTessalyDoc& doc, QWidget* parent)
{
    if (!CanPrint(doc)) {
        return;
    }
    PrintKitDlg dialog(parent);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    QString initial = doc.GetTitle();
    const int dot = initial.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        initial.truncate(dot);
    }
    const QString path = Prompts().AskSavePath(
        QStringLiteral("Exporter en planches"), initial + QStringLiteral("-planches.pdf"),
        {QStringLiteral("Fichiers PDF (*.pdf)"), QStringLiteral("Tous les fichiers (*.*)")},
        QStringLiteral("pdf"));
    if (path.isEmpty()) {
        return;
    }
    PrintKitOptions options;
    options.pageLayout = DefaultPrinter().pageLayout();
    options.nDpi = dialog.Resolution();
    options.dOverlapMm = dialog.OverlapMillimetres();
    if (!WritePrintKit(doc, options, path)) {
        Prompts().Error(
            QStringLiteral("Une erreur est survenue lors de l'export des planches de la carte"));
    }
}

void RegisterPrintKitCommands(CommandRouter& router, CTessalyDoc& doc, QWidget* parent)
{
    using Target = CommandRouter::Target;
    router.SetHandler(Target::Document, ID_FILE_EXPORT_PRINT_KIT,
                      [&doc, parent] { OnFileExportPrintKit(doc, parent); });
    router.SetUpdateHandler(Target::Document, ID_FILE_EXPORT_PRINT_KIT,
                            [&doc](CommandRouter::CommandState& state) {
                                state.bEnabled = CanPrint(doc);
                                return true;
                            });
}
