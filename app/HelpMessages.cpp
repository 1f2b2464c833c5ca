#include "HelpMessages.h"

#include <array>
#include <utility>

#include "TipDlg.h"
#include "document/ProgramSettings.h"

namespace {

// Message number and picture number.
constexpr std::array<std::pair<int, int>, 13> kHelpPictures = {{
    {1, 142},
    {2, 143},
    {3, 144},
    {4, 145},
    {20, 165},
    {30, 170},
    {50, 150},
    {51, 162},
    {52, 163},
    {53, 169},
    {100, 146},
    {101, 147},
    {102, 164},
}};

QString SwitchName(int n)
{
    return QStringLiteral("Tips/Tip%1").arg(n);
}

void WriteSwitch(int n, int value)
{
    QSettings settings = ProgramSettings();
    settings.setValue(SwitchName(n), value);
}

} // namespace

int HelpPictureNumber(int n)
{
    for (const auto& [message, picture] : kHelpPictures) {
        if (message == n) {
            return picture;
        }
    }
    return 0;
}

bool IsHelpMessageOff(int n)
{
    QSettings settings = ProgramSettings();
    return settings.value(SwitchName(n), 0).toInt() != 0;
}

void ResetHelpMessage(int n)
{
    WriteSwitch(n, 0);
}

void ShowHelpMessage(int n, QWidget* parent)
{
    const int picture = HelpPictureNumber(n);
    if (picture == 0 || IsHelpMessageOff(n)) {
        return;
    }
    CTipDlg dialog(n, picture, parent);
    // Message 30 is switched off as soon as it is seen; only closing it with
    // "Fermer" and the box clear keeps it on.
    if (n == 30) {
        WriteSwitch(n, 1);
    }
    const bool closedWithButton = dialog.exec() == QDialog::Accepted;
    if (!closedWithButton) {
        return;
    }
    if (dialog.IsDontShowAgainChecked()) {
        WriteSwitch(n, 1);
    } else if (n == 30) {
        WriteSwitch(n, 0);
    }
}

void OnHelpStart(QWidget* parent)
{
    for (int n = 1; n <= 4; ++n) {
        ResetHelpMessage(n);
    }
    ShowHelpMessage(1, parent);
}

void OnHelpTools(QWidget* parent)
{
    ShowHelpMessage(100, parent);
}

void OnHelpPrinciple(QWidget* parent)
{
    ShowHelpMessage(101, parent);
}

void OnHelpResetMessages(QWidget* parent)
{
    for (int n : {1, 2, 3, 4, 20, 30, 50, 51, 52, 53}) {
        ResetHelpMessage(n);
    }
    ShowHelpMessage(1, parent);
}
