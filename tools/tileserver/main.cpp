// tessaly-tileserver: serves a map as a web map on 127.0.0.1, for the tests in
// a browser.
//   tessaly-tileserver [--levels N] [--tile-size PX] [--centre X,Y] map.png page.html ol-folder
// The map is cut into tiles at N zoom levels (the last one full size); the
// page is served at "/", OpenLayers' script and style sheet (dist/ol.js and
// ol.css of its npm package, in ol-folder) at "/ol.js" and "/ol.css", the map's
// size, levels, tile size and starting centre at "/carte.json". Listens on a
// port the system picks and prints the page's address on one line once ready;
// runs until killed. Exit status 2 on a usage or read error.

#include <cstdio>

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>

#include "TilePyramid.h"
#include "TileServer.h"

namespace {

bool ReadFile(const QString& path, QByteArray* bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "tessaly-tileserver: cannot read %s\n", qPrintable(path));
        return false;
    }
    *bytes = file.readAll();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Serves a map as a web map on 127.0.0.1.");
    parser.addHelpOption();
    const QCommandLineOption levels("levels", "Zoom levels (the last one full size).", "count",
                                    "3");
    const QCommandLineOption tileSize("tile-size", "Side of a tile in pixels.", "pixels", "256");
    const QCommandLineOption centre("centre", "Starting centre of the view, in map pixels.", "x,y");
    parser.addOptions({levels, tileSize, centre});
    parser.addPositionalArgument("map", "The map image.");
    parser.addPositionalArgument("page", "The page served at /.");
    parser.addPositionalArgument("ol-folder", "The folder of OpenLayers' npm package.");
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    if (args.size() != 3) {
        parser.showHelp(2);
    }

    bool levelsOk = false;
    bool sizeOk = false;
    const int levelCount = parser.value(levels).toInt(&levelsOk);
    const int side = parser.value(tileSize).toInt(&sizeOk);
    if (!levelsOk || !sizeOk || levelCount < 1 || levelCount > 8 || side < 16 || side > 1024) {
        std::fprintf(stderr, "tessaly-tileserver: invalid levels or tile size\n");
        return 2;
    }
    QImageReader reader(args[0]);
    const QImage map = reader.read();
    if (map.isNull()) {
        std::fprintf(stderr, "tessaly-tileserver: cannot read %s: %s\n", qPrintable(args[0]),
                     qPrintable(reader.errorString()));
        return 2;
    }
    QPoint start(map.width() / 2, map.height() / 2);
    if (parser.isSet(centre)) {
        const QStringList xy = parser.value(centre).split(QLatin1Char(','));
        bool xOk = false;
        bool yOk = false;
        start = xy.size() == 2 ? QPoint(xy[0].toInt(&xOk), xy[1].toInt(&yOk)) : QPoint();
        if (!xOk || !yOk || !map.rect().contains(start)) {
            std::fprintf(stderr, "tessaly-tileserver: the centre must lie in the map\n");
            return 2;
        }
    }

    QHash<QByteArray, TileServer::Document> files;
    const QDir ol(args[2]);
    if (!ReadFile(args[1], &files["/"].bytes) ||
        !ReadFile(ol.filePath(QStringLiteral("dist/ol.js")), &files["/ol.js"].bytes) ||
        !ReadFile(ol.filePath(QStringLiteral("ol.css")), &files["/ol.css"].bytes)) {
        return 2;
    }
    files["/"].contentType = "text/html; charset=utf-8";
    files["/ol.js"].contentType = "text/javascript";
    files["/ol.css"].contentType = "text/css";

    TilePyramid tiles(map, levelCount, side);
    TileServer server(tiles, std::move(files), start);
    const quint16 port = server.Listen();
    if (port == 0) {
        std::fprintf(stderr, "tessaly-tileserver: cannot listen on 127.0.0.1\n");
        return 2;
    }
    std::printf("http://127.0.0.1:%u/\n", unsigned(port));
    std::fflush(stdout);
    return app.exec();
}
