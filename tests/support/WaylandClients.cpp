#include "WaylandClients.h"

#include <QFile>
#include <QProcessEnvironment>

#include "Wait.h"

void LogWaylandProtocol(QProcess& process, const QString& logPath)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
    process.setProcessEnvironment(environment);
    process.setStandardErrorFile(logPath);
}

bool WaitUntilShown(const QString& logPath, int timeoutMs)
{
    return WaitFor(
        [&] {
            QFile log(logPath);
            if (!log.open(QIODevice::ReadOnly)) {
                return false;
            }
            // The window is configured once the client acknowledges it; a
            // buffer attached and committed after that is on the screen.
            const QByteArray text = log.readAll();
            const qsizetype configured = text.indexOf(".ack_configure(");
            const qsizetype attached =
                configured < 0 ? -1 : text.indexOf(".attach(wl_buffer", configured);
            return attached >= 0 && text.indexOf(".commit()", attached) >= 0;
        },
        timeoutMs, 50);
}
