#pragma once

#include <QPoint>
#include <QRect>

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

// Where a help message opens.
struct HelpPlacement
{
    // The capture area on the screen, in Qt's global coordinates: no help
    // message covers it, so none is captured. Empty when there is none.
    QRect rcAvoid;
    // The user is in another application, or automatic moving drives it: the
    // message opens above every window, without taking the keyboard from
    // the application in front (where Escape stops a run).
    bool bBackground = false;
};

// Shows message n modally in CTipDlg over parent, unless n is not a help
// message or the user switched it off. Returns when the dialog is closed.
void ShowHelpMessage(int n, QWidget* parent, const HelpPlacement& placement = {});

// Where a window that would open as `wanted` goes instead: there when it
// keeps out of avoid, otherwise beside avoid (right, left, below or above,
// the first that lies inside screen; the one that overlaps it least when
// none does). The result keeps the window inside screen where it fits.
QPoint PlaceOutside(const QRect& wanted, const QRect& avoid, const QRect& screen);

// The help menu commands.
// 32816 "Aide : Comment démarrer": messages 1 to 4 on again, then message 1.
void OnHelpStart(QWidget* parent, const HelpPlacement& placement = {});
// 32817 "Aide : les outils": message 100.
void OnHelpTools(QWidget* parent, const HelpPlacement& placement = {});
// 32818 "Aide : principe": message 101.
void OnHelpPrinciple(QWidget* parent, const HelpPlacement& placement = {});
// 32828 "Aide : Réafficher les messages": messages 1 to 4, 20, 30 and 50 to 53
// on again, then message 1.
void OnHelpResetMessages(QWidget* parent, const HelpPlacement& placement = {});
