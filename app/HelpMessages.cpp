#include "HelpMessages.h"

#include <algorithm>
#include <array>
#include <utility>

#include <QGuiApplication>
#include <QScreen>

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

// Room left for the window manager's frame around a dialog.
constexpr int kFrameRoom = 40;

// Where the dialog opens by default: centred over its parent's window when
// that is on the screen, else on the screen.
QRect DefaultPlace(const QSize& size, const QWidget* parent)
{
    QRect place(QPoint(0, 0), size);
    const QWidget* window = parent != nullptr ? parent->window() : nullptr;
    if (window != nullptr && window->isVisible() && !window->isMinimized()) {
        place.moveCenter(window->frameGeometry().center());
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        place.moveCenter(screen->availableGeometry().center());
    }
    return place;
}

QRect ScreenAround(const QPoint& point)
{
    const QScreen* screen = QGuiApplication::screenAt(point);
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

// Puts dialog where it neither hides the capture area nor lies under it.
void Place(QWidget& dialog, const QWidget* parent, const QRect& avoid)
{
    const QRect wanted = DefaultPlace(dialog.size(), parent);
    if (avoid.isEmpty()) {
        dialog.move(wanted.topLeft());
        return;
    }
    // The frame counts: a window's title bar over the area would be captured.
    const QMargins frame(kFrameRoom / 2, kFrameRoom, kFrameRoom / 2, kFrameRoom / 2);
    const QRect framed = wanted.marginsAdded(frame);
    const QPoint corner = PlaceOutside(framed, avoid, ScreenAround(wanted.center()));
    dialog.move(corner + QPoint(frame.left(), frame.top()));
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

QPoint PlaceOutside(const QRect& wanted, const QRect& avoid, const QRect& screen)
{
    if (!wanted.intersects(avoid)) {
        return wanted.topLeft();
    }
    const QSize size = wanted.size();
    // Inside screen as far as the window fits, along one axis.
    const auto clampX = [&](int x) {
        return std::max(screen.left(), std::min(x, screen.right() + 1 - size.width()));
    };
    const auto clampY = [&](int y) {
        return std::max(screen.top(), std::min(y, screen.bottom() + 1 - size.height()));
    };
    const QPoint candidates[] = {
        {avoid.right() + 1, clampY(wanted.top())},
        {avoid.left() - size.width(), clampY(wanted.top())},
        {clampX(wanted.left()), avoid.bottom() + 1},
        {clampX(wanted.left()), avoid.top() - size.height()},
    };
    QPoint best = wanted.topLeft();
    qint64 bestOverlap = -1;
    for (const QPoint& corner : candidates) {
        const QRect place(corner, size);
        if (screen.contains(place)) {
            return corner;
        }
        const QRect overlap = place & avoid;
        const qint64 area = qint64(overlap.width()) * overlap.height();
        if (bestOverlap < 0 || area < bestOverlap) {
            best = QPoint(clampX(corner.x()), clampY(corner.y()));
            bestOverlap = area;
        }
    }
    return best;
}

void ShowHelpMessage(int n, QWidget* parent, const HelpPlacement& placement)
{
    const int picture = HelpPictureNumber(n);
    if (picture == 0 || IsHelpMessageOff(n)) {
        return;
    }
    // In the background the dialog has no owner: a window manager keeps an
    // owned dialog with its owner, under the application in front or
    // minimised with it.
    CTipDlg dialog(n, picture, placement.bBackground ? nullptr : parent);
    if (placement.bBackground) {
        dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
        dialog.setWindowFlag(Qt::WindowDoesNotAcceptFocus);
        dialog.setAttribute(Qt::WA_ShowWithoutActivating);
    }
    Place(dialog, parent, placement.rcAvoid);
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

void OnHelpStart(QWidget* parent, const HelpPlacement& placement)
{
    for (int n = 1; n <= 4; ++n) {
        ResetHelpMessage(n);
    }
    ShowHelpMessage(1, parent, placement);
}

void OnHelpTools(QWidget* parent, const HelpPlacement& placement)
{
    ShowHelpMessage(100, parent, placement);
}

void OnHelpPrinciple(QWidget* parent, const HelpPlacement& placement)
{
    ShowHelpMessage(101, parent, placement);
}

void OnHelpResetMessages(QWidget* parent, const HelpPlacement& placement)
{
    for (int n : {1, 2, 3, 4, 20, 30, 50, 51, 52, 53}) {
        ResetHelpMessage(n);
    }
    ShowHelpMessage(1, parent, placement);
}
