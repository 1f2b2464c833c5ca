#include "print/PrintCommands.h"

#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QWidget>

#include "document/TessalyDoc.h"
#include "document/UserPrompts.h"
#include "print/PrintSettings.h"
#include "print/SpecialPrintPreview.h"
#include "print/TessalyPrintHelper.h"

namespace {

constexpr int kPreviewHelpMessage = 53;

QPointer<CSpecialPrintPreview> g_pPreview;

} // namespace

bool CanPrint(const CTessalyDoc& doc)
{
    return doc.IsMapShown() && !doc.IsWorkerBusy();
}

bool PrintMap(CTessalyDoc& doc, QPrinter& printer, QWidget* view)
{
    CTessalyPrintHelper helper(doc, view);
    return helper.PrintJob(printer);
}

void OnFilePrint(CTessalyDoc& doc, QWidget* parent)
{
    if (!CanPrint(doc)) {
        return;
    }
    QPrinter& printer = DefaultPrinter();
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    PrintMap(doc, printer, parent);
}

void OnFilePrintSetup(QWidget* parent)
{
    QPrinter& printer = DefaultPrinter();
    if (printer.outputFormat() != QPrinter::NativeFormat) {
        if (QPrinterInfo::availablePrinterNames().isEmpty()) {
            Prompts().Information(QStringLiteral(
                "Aucune imprimante n'est installée.\n\nPour une impression dans un fichier PDF, "
                "le papier se choisit dans la boîte d'impression, bouton \"Propriétés\"."));
            return;
        }
        const QPageLayout layout = printer.pageLayout();
        // An empty file name is back to the printer, the default one.
        printer.setOutputFileName(QString());
        printer.setPageLayout(layout);
    }
    QPageSetupDialog dialog(&printer, parent);
    dialog.exec();
}

void OnFilePrintPreview(CTessalyDoc& doc, QWidget* parent)
{
    if (g_pPreview != nullptr) {
        g_pPreview->raise();
        g_pPreview->activateWindow();
        return;
    }
    Prompts().ShowHelpMessage(kPreviewHelpMessage);
    if (!DefaultPrinter().isValid()) {
        Prompts().Error(QStringLiteral("La commande a échoué."));
        return;
    }
    auto* preview = new CSpecialPrintPreview(doc, parent);
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    if (parent != nullptr) {
        preview->setGeometry(parent->window()->geometry());
    } else {
        preview->resize(1000, 750);
    }
    g_pPreview = preview;
    preview->show();
    WritePrintPreviewView(1);
}

void ClosePrintPreview()
{
    if (g_pPreview != nullptr) {
        g_pPreview->close();
    }
}
