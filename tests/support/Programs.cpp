#include "Programs.h"

#include <QProcess>

int RunProgram(const QString& program, const QStringList& arguments, QByteArray* output,
               int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (process.exitStatus() != QProcess::NormalExit) {
        return -1;
    }
    if (output != nullptr) {
        *output = process.readAllStandardOutput();
    }
    return process.exitCode();
}
