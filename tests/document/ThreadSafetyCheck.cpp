// Only compiled (-fsyntax-only): proves that the lock wrapper and its annotations make
// clang's thread-safety analysis refuse each kind of fault it is meant to
// catch. Built once as it is (it must compile cleanly) and once per fault
// macro (the compiler must reject it with the expected diagnostic).

#include "document/Mutex.h"
#include "document/ThreadSafety.h"

namespace {

struct Shared
{
    Mutex outer;
    RecursiveMutex inner ACQUIRED_AFTER(outer);
    int value GUARDED_BY(outer) = 0;
    int other GUARDED_BY(inner) = 0;
};

int ReadLocked(Shared& s)
{
    MutexLock outer(s.outer);
    MutexLock inner(s.inner);
    return s.value + s.other;
}

void WriteHeld(Shared& s, int v) REQUIRES(s.outer)
{
    s.value = v;
}

void WriteThenLetGo(Shared& s)
{
    MutexLock lock(s.outer);
    WriteHeld(s, 1);
    lock.Unlock();
}

#if defined(UNGUARDED_READ)
int ReadUnlocked(Shared& s)
{
    return s.value;
}
#elif defined(CALL_WITHOUT_LOCK)
void CallUnlocked(Shared& s)
{
    WriteHeld(s, 2);
}
#elif defined(OUT_OF_ORDER)
void Inverted(Shared& s)
{
    MutexLock inner(s.inner);
    MutexLock outer(s.outer);
}
#elif defined(NOT_RELEASED)
void Kept(Shared& s)
{
    s.outer.lock();
}
#elif defined(USE_AFTER_UNLOCK)
int ReadAfterUnlock(Shared& s)
{
    MutexLock lock(s.outer);
    lock.Unlock();
    return s.value;
}
#endif

} // namespace

int main()
{
    Shared s;
    WriteThenLetGo(s);
    return ReadLocked(s) == 1 ? 0 : 1;
}
