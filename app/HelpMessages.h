#pragma once

class QWidget;

// The numbered contextual help messages. Each number has one picture (an
// IMAGE resource) and a switch, the value "Tips/Tip<n>": 0 or missing shows
// the message, 1 switches it off. User-interface thread only.

// The picture number of message n, or 0 when n is not a help message.
int HelpPictureNumber(int n);

// Whether message n is switched off.
bool IsHelpMessageOff(int n);

// Switches message n on again (writes 0 to its switch).
void ResetHelpMessage(int n);

// Shows message n modally in CTipDlg over parent, unless n is not a help
// message or the user switched it off. Returns when the dialog is closed.
void ShowHelpMessage(int n, QWidget* parent);

// The help menu commands.
// 32816 "Aide : Comment démarrer": messages 1 to 4 on again, then message 1.
void OnHelpStart(QWidget* parent);
// 32817 "Aide : les outils": message 100.
void OnHelpTools(QWidget* parent);
// 32818 "Aide : principe": message 101.
void OnHelpPrinciple(QWidget* parent);
// 32828 "Aide : Réafficher les messages": messages 1 to 4, 20, 30 and 50 to 53
// on again, then message 1.
void OnHelpResetMessages(QWidget* parent);
