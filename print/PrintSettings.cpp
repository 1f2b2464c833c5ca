#include "print/PrintSettings.h"

#include <QCoreApplication>
#include <QPageLayout>
#include <QPrinter>

#include "document/ProgramSettings.h"

namespace {

int g_nPrintScaleMode = 0;
QPrinter* g_pPrinter = nullptr;

const QString kScaleAdjust = QStringLiteral("WindowState/PrintPreview/ScaleAdjust");
const QString kUserNum = QStringLiteral("WindowState/PrintPreview/LastUserScaleNumerator");
const QString kUserDen = QStringLiteral("WindowState/PrintPreview/LastUserScaleDenominator");

void DeletePrinter()
{
    delete g_pPrinter;
    g_pPrinter = nullptr;
}

} // namespace

void LoadPrintScaleMode()
{
    g_nPrintScaleMode = ProgramSettings().value(kScaleAdjust, 0).toInt();
}

int GetPrintScaleMode()
{
    return g_nPrintScaleMode;
}

void SetPrintScaleMode(int mode)
{
    g_nPrintScaleMode = mode;
    QSettings settings = ProgramSettings();
    settings.setValue(kScaleAdjust, mode);
    settings.sync();
}

ScaleRatio GetStoredUserScale()
{
    QSettings settings = ProgramSettings();
    return ScaleRatio{settings.value(kUserNum, -1).toInt(), settings.value(kUserDen, -1).toInt()};
}

void SetStoredUserScale(int numerator, int denominator)
{
    QSettings settings = ProgramSettings();
    settings.setValue(kUserNum, numerator);
    settings.setValue(kUserDen, denominator);
    settings.sync();
}

ScaleRatio GetUserScale(const ScaleRatio& mapScale)
{
    const ScaleRatio stored = GetStoredUserScale();
    if (stored.numerator == -1 || stored.denominator == -1) {
        return mapScale;
    }
    return stored;
}

QPrinter& DefaultPrinter()
{
    if (g_pPrinter == nullptr) {
        g_pPrinter = new QPrinter(QPrinter::HighResolution);
        // The printer must go while the application object still exists.
        qAddPostRoutine(DeletePrinter);
    }
    return *g_pPrinter;
}

int GetDefaultPrinterOrientation()
{
    return DefaultPrinter().pageLayout().orientation() == QPageLayout::Landscape ? 2 : 1;
}

void SetDefaultPrinterOrientation(int orientation)
{
    DefaultPrinter().setPageOrientation(orientation == 2 ? QPageLayout::Landscape
                                                         : QPageLayout::Portrait);
}

void WritePrintPreviewView(int value)
{
    QSettings settings = ProgramSettings();
    settings.setValue(QStringLiteral("WindowState/PrintPreviewView"), value);
    settings.sync();
}
