// The page set-up command on the application's printer.
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStringList>

#include <gtest/gtest.h>

#include "print/PrintCommands.h"
#include "print/PrintSettings.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/Sandbox.h"
#include "tests/support/WhenModal.h"

namespace {

QStringList g_messages;

void RecordMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_messages.append(message);
}

TEST(PrintSetup, PrinterLeftWritingAPdfFileIsSetUpWithoutAWarning)
{
    // As a print to a file leaves it.
    QPrinter& printer = DefaultPrinter();
    printer.setOutputFileName(SandboxPath(QStringLiteral("carte.pdf")));
    printer.setPageOrientation(QPageLayout::Landscape);
    ASSERT_EQ(printer.outputFormat(), QPrinter::PdfFormat);

    RecordingPrompts prompts;
    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(RecordMessage);
    const bool bPrinters = !QPrinterInfo::availablePrinterNames().isEmpty();
    bool bDialogOnAPrinter = false;
    if (bPrinters) {
        WhenModal<QPageSetupDialog>([&bDialogOnAPrinter](QPageSetupDialog* dialog) {
            bDialogOnAPrinter = dialog->printer()->outputFormat() == QPrinter::NativeFormat;
            dialog->reject();
        });
    }
    OnFilePrintSetup(nullptr);
    qInstallMessageHandler(previous);

    EXPECT_TRUE(g_messages.filter(QStringLiteral("QPageSetupDialog")).isEmpty())
        << g_messages.join(QLatin1Char('\n')).toStdString();
    if (bPrinters) {
        EXPECT_TRUE(bDialogOnAPrinter);
        EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape)
            << "the page layout stays";
        EXPECT_TRUE(prompts.Log().isEmpty());
    } else {
        EXPECT_EQ(prompts.Log(),
                  QStringList{QStringLiteral(
                      "Information: Aucune imprimante n'est installée.\n\nPour une impression "
                      "dans un fichier PDF, le papier se choisit dans la boîte d'impression, "
                      "bouton \"Propriétés\".")});
    }
    printer.setOutputFileName(QString());
    printer.setPageOrientation(QPageLayout::Portrait);
}

} // namespace
