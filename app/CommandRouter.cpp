#include "CommandRouter.h"

void CommandRouter::SetHandler(Target target, int id, Handler handler)
{
    m_entries[id].handlers[static_cast<std::size_t>(target)] = std::move(handler);
}

void CommandRouter::SetUpdateHandler(Target target, int id, UpdateHandler update)
{
    m_entries[id].updates[static_cast<std::size_t>(target)] = std::move(update);
}

bool CommandRouter::Execute(int id) const
{
    const auto it = m_entries.find(id);
    if (it == m_entries.end()) {
        return false;
    }
    for (const Handler& handler : it->second.handlers) {
        if (handler) {
            // A handler may change the table (or close the window that owns
            // it): run a copy.
            const Handler run = handler;
            run();
            return true;
        }
    }
    return false;
}

bool CommandRouter::IsHandled(int id) const
{
    const auto it = m_entries.find(id);
    if (it == m_entries.end()) {
        return false;
    }
    for (const Handler& handler : it->second.handlers) {
        if (handler) {
            return true;
        }
    }
    return false;
}

CommandRouter::CommandState CommandRouter::QueryState(int id) const
{
    CommandState state;
    if (!IsHandled(id)) {
        state.bEnabled = false;
        return state;
    }
    const Entry& entry = m_entries.at(id);
    for (const UpdateHandler& update : entry.updates) {
        CommandState decided = state;
        if (update && update(decided)) {
            return decided;
        }
    }
    return state;
}
