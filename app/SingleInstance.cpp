#include "SingleInstance.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

QString SingleInstance::LockPath(const QString& directory)
{
    return InstanceFilePath(directory, "lock");
}

QString SingleInstance::InstanceFilePath(const QString& directory, const char* extension)
{
    QString dir = directory;
    if (dir.isEmpty()) {
        // XDG_RUNTIME_DIR is private to the user (mode 0700), so nobody else
        // can plant or hold the lock.
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    }
    if (dir.isEmpty()) {
        return QString();
    }
    return QDir(dir).filePath(QStringLiteral("Tessaly-%1.%2")
                                  .arg(QLatin1String(kInstanceGuid), QLatin1String(extension)));
}

SingleInstance::SingleInstance(const QString& directory)
{
    const QString path = LockPath(directory);
    if (path.isEmpty()) {
        return;
    }
    m_pLock = std::make_unique<QLockFile>(path);
    // Only a lock whose process is gone is stale: age alone never makes it so,
    // since the first copy may run for days.
    m_pLock->setStaleLockTime(0);
    if (m_pLock->tryLock(0)) {
        return;
    }
    m_bFirst = m_pLock->error() != QLockFile::LockFailedError;
    if (!m_bFirst) {
        m_pLock.reset();
    }
}

SingleInstance::~SingleInstance() = default;
