#pragma once

#include <functional>

// Deadline of the waits that name none: generous, since the sanitizer builds
// are slow.
inline constexpr int kWaitMs = 20000;

// How often a wait looks at its condition when no event comes.
inline constexpr int kRecheckMs = 10;

// Runs this thread's event loop until condition holds or timeoutMs have
// passed; returns whether it holds. The loop sleeps until an event comes and
// looks at condition after each one, and every recheckMs as well for what
// changes without an event here (the worker thread, the X server, another
// process). Objects deleted later are deleted on the way, as a running event
// loop would.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = kWaitMs,
             int recheckMs = kRecheckMs);
