#pragma once

// The two ways the pixel engine talks to the world while it works: it posts
// progress (never waiting for anyone to read it) and it polls cancellation
// events (never blocking). The document plugs its window messages and its
// manual-reset events into these interfaces, so the engine needs no window
// system.

// Receives (total, done) progress pairs. PostProgress may be called from any
// thread and must return at once: implementations queue the pair and never
// wait for its reader.
class ProgressSink
{
public:
    virtual ~ProgressSink() = default;
    virtual void PostProgress(int total, int done) = 0;
};

// An event that can be tested with a zero time-out. Manual-reset semantics:
// once signalled it stays signalled until its owner resets it, so polling it
// repeatedly gives the same answer. IsSignalled may be called from any thread.
class PollableEvent
{
public:
    virtual ~PollableEvent() = default;
    virtual bool IsSignalled() const = 0;
};

// True when any of the count events is signalled now. A count of 0 (or a null
// array) never cancels.
inline bool AnyEventSignalled(const PollableEvent* const* events, int count)
{
    for (int i = 0; events != nullptr && i < count; ++i) {
        if (events[i] != nullptr && events[i]->IsSignalled()) {
            return true;
        }
    }
    return false;
}
