#pragma once

#include <array>
#include <functional>
#include <map>

// The one routing table of the program's commands. Each command id may have a
// handler and an update handler in each of four targets; a command goes to
// the first target that handles it, in the framework's routing order (view,
// document, frame, application), and its enabling and check mark come from
// the first target with an update handler. A command that nobody handles is
// disabled, so a menu entry whose work does not exist yet cannot be chosen.
//
// Each target registers its own commands, beside its handlers. A target
// registers a command at most once: a second handler (or update handler) for
// the same id in the same target is refused with a critical message naming
// both, and the first one stays. The test sandbox makes critical messages
// fatal, so there such a clash ends the test. User-interface thread only.
class CommandRouter
{
public:
    enum class Target
    {
        View,
        Document,
        Frame,
        App,
    };

    // What an update handler decides for one command.
    struct CommandState
    {
        bool bEnabled = true;
        bool bChecked = false;
    };

    using Handler = std::function<void()>;
    // Returns false when this target does not decide the state after all, so
    // that the next target is asked.
    using UpdateHandler = std::function<bool(CommandState&)>;

    // False (and nothing changes) when target already has one for id.
    bool SetHandler(Target target, int id, Handler handler);
    bool SetUpdateHandler(Target target, int id, UpdateHandler update);

    // While gate(id) is false the command is refused: Execute does not run
    // it and QueryState shows it disabled. Without a gate every command
    // passes. One gate: a second replaces the first.
    void SetGate(std::function<bool(int id)> gate);

    // Runs the command; false when no target handles it or the gate refuses it.
    bool Execute(int id) const;
    bool IsHandled(int id) const;
    // Enabled when handled, let through by the gate, and the first update
    // handler (if any) agrees.
    CommandState QueryState(int id) const;

private:
    struct Entry
    {
        std::array<Handler, 4> handlers;
        std::array<UpdateHandler, 4> updates;
    };
    // The handler of the first target that handles id, or null.
    const Handler* FirstHandler(int id) const;

    std::map<int, Entry> m_entries;
    std::function<bool(int)> m_gate;
};
