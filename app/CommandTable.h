#pragma once

#include <span>

#include <QKeySequence>
#include <QList>
#include <QString>

#include "document/CommandIds.h"

// Ids of the frame's own commands: the bar toggles carry the ids of the bars
// they show, and the recent files follow ID_FILE_MRU_FILE1.
enum FrameCommandId : int
{
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
    ID_FILE_MRU_FILE4 = ID_FILE_MRU_FILE1 + 3,
};

// The texts and keys of one command.
struct CommandInfo
{
    int nId;
    // Menu text (UTF-8); what follows a tab is shown as the key.
    const char* pszText;
    // Status prompt and tool tip (UTF-8), separated by "\n".
    const char* pszPrompt;
    // Keys, separated by "|", in QKeySequence's portable text.
    const char* pszKeys;
    // Toolbar image name (resources/toolbar/<name>.xpm), or null.
    const char* pszImage;
    // Whether the command carries a check mark.
    bool bCheckable;
};

// Every command of the menus, the toolbar and the accelerators.
std::span<const CommandInfo> AllCommands();
const CommandInfo* FindCommand(int id);

QString CommandText(const CommandInfo& info);
// The part of the prompt shown in the status bar, and the tool tip.
QString CommandStatusTip(const CommandInfo& info);
QString CommandToolTip(const CommandInfo& info);
QList<QKeySequence> CommandKeys(const CommandInfo& info);

// The toolbar, in order; 0 is a separator.
std::span<const int> ToolbarLayout();
