#pragma once

#include <mutex>

#include "document/ThreadSafety.h"

// std::mutex and std::recursive_mutex as capabilities that clang's
// thread-safety analysis can follow (libstdc++'s are not annotated). Both
// meet BasicLockable, so std::condition_variable_any waits on them.
template <class StdMutex> class CAPABILITY("mutex") AnnotatedMutex
{
public:
    void lock() ACQUIRE() { m_mutex.lock(); }
    void unlock() RELEASE() { m_mutex.unlock(); }

private:
    StdMutex m_mutex;
};

using Mutex = AnnotatedMutex<std::mutex>;
// For a section its holder may enter again.
using RecursiveMutex = AnnotatedMutex<std::recursive_mutex>;

// Holds a Mutex or RecursiveMutex for its scope; Unlock() lets it go early.
template <class Lockable> class SCOPED_CAPABILITY MutexLock
{
public:
    explicit MutexLock(Lockable& mutex) ACQUIRE(mutex) : m_mutex(mutex) { m_mutex.lock(); }
    ~MutexLock() RELEASE()
    {
        if (m_bHeld) {
            m_mutex.unlock();
        }
    }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    void Unlock() RELEASE()
    {
        m_bHeld = false;
        m_mutex.unlock();
    }

private:
    Lockable& m_mutex;
    bool m_bHeld = true;
};
