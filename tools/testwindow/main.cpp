// tessaly-testwindow: a plain X client with known pixels for the tests.
//   tessaly-testwindow [--title T] [--geometry WxH+X+Y] [--pattern N] [--overlay]
// Paints PatternImage(N) over its whole client area, prints "ready 0x<id>"
// once it has painted, "focus in" when it gets the keyboard focus, and one
// line per key it receives ("press Print", "release Escape", "press other"),
// so a test can tell which keys reached it. With --overlay the window has no
// frame and stays above the others, like a tool palette over a map.
// Ends on SIGTERM or when its window is closed.

#include <cstdio>

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QRegularExpression>

#include "TestPattern.h"

namespace {

class PatternWindow : public QRasterWindow
{
public:
    explicit PatternWindow(int pattern) : m_pattern(pattern) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_image.size() != size()) {
            m_image = PatternImage(m_pattern, width(), height());
        }
        QPainter painter(this);
        painter.drawImage(0, 0, m_image);
        if (!m_announced) {
            m_announced = true;
            std::printf("ready 0x%llx\n", static_cast<unsigned long long>(winId()));
            std::fflush(stdout);
        }
    }

    void focusInEvent(QFocusEvent*) override
    {
        std::printf("focus in\n");
        std::fflush(stdout);
    }
    void keyPressEvent(QKeyEvent* event) override { Report("press", event); }
    void keyReleaseEvent(QKeyEvent* event) override { Report("release", event); }

private:
    static void Report(const char* what, const QKeyEvent* event)
    {
        const char* key = event->key() == Qt::Key_Print    ? "Print"
                          : event->key() == Qt::Key_Escape ? "Escape"
                                                           : "other";
        std::printf("%s %s\n", what, key);
        std::fflush(stdout);
    }

    int m_pattern;
    QImage m_image;
    bool m_announced = false;
};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Shows a window of known pixels and reports its keys.");
    parser.addHelpOption();
    const QCommandLineOption title("title", "Window title.", "text", "Tessaly test window");
    const QCommandLineOption geometry("geometry", "Client area as WxH+X+Y.", "geometry",
                                      "400x300+0+0");
    const QCommandLineOption pattern("pattern", "Pattern number, 0 to 3.", "number", "1");
    const QCommandLineOption overlay("overlay", "No frame, always above the other windows.");
    parser.addOptions({title, geometry, pattern, overlay});
    parser.process(app);

    const QRegularExpression form(QStringLiteral("^(\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)$"));
    const QRegularExpressionMatch match = form.match(parser.value(geometry));
    bool patternOk = false;
    const int number = parser.value(pattern).toInt(&patternOk);
    if (!match.hasMatch() || !patternOk || number < 0 || number > 3) {
        std::fprintf(stderr, "tessaly-testwindow: bad --geometry or --pattern\n");
        return 2;
    }
    const int w = match.captured(1).toInt();
    const int h = match.captured(2).toInt();
    if (w < 1 || h < 1 || w > kPatternSpan || h > kPatternSpan) {
        std::fprintf(stderr, "tessaly-testwindow: the size must lie in 1..%d\n", kPatternSpan);
        return 2;
    }

    PatternWindow window(number);
    window.setTitle(parser.value(title));
    if (parser.isSet(overlay)) {
        window.setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    }
    window.setGeometry(match.captured(3).toInt(), match.captured(4).toInt(), w, h);
    window.show();
    return app.exec();
}
