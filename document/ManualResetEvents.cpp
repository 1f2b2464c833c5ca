#include "document/ManualResetEvents.h"

bool ManualResetEvents::Event::IsSignalled() const
{
    std::lock_guard lock(m_owner.m_mutex);
    return m_bSignalled;
}

void ManualResetEvents::Event::Set()
{
    {
        std::lock_guard lock(m_owner.m_mutex);
        m_bSignalled = true;
    }
    m_owner.m_changed.notify_all();
}

void ManualResetEvents::Event::Reset()
{
    std::lock_guard lock(m_owner.m_mutex);
    m_bSignalled = false;
}

ManualResetEvents::ManualResetEvents(int count)
{
    m_events.reserve(count);
    for (int i = 0; i < count; ++i) {
        m_events.push_back(std::unique_ptr<Event>(new Event(*this)));
    }
}

int ManualResetEvents::WaitForFirst(std::initializer_list<int> indices) const
{
    std::unique_lock lock(m_mutex);
    int found = -1;
    m_changed.wait(lock, [&] { return (found = FirstSignalled(indices)) >= 0; });
    return found;
}

int ManualResetEvents::FirstSignalled(std::initializer_list<int> indices) const
{
    int position = 0;
    for (int index : indices) {
        if (m_events[index]->m_bSignalled) {
            return position;
        }
        ++position;
    }
    return -1;
}
