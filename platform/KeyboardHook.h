#pragma once

#include <QObject>
#include <QPointer>

// The keys the program's global keyboard hook cares about, by their virtual
// key codes.
enum class HookKey : int
{
    PrintScreen = 0x2C,
    Escape = 0x1B,
    Other = 0,
};

// The hook procedure: what one key-down or key-up seen by the global hook
// does. Print Screen posts the Capture command (ID_CAPTURE) on key-down,
// Escape posts Stop (ID_CAPTURE_STOP) on key-down; both are posted to
// mainWindow as WM_COMMAND_MESSAGE. Returns true when the key must be hidden
// from every other application (Print Screen, down and up), false when it is
// passed on. Any thread; never waits.
bool KeyboardHookProcedure(const QPointer<QObject>& mainWindow, HookKey key, bool keyDown);
