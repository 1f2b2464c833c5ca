// tessaly-preview-shot: opens a map at a given scale in the print preview and
// writes a picture of the preview window with its bar.
//   tessaly-preview-shot [--scale 1:25000] [--two-pages] [--width W] [--height H] map.png out.png

#include <cstdio>

#include <QApplication>
#include <QCommandLineParser>
#include <QPrinter>
#include <QTest>

#include "document/TessalyDoc.h"
#include "print/PrintCommands.h"
#include "print/PrintSettings.h"
#include "print/SpecialPrintPreview.h"
#include "scale/ScaleText.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Writes a picture of the print preview of a map.");
    parser.addHelpOption();
    const QCommandLineOption scale("scale", "Map scale x:y.", "scale", "1:25000");
    const QCommandLineOption width("width", "Window width.", "pixels", "1280");
    const QCommandLineOption height("height", "Window height.", "pixels", "860");
    const QCommandLineOption twoPages("two-pages", "Show two pages side by side.");
    parser.addOptions({scale, width, height, twoPages});
    parser.addPositionalArgument("map", "Map image to open.");
    parser.addPositionalArgument("output", "Picture to write (PNG).");
    parser.process(app);
    const QStringList files = parser.positionalArguments();
    if (files.size() != 2) {
        parser.showHelp(2);
    }
    int num = 0;
    int den = 0;
    if (!ParseScale(parser.value(scale), true, &num, &den)) {
        std::fprintf(stderr, "tessaly-preview-shot: bad scale\n");
        return 2;
    }

    CTessalyDoc doc;
    doc.ReplaceDisplayFormat(CreateScreenFormatBitmap());
    doc.OnOpenDocument(files[0]);
    doc.SetPathName(files[0]);
    doc.UpdateTitle();
    if (!QTest::qWaitFor([&doc]() { return doc.IsMapShown() && !doc.IsWorkerBusy(); }, 120000)) {
        std::fprintf(stderr, "tessaly-preview-shot: the map did not open\n");
        return 1;
    }
    doc.SetScale(num, den);
    DefaultPrinter().setPageSize(QPageSize(QPageSize::A4));

    OnFilePrintPreview(doc, nullptr);
    CSpecialPrintPreview* preview = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* p = qobject_cast<CSpecialPrintPreview*>(w)) {
            preview = p;
        }
    }
    if (preview == nullptr) {
        return 1;
    }
    preview->resize(parser.value(width).toInt(), parser.value(height).toInt());
    if (parser.isSet(twoPages)) {
        preview->OnNumPageChange();
    }
    QApplication::processEvents();
    const bool bSaved = preview->grab().save(files[1], "PNG");
    preview->close();
    doc.OnCloseDocument();
    return bSaved ? 0 : 1;
}
