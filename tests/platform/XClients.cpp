#include "XClients.h"

#include <cstring>

#include <QRegularExpression>

namespace xtest {

Client::Client(const QString& program, const QStringList& arguments)
    : m_process(std::make_unique<QProcess>())
{
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(program, arguments);
    m_process->waitForStarted(kWaitMs);
}

Client::~Client()
{
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(kWaitMs)) {
            m_process->kill();
            m_process->waitForFinished(kWaitMs);
        }
    }
}

QStringList Client::Lines()
{
    m_partial += m_process->readAllStandardOutput();
    int end = 0;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        m_lines.append(QString::fromUtf8(m_partial.left(end)));
        m_partial.remove(0, end + 1);
    }
    return m_lines;
}

QString Client::WaitForLine(const QString& prefix, int timeoutMs)
{
    QString found;
    WaitFor(
        [&] {
            for (const QString& line : Lines()) {
                if (line.startsWith(prefix)) {
                    found = line;
                    return true;
                }
            }
            m_process->waitForReadyRead(10);
            return false;
        },
        timeoutMs);
    return found;
}

bool Client::Running() const
{
    return m_process->state() == QProcess::Running;
}

std::unique_ptr<Client> StartTestWindow(const QString& title, int pattern, int width, int height,
                                        int x, int y)
{
    auto client = std::make_unique<Client>(
        ToolPath("tessaly-testwindow"),
        QStringList{"--title", title, "--pattern", QString::number(pattern), "--geometry",
                    QStringLiteral("%1x%2+%3+%4").arg(width).arg(height).arg(x).arg(y)});
    if (client->WaitForLine("ready").isEmpty()) {
        return nullptr;
    }
    return client;
}

WindowHandle AnnouncedHandle(Client& testWindow)
{
    const QString line = testWindow.WaitForLine("ready");
    bool ok = false;
    const WindowHandle handle = line.section(' ', 1).toULongLong(&ok, 0);
    return ok ? handle : 0;
}

std::optional<CoveredWindow> StartCoveredWindow(WindowSystem& windows, const QString& title,
                                                const QRect& window, const QString& coverTitle,
                                                const QRect& cover)
{
    CoveredWindow covered;
    covered.window =
        StartTestWindow(title, 1, window.width(), window.height(), window.x(), window.y());
    if (covered.window == nullptr) {
        return std::nullopt;
    }
    covered.handle = AnnouncedHandle(*covered.window);
    covered.cover =
        StartTestWindow(coverTitle, 2, cover.width(), cover.height(), cover.x(), cover.y());
    if (covered.cover == nullptr || !WaitForWindow(windows, coverTitle)) {
        return std::nullopt;
    }
    return covered;
}

std::unique_ptr<Client> StartFeh(const QString& imagePath, const QString& title, int width,
                                 int height, int x, int y)
{
    return std::make_unique<Client>(
        "feh", QStringList{"--geometry",
                           QStringLiteral("%1x%2+%3+%4").arg(width).arg(height).arg(x).arg(y),
                           "--title", title, imagePath});
}

std::optional<WindowInfo> WaitForWindow(WindowSystem& windows, const QString& title)
{
    std::optional<WindowInfo> found;
    WaitFor([&] {
        for (const WindowInfo& window : windows.ListWindows()) {
            if (window.title == title && window.visible) {
                found = window;
                return true;
            }
        }
        return false;
    });
    return found;
}

QImage ToImage(const ScreenPixels& pixels)
{
    QImage image(pixels.width, pixels.height, QImage::Format_RGB32);
    for (int y = 0; y < pixels.height; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < pixels.width; ++x) {
            line[x] = 0xff000000u | pixels.pixels[std::size_t(y) * pixels.width + x];
        }
    }
    return image;
}

QRect ClientRect(WindowHandle window)
{
    QByteArray output;
    if (RunProgram("xwininfo", {"-id", QString::number(window)}, &output) != 0) {
        return QRect();
    }
    const QString text = QString::fromUtf8(output);
    const auto field = [&](const char* name) {
        const QRegularExpression form(QString::fromLatin1(name) + QStringLiteral(":\\s+(-?\\d+)"));
        return form.match(text).captured(1).toInt();
    };
    return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                 field("Height"));
}

QString ToolPath(const char* name)
{
    return QStringLiteral(TESSALY_TOOLS_DIR "/") + QString::fromLatin1(name);
}

} // namespace xtest
