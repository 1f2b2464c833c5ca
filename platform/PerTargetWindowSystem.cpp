#include "PerTargetWindowSystem.h"

#include <utility>

PerTargetWindowSystem::PerTargetWindowSystem(std::unique_ptr<WindowSystem> x11,
                                             std::unique_ptr<WaylandWindowSystem> wayland)
    : m_x11(std::move(x11)), m_wayland(std::move(wayland))
{
    m_input =
        m_wayland->CanDrive() || !m_x11 ? static_cast<WindowSystem*>(m_wayland.get()) : m_x11.get();
}

WindowSystem& PerTargetWindowSystem::Owner(WindowHandle window)
{
    if (window == WaylandWindowSystem::kSharedTarget || !m_x11) {
        return *m_wayland;
    }
    return *m_x11;
}

std::vector<WindowInfo> PerTargetWindowSystem::ListWindows()
{
    std::vector<WindowInfo> windows = m_x11 ? m_x11->ListWindows() : std::vector<WindowInfo>();
    for (WindowInfo& shared : m_wayland->ListWindows()) {
        windows.push_back(std::move(shared));
    }
    return windows;
}

std::optional<WindowInfo> PerTargetWindowSystem::QueryWindow(WindowHandle window)
{
    return Owner(window).QueryWindow(window);
}

QString PerTargetWindowSystem::WindowProblem(WindowHandle window)
{
    return Owner(window).WindowProblem(window);
}

QRect PerTargetWindowSystem::ScreenRect()
{
    const QRect layout = m_wayland->ScreenRect();
    return layout.isEmpty() && m_x11 ? m_x11->ScreenRect() : layout;
}

bool PerTargetWindowSystem::RenderWindow(WindowHandle window, int width, int height,
                                         ScreenPixels& out)
{
    return Owner(window).RenderWindow(window, width, height, out);
}

bool PerTargetWindowSystem::GrabScreen(const QRect& area, ScreenPixels& out)
{
    return m_wayland->GrabScreen(area, out);
}

void PerTargetWindowSystem::SendMouseInput(const MouseInput& input)
{
    m_input->SendMouseInput(input);
}

void PerTargetWindowSystem::WaitForInput(int milliseconds)
{
    // The X connections too: the program's own windows hidden before a grab
    // must have left the screen.
    if (m_x11 && m_input != m_x11.get()) {
        m_x11->WaitForInput(0);
    }
    m_input->WaitForInput(milliseconds);
}

KeyboardHookStatus PerTargetWindowSystem::InstallKeyboardHook(QObject* mainWindow)
{
    if (!m_x11) {
        return m_wayland->InstallKeyboardHook(mainWindow);
    }
    KeyboardHookStatus status = m_x11->InstallKeyboardHook(mainWindow);
    const QString limits = m_wayland->Limits();
    if (!limits.isEmpty()) {
        status.problem = status.problem.isEmpty() ? limits : status.problem + "\n\n" + limits;
    }
    return status;
}

void PerTargetWindowSystem::RemoveKeyboardHook()
{
    if (m_x11) {
        m_x11->RemoveKeyboardHook();
    }
}

bool PerTargetWindowSystem::KeyboardHookInstalled() const
{
    return m_x11 && m_x11->KeyboardHookInstalled();
}

bool PerTargetWindowSystem::HookHearsKeysIn(WindowHandle target)
{
    return target != 0 && &Owner(target) == m_x11.get() && m_x11->HookHearsKeysIn(target);
}

QString PerTargetWindowSystem::AutoMoveProblem(WindowHandle target)
{
    return target == 0 ? m_wayland->AutoMoveProblem(target) : Owner(target).AutoMoveProblem(target);
}

bool PerTargetWindowSystem::SetForegroundWindow(WindowHandle window)
{
    WindowSystem& owner = Owner(window);
    // The drags that follow go to that window's window system; a portal
    // target without a drivable pointer keeps the X one.
    if (&owner != m_wayland.get() || m_wayland->CanDrive()) {
        m_input = &owner;
    }
    return owner.SetForegroundWindow(window);
}

void PerTargetWindowSystem::MinimizeWindow(WindowHandle window)
{
    Owner(window).MinimizeWindow(window);
}

void PerTargetWindowSystem::RestoreWindow(WindowHandle window)
{
    Owner(window).RestoreWindow(window);
}
