#include "CommandRouter.h"

#include <QtGlobal>

namespace {

const char* TargetName(CommandRouter::Target target)
{
    switch (target) {
    case CommandRouter::Target::View:
        return "view";
    case CommandRouter::Target::Document:
        return "document";
    case CommandRouter::Target::Frame:
        return "frame";
    case CommandRouter::Target::App:
        return "application";
    }
    return "unknown";
}

// Stores function in slot unless a registration came first.
template <typename Function>
bool Register(Function& slot, Function function, CommandRouter::Target target, int id,
              const char* kind)
{
    if (slot) {
        qCritical("Command %d: the %s target registered a second %s; the first one is kept", id,
                  TargetName(target), kind);
        return false;
    }
    slot = std::move(function);
    return true;
}

} // namespace

bool CommandRouter::SetHandler(Target target, int id, Handler handler)
{
    return Register(m_entries[id].handlers[static_cast<std::size_t>(target)], std::move(handler),
                    target, id, "handler");
}

bool CommandRouter::SetUpdateHandler(Target target, int id, UpdateHandler update)
{
    return Register(m_entries[id].updates[static_cast<std::size_t>(target)], std::move(update),
                    target, id, "update handler");
}

const CommandRouter::Handler* CommandRouter::FirstHandler(int id) const
{
    const auto it = m_entries.find(id);
    if (it == m_entries.end()) {
        return nullptr;
    }
    for (const Handler& handler : it->second.handlers) {
        if (handler) {
            return &handler;
        }
    }
    return nullptr;
}

void CommandRouter::SetGate(std::function<bool(int id)> gate)
{
    m_gate = std::move(gate);
}

bool CommandRouter::Execute(int id) const
{
    const Handler* handler = FirstHandler(id);
    if (handler == nullptr || (m_gate && !m_gate(id))) {
        return false;
    }
    // A handler may change the table (or close the window that owns it): run
    // a copy.
    const Handler run = *handler;
    run();
    return true;
}

bool CommandRouter::IsHandled(int id) const
{
    return FirstHandler(id) != nullptr;
}

CommandRouter::CommandState CommandRouter::QueryState(int id) const
{
    CommandState state;
    if (!IsHandled(id) || (m_gate && !m_gate(id))) {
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
