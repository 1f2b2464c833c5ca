#pragma once

// Clang's thread-safety annotations. Under clang with -Wthread-safety (the
// tsa preset) the compiler checks that every field marked GUARDED_BY is only
// touched with its lock held, that functions marked REQUIRES are only called
// with theirs, and that ACQUIRED_AFTER orders are kept within a function.
// Other compilers see nothing.

#if defined(__clang__)
#define TS_ATTRIBUTE(x) __attribute__((x))
#else
#define TS_ATTRIBUTE(x)
#endif

#define CAPABILITY(name) TS_ATTRIBUTE(capability(name))
#define SCOPED_CAPABILITY TS_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(lock) TS_ATTRIBUTE(guarded_by(lock))
#define PT_GUARDED_BY(lock) TS_ATTRIBUTE(pt_guarded_by(lock))
#define ACQUIRED_AFTER(...) TS_ATTRIBUTE(acquired_after(__VA_ARGS__))
#define REQUIRES(...) TS_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) TS_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) TS_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) TS_ATTRIBUTE(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) TS_ATTRIBUTE(try_acquire_capability(__VA_ARGS__))
