#include "KeyboardHook.h"

#include "document/CommandIds.h"
#include "document/DocMessages.h"

bool KeyboardHookProcedure(const QPointer<QObject>& mainWindow, HookKey key, bool keyDown)
{
    switch (key) {
    case HookKey::PrintScreen:
        if (keyDown) {
            PostDocMessage(mainWindow, WM_COMMAND_MESSAGE, ID_CAPTURE, 0);
        }
        return true;
    case HookKey::Escape:
        if (keyDown) {
            PostDocMessage(mainWindow, WM_COMMAND_MESSAGE, ID_CAPTURE_STOP, 0);
        }
        return false;
    case HookKey::Other:
        break;
    }
    return false;
}
