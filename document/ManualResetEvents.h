#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>

#include "document/Mutex.h"
#include "raster/EngineSignals.h"

// A fixed set of manual-reset events, one per value 0 .. Count - 1 of the
// enumeration Id, sharing one mutex and one condition variable, so that a
// thread can wait for the first of several to be signalled. Events start not
// signalled and stay signalled until reset. Every operation may be called
// from any thread; the mutex is held only inside these operations, so it
// nests inside every other lock.
template <class Id, std::size_t Count> class ManualResetEvents
{
public:
    class Event final : public PollableEvent
    {
    public:
        bool IsSignalled() const override
        {
            MutexLock lock(m_owner.m_mutex);
            return m_owner.m_signalled[m_index];
        }
        void Set()
        {
            {
                MutexLock lock(m_owner.m_mutex);
                m_owner.m_signalled[m_index] = true;
            }
            m_owner.m_changed.notify_all();
        }
        void Reset()
        {
            MutexLock lock(m_owner.m_mutex);
            m_owner.m_signalled[m_index] = false;
        }

    private:
        friend class ManualResetEvents;
        Event(ManualResetEvents& owner, std::size_t index) : m_owner(owner), m_index(index) {}
        ManualResetEvents& m_owner;
        std::size_t m_index;
    };

    ManualResetEvents()
    {
        for (std::size_t i = 0; i < Count; ++i) {
            m_events[i].reset(new Event(*this, i));
        }
    }
    ManualResetEvents(const ManualResetEvents&) = delete;
    ManualResetEvents& operator=(const ManualResetEvents&) = delete;

    Event& operator[](Id id) { return *m_events[Index(id)]; }
    const Event& operator[](Id id) const { return *m_events[Index(id)]; }

    // Blocks until one of the listed events is signalled and returns the
    // first signalled one in list order, so the list order is the priority
    // order. Nothing is reset.
    Id WaitForFirst(std::initializer_list<Id> ids) const
    {
        MutexLock lock(m_mutex);
        std::optional<Id> found;
        while (!(found = FirstSignalled(ids))) {
            m_changed.wait(m_mutex);
        }
        return *found;
    }

    // The same with a deadline: nothing when none was signalled in time.
    template <class Duration>
    std::optional<Id> WaitForFirstFor(std::initializer_list<Id> ids, Duration timeout) const
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        MutexLock lock(m_mutex);
        std::optional<Id> found;
        while (!(found = FirstSignalled(ids))) {
            if (m_changed.wait_until(m_mutex, deadline) == std::cv_status::timeout) {
                return FirstSignalled(ids);
            }
        }
        return found;
    }

    // True when one of the listed events is signalled now; never blocks.
    bool AnySignalled(std::initializer_list<Id> ids) const
    {
        MutexLock lock(m_mutex);
        return FirstSignalled(ids).has_value();
    }

private:
    static std::size_t Index(Id id) { return static_cast<std::size_t>(id); }

    std::optional<Id> FirstSignalled(std::initializer_list<Id> ids) const REQUIRES(m_mutex)
    {
        for (Id id : ids) {
            if (m_signalled[Index(id)]) {
                return id;
            }
        }
        return std::nullopt;
    }

    mutable Mutex m_mutex;
    mutable std::condition_variable_any m_changed;
    std::array<bool, Count> m_signalled GUARDED_BY(m_mutex) = {};
    std::array<std::unique_ptr<Event>, Count> m_events;
};
