#include "Sandbox.h"

#include <QDir>

QString SandboxPath(const QString& name)
{
    return QDir(QDir::tempPath()).filePath(name);
}
