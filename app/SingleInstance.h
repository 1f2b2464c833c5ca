#pragma once

#include <memory>

#include <QString>

class QLockFile;

// The single-instance rule: a lock file in the per-user runtime directory
// named after the program's instance GUID. The lock is held for the life of
// the object; a lock left by a copy that died is taken over.
class SingleInstance
{
public:
    static constexpr const char* kInstanceGuid = "{9821BDF0-98A6-ABC5-DE61-DAB45D319FE7}";

    // Tries to take the lock in directory (the per-user runtime directory
    // when empty). IsFirst() tells whether this copy holds it.
    explicit SingleInstance(const QString& directory = QString());
    ~SingleInstance();

    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when no other copy runs (or when no runtime directory exists at
    // all, in which case the rule cannot be kept and the program runs).
    bool IsFirst() const { return m_bFirst; }

    // The lock file used in directory (the per-user runtime directory when
    // empty).
    static QString LockPath(const QString& directory = QString());
    // A file of the running copy's in directory (the per-user runtime
    // directory when empty), named after the instance GUID with extension;
    // empty when there is no runtime directory.
    static QString InstanceFilePath(const QString& directory, const char* extension);

private:
    std::unique_ptr<QLockFile> m_pLock;
    bool m_bFirst = true;
};
