// A receiver for the commands the keyboard hook posts, as the main frame gets
// them.

#pragma once

#include <algorithm>
#include <vector>

#include <QEvent>
#include <QObject>

#include "document/DocMessages.h"

class CommandRecorder : public QObject
{
public:
    std::vector<qintptr> commands;

    int Count(qintptr command) const
    {
        return int(std::count(commands.begin(), commands.end(), command));
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == DocMessageEvent::eventType()) {
            const auto* message = static_cast<DocMessageEvent*>(event);
            if (message->message() == WM_COMMAND_MESSAGE) {
                commands.push_back(message->wParam());
            }
            return true;
        }
        return QObject::event(event);
    }
};
