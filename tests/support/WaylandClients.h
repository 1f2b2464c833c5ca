#pragma once

#include <QProcess>
#include <QString>

// Wayland clients of the tests, followed through their own protocol log
// (WAYLAND_DEBUG), since a compositor without a shell of its own (mutter
// headless) lists no windows.

// Makes process, not yet started, write its client side of the Wayland
// protocol into logPath.
void LogWaylandProtocol(QProcess& process, const QString& logPath);

// Waits until the client of logPath has drawn its first picture into a
// configured window: the compositor shows it from then on. False after
// timeoutMs.
bool WaitUntilShown(const QString& logPath, int timeoutMs);
