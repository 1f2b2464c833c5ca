#pragma once

// Helpers of the tests that run real X clients on the test's own Xvfb: the
// project's test window, feh, xdotool; waiting for a condition with a
// generous deadline while Qt's events keep flowing.

#include <memory>
#include <optional>

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include "platform/WindowSystem.h"
#include "tests/support/Programs.h"
#include "tests/support/Wait.h"

namespace xtest {

// A client process that is ended when the object goes. Its standard output
// is collected line by line.
class Client
{
public:
    Client(const QString& program, const QStringList& arguments);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Every line printed so far.
    QStringList Lines();
    // Waits for a line starting with prefix and returns it (empty on time-out).
    QString WaitForLine(const QString& prefix, int timeoutMs = kWaitMs);
    bool Running() const;

private:
    std::unique_ptr<QProcess> m_process;
    QStringList m_lines;
    QByteArray m_partial;
};

// The project's test window: pattern painted over a width x height client
// area at (x, y). Waits until it has painted and returns it (null when it
// did not start).
std::unique_ptr<Client> StartTestWindow(const QString& title, int pattern, int width, int height,
                                        int x, int y);
// The window handle the test window announced ("ready 0x...").
WindowHandle AnnouncedHandle(Client& testWindow);

// A test window painted with pattern 1 over `window`, partly covered by a
// second one painted with pattern 2 over `cover` (screen rectangles of their
// client areas). Waits until the cover is listed by windows; nothing when a
// client did not start or the cover did not appear.
struct CoveredWindow
{
    std::unique_ptr<Client> window;
    WindowHandle handle = 0;
    std::unique_ptr<Client> cover;
};
std::optional<CoveredWindow> StartCoveredWindow(WindowSystem& windows, const QString& title,
                                                const QRect& window, const QString& coverTitle,
                                                const QRect& cover);

// feh showing image at 100 % in a width x height window at (x, y).
std::unique_ptr<Client> StartFeh(const QString& imagePath, const QString& title, int width,
                                 int height, int x, int y);

// The first window with that title, waiting for it to appear and be mapped.
std::optional<WindowInfo> WaitForWindow(WindowSystem& windows, const QString& title);

// Screen pixels as an image (Format_RGB32).
QImage ToImage(const ScreenPixels& pixels);

// The client's rectangle in screen coordinates as xwininfo reports it.
QRect ClientRect(WindowHandle window);

// The path of a built program of the project (tools/), from the build.
QString ToolPath(const char* name);

} // namespace xtest
