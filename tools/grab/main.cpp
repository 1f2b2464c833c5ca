// tessaly-grab: lists the windows and grabs one the way Tessaly does.
//   tessaly-grab --list
//   tessaly-grab --title T output.bmp     the first window titled exactly T
//   tessaly-grab --screen output.bmp      the whole screen
// The grab is written as the capture image itself: a 24-bit BMP file with its
// rows stored top to bottom.

#include <cstdio>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSaveFile>

#include "capture/CaptureEx.h"
#include "raster/MapRaster.h"

namespace {

int List(WindowSystem& windows)
{
    for (const WindowInfo& window : windows.ListWindows()) {
        std::printf("0x%llx\t%s\t%d,%d %dx%d\t%s\t%s\n",
                    static_cast<unsigned long long>(window.handle),
                    window.visible ? "visible" : "hidden", window.rect.x(), window.rect.y(),
                    window.rect.width(), window.rect.height(), window.own ? "own" : "other",
                    qPrintable(window.title));
    }
    return 0;
}

int Write(const RasterPtr& image, const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(image.get()), RasterFileSize(image.get())) !=
            qint64(RasterFileSize(image.get())) ||
        !file.commit()) {
        std::fprintf(stderr, "tessaly-grab: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Lists the windows, or grabs one as a capture image.");
    parser.addHelpOption();
    const QCommandLineOption list("list", "List the windows, front to back.");
    const QCommandLineOption title("title", "Grab the first window with this exact title.", "text");
    const QCommandLineOption screen("screen", "Grab the whole screen.");
    parser.addOptions({list, title, screen});
    parser.addPositionalArgument("output", "BMP file to write.");
    parser.process(app);

    WindowSystem& windows = TheWindowSystem();
    if (parser.isSet(list)) {
        return List(windows);
    }
    if (parser.positionalArguments().size() != 1 || parser.isSet(title) == parser.isSet(screen)) {
        parser.showHelp(2);
    }
    const QString output = parser.positionalArguments().first();

    CaptureEx grabber(windows);
    unsigned char* raw = nullptr;
    if (parser.isSet(screen)) {
        grabber.CaptureScreen(&raw, true);
    } else {
        const QString wanted = parser.value(title);
        WindowHandle target = 0;
        for (const WindowInfo& window : windows.ListWindows()) {
            if (window.title == wanted) {
                target = window.handle;
                break;
            }
        }
        if (target == 0) {
            std::fprintf(stderr, "tessaly-grab: no window titled \"%s\"\n", qPrintable(wanted));
            return 1;
        }
        grabber.CaptureWindow(target, &raw, true);
    }
    RasterPtr image(raw);
    if (!image) {
        std::fprintf(stderr, "tessaly-grab: the grab failed\n");
        return 1;
    }
    return Write(image, output);
}
