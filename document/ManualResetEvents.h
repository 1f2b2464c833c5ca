#pragma once

#include <condition_variable>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

#include "raster/EngineSignals.h"

// A fixed set of manual-reset events sharing one mutex and one condition
// variable, so that a thread can wait for the first of several to be
// signalled. Events start not signalled and stay signalled until reset.
// Every operation may be called from any thread.
class ManualResetEvents
{
public:
    class Event final : public PollableEvent
    {
    public:
        bool IsSignalled() const override;
        void Set();
        void Reset();

    private:
        friend class ManualResetEvents;
        explicit Event(ManualResetEvents& owner) : m_owner(owner) {}
        ManualResetEvents& m_owner;
        bool m_bSignalled = false; // guarded by m_owner.m_mutex
    };

    explicit ManualResetEvents(int count);
    ManualResetEvents(const ManualResetEvents&) = delete;
    ManualResetEvents& operator=(const ManualResetEvents&) = delete;

    Event& operator[](int index) { return *m_events[index]; }
    const Event& operator[](int index) const { return *m_events[index]; }

    // Blocks until one of the listed events is signalled and returns the
    // position (in the list) of the first signalled one in list order, so
    // the list order is the priority order. Nothing is reset.
    int WaitForFirst(std::initializer_list<int> indices) const;

    // The same with a deadline: returns -1 when none was signalled in time.
    template <class Duration>
    int WaitForFirstFor(std::initializer_list<int> indices, Duration timeout) const
    {
        std::unique_lock lock(m_mutex);
        int found = -1;
        m_changed.wait_for(lock, timeout, [&] { return (found = FirstSignalled(indices)) >= 0; });
        return found;
    }

private:
    int FirstSignalled(std::initializer_list<int> indices) const; // m_mutex held

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<std::unique_ptr<Event>> m_events;
};
