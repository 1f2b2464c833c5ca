#include "WindowSystem.h"

#include <memory>
#include <utility>

#include <QByteArray>

#include "FakeWindowSystem.h"
#include "PerTargetWindowSystem.h"
#include "WaylandWindowSystem.h"
#include "X11WindowSystem.h"

namespace {

// The window system of a process without an X server: nothing to list, and
// every grab and input fails, so that the layers above report the failure
// the way they report a vanished window.
class UnavailableWindowSystem final : public WindowSystem
{
public:
    // What the user is told: the application writes it at start-up, and an
    // attempt to install the keyboard hook reports it.
    static QString Problem()
    {
        return QStringLiteral(
            "Aucun serveur X n'est accessible : Tessaly ne peut ni lister, ni capturer, ni "
            "déplacer les fenêtres des autres programmes, ni surveiller les touches Impr. écran "
            "et Échap.\nLancez Tessaly dans une session graphique X (ou XWayland), ou indiquez "
            "l'affichage à utiliser dans la variable DISPLAY.");
    }

    std::vector<WindowInfo> ListWindows() override { return {}; }
    std::optional<WindowInfo> QueryWindow(WindowHandle) override { return std::nullopt; }
    QRect ScreenRect() override { return QRect(); }
    bool RenderWindow(WindowHandle, int, int, ScreenPixels&) override { return false; }
    bool GrabScreen(const QRect&, ScreenPixels&) override { return false; }
    void SendMouseInput(const MouseInput&) override {}
    void WaitForInput(int) override {}
    KeyboardHookStatus InstallKeyboardHook(QObject*) override
    {
        return KeyboardHookStatus{false, false, Problem()};
    }
    void RemoveKeyboardHook() override {}
    bool KeyboardHookInstalled() const override { return false; }
    bool SetForegroundWindow(WindowHandle) override { return false; }
    void MinimizeWindow(WindowHandle) override {}
    void RestoreWindow(WindowHandle) override {}
};

struct LoadedWindowSystem
{
    std::unique_ptr<WindowSystem> windows;
    QString problem;
};

LoadedWindowSystem LoadWindowSystem()
{
    if (qgetenv("TESSALY_WINDOW_SYSTEM") == "fake") {
        return {std::make_unique<FakeWindowSystem>(), QString()};
    }
    std::unique_ptr<X11WindowSystem> x11 = X11WindowSystem::Open();
    // In a Wayland session, native Wayland windows are reached through the
    // desktop portal, X windows (XWayland's) still through the X server.
    std::unique_ptr<WaylandWindowSystem> wayland;
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qgetenv("TESSALY_WINDOW_SYSTEM") != "x11") {
        wayland = WaylandWindowSystem::Open();
    }
    if (wayland) {
        return {std::make_unique<PerTargetWindowSystem>(std::move(x11), std::move(wayland)),
                QString()};
    }
    if (x11) {
        return {std::move(x11), QString()};
    }
    return {std::make_unique<UnavailableWindowSystem>(), UnavailableWindowSystem::Problem()};
}

const LoadedWindowSystem& Loaded()
{
    static const LoadedWindowSystem loaded = LoadWindowSystem();
    return loaded;
}

} // namespace

WindowSystem& TheWindowSystem()
{
    return *Loaded().windows;
}

QString WindowSystemProblem()
{
    return Loaded().problem;
}
