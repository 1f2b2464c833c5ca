// tessaly-mapgen: writes a generated topographic map to an image file.
//   tessaly-mapgen [--width W] [--height H] [--seed S] [--grid PX] output.png

#include <cstdio>

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QImageWriter>

#include "TopoMap.h"

int main(int argc, char** argv)
{
    // Text is drawn with the system's fonts; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Writes a generated topographic map.");
    parser.addHelpOption();
    const QCommandLineOption width("width", "Width in pixels.", "pixels", "4000");
    const QCommandLineOption height("height", "Height in pixels.", "pixels", "3000");
    const QCommandLineOption seed("seed", "Random seed.", "number", "1");
    const QCommandLineOption grid("grid", "Grid spacing in pixels.", "pixels", "378");
    parser.addOptions({width, height, seed, grid});
    parser.addPositionalArgument("output", "Image file to write (format from its extension).");
    parser.process(app);
    if (parser.positionalArguments().size() != 1) {
        parser.showHelp(2);
    }

    TopoMapOptions options;
    bool ok[4] = {};
    options.width = parser.value(width).toInt(&ok[0]);
    options.height = parser.value(height).toInt(&ok[1]);
    options.seed = parser.value(seed).toUInt(&ok[2]);
    options.gridSpacing = parser.value(grid).toInt(&ok[3]);
    if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || options.width < 1 || options.height < 1 ||
        options.gridSpacing < 1 ||
        static_cast<long long>(options.width) * options.height > 400000000LL) {
        std::fprintf(stderr, "tessaly-mapgen: invalid size, seed or grid\n");
        return 2;
    }

    const QImage map = GenerateTopoMap(options);
    QImageWriter writer(parser.positionalArguments().first());
    if (!writer.write(map)) {
        std::fprintf(stderr, "tessaly-mapgen: %s\n", qPrintable(writer.errorString()));
        return 1;
    }
    return 0;
}
