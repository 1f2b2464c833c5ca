// tessaly-mapgen: writes a generated map to an image file.
//   tessaly-mapgen [--kind topo|real] [--width W] [--height H] [--seed S] [--grid PX] output.png
// "topo" is a shaded topographic map, textured nearly everywhere; "real" looks
// like a web map: flat fills, thin lines, labels and a graticule. (The option
// is not --style, which Qt takes for itself.)

#include <cstdio>

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QImageWriter>

#include "RealMap.h"
#include "TopoMap.h"

int main(int argc, char** argv)
{
    // Text is drawn with the system's fonts; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Writes a generated map.");
    parser.addHelpOption();
    const QCommandLineOption width("width", "Width in pixels.", "pixels", "4000");
    const QCommandLineOption height("height", "Height in pixels.", "pixels", "3000");
    const QCommandLineOption seed("seed", "Random seed.", "number", "1");
    const QCommandLineOption kind("kind", "topo (shaded relief) or real (flat fills, lines).",
                                  "kind", "topo");
    const QCommandLineOption grid("grid", "Grid spacing in pixels (378 topo, 300 real).", "pixels");
    parser.addOptions({kind, width, height, seed, grid});
    parser.addPositionalArgument("output", "Image file to write (format from its extension).");
    parser.process(app);
    if (parser.positionalArguments().size() != 1) {
        parser.showHelp(2);
    }

    const QString kindName = parser.value(kind);
    const bool real = kindName == QLatin1String("real");
    if (!real && kindName != QLatin1String("topo")) {
        std::fprintf(stderr, "tessaly-mapgen: unknown kind %s\n", qPrintable(kindName));
        return 2;
    }
    bool ok[4] = {true, true, true, true};
    const int w = parser.value(width).toInt(&ok[0]);
    const int h = parser.value(height).toInt(&ok[1]);
    const unsigned s = parser.value(seed).toUInt(&ok[2]);
    const int spacing = parser.isSet(grid) ? parser.value(grid).toInt(&ok[3]) : real ? 300 : 378;
    if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || w < 1 || h < 1 || spacing < 1 ||
        static_cast<long long>(w) * h > 400000000LL) {
        std::fprintf(stderr, "tessaly-mapgen: invalid size, seed or grid\n");
        return 2;
    }

    QImage map;
    if (real) {
        const RgbPicture picture = GenerateRealMap({w, h, s, spacing});
        map = QImage(picture.rgb.data(), w, h, 3 * w, QImage::Format_RGB888).copy();
    } else {
        map = GenerateTopoMap({w, h, s, spacing});
    }
    QImageWriter writer(parser.positionalArguments().first());
    if (!writer.write(map)) {
        std::fprintf(stderr, "tessaly-mapgen: %s\n", qPrintable(writer.errorString()));
        return 1;
    }
    return 0;
}
