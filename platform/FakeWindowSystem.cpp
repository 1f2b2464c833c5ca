#include "FakeWindowSystem.h"

#include <algorithm>

namespace {

QImage AsRgb32(const QImage& image)
{
    return image.format() == QImage::Format_RGB32 ? image
                                                  : image.convertToFormat(QImage::Format_RGB32);
}

// Copies the part of image that falls inside a width x height canvas laid
// over its top-left corner; the rest of the canvas is left as is.
void CopyImage(const QImage& image, int width, int height, std::vector<std::uint32_t>& canvas)
{
    const int columns = std::min(image.width(), width);
    const int rows = std::min(image.height(), height);
    for (int y = 0; y < rows; ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        std::copy_n(line, columns, canvas.begin() + std::size_t(y) * width);
    }
}

} // namespace

FakeWindowSystem::FakeWindowSystem(QSize screenSize) : m_screenSize(screenSize) {}

WindowHandle FakeWindowSystem::AddWindow(FakeWindow window)
{
    window.image = AsRgb32(window.image);
    for (QImage& rendering : window.renderings) {
        rendering = AsRgb32(rendering);
    }
    const WindowHandle handle = m_nextHandle++;
    m_windows.emplace(handle, Entry{std::move(window), 0});
    m_stacking.insert(m_stacking.begin(), handle);
    return handle;
}

void FakeWindowSystem::RemoveWindow(WindowHandle window)
{
    m_windows.erase(window);
    std::erase(m_stacking, window);
    if (m_foreground == window) {
        m_foreground = 0;
    }
}

FakeWindow* FakeWindowSystem::Window(WindowHandle window)
{
    const auto it = m_windows.find(window);
    return it == m_windows.end() ? nullptr : &it->second.window;
}

int FakeWindowSystem::RenderCount(WindowHandle window) const
{
    const auto it = m_windows.find(window);
    return it == m_windows.end() ? 0 : it->second.renderCount;
}

WindowInfo FakeWindowSystem::Describe(WindowHandle handle, const FakeWindow& window) const
{
    return WindowInfo{handle, window.title, window.mapped, window.rect, window.own};
}

std::vector<WindowInfo> FakeWindowSystem::ListWindows()
{
    std::vector<WindowInfo> list;
    for (WindowHandle handle : m_stacking) {
        list.push_back(Describe(handle, m_windows.at(handle).window));
    }
    return list;
}

std::optional<WindowInfo> FakeWindowSystem::QueryWindow(WindowHandle window)
{
    const auto it = m_windows.find(window);
    if (it == m_windows.end()) {
        return std::nullopt;
    }
    return Describe(window, it->second.window);
}

QRect FakeWindowSystem::ScreenRect()
{
    return QRect(QPoint(0, 0), m_screenSize);
}

bool FakeWindowSystem::RenderWindow(WindowHandle window, int width, int height, ScreenPixels& out)
{
    const auto it = m_windows.find(window);
    if (it == m_windows.end() || width <= 0 || height <= 0) {
        return false;
    }
    Entry& entry = it->second;
    if (!entry.window.mapped || entry.window.minimized) {
        return false;
    }
    ++entry.renderCount;
    QImage shown = entry.window.image;
    if (!entry.window.renderings.empty()) {
        shown = entry.window.renderings.front();
        entry.window.renderings.pop_front();
    }
    out.width = width;
    out.height = height;
    out.pixels.assign(std::size_t(width) * height, 0);
    CopyImage(shown, width, height, out.pixels);
    return true;
}

bool FakeWindowSystem::GrabScreen(const QRect& area, ScreenPixels& out)
{
    if (area.isEmpty() || !ScreenRect().contains(area)) {
        return false;
    }
    out.width = area.width();
    out.height = area.height();
    out.pixels.assign(std::size_t(area.width()) * area.height(), m_desktopColor.rgb());
    // Back to front, so that the front windows end up on top.
    for (auto it = m_stacking.rbegin(); it != m_stacking.rend(); ++it) {
        const FakeWindow& window = m_windows.at(*it).window;
        const QRect shown = window.rect.intersected(area);
        if (!window.mapped || window.minimized || shown.isEmpty()) {
            continue;
        }
        // The window's own area is black where its image does not reach.
        for (int y = shown.top(); y <= shown.bottom(); ++y) {
            const int imageY = y - window.rect.top();
            const auto* line =
                imageY < window.image.height()
                    ? reinterpret_cast<const std::uint32_t*>(window.image.constScanLine(imageY))
                    : nullptr;
            auto target = out.pixels.begin() + std::size_t(y - area.top()) * area.width();
            for (int x = shown.left(); x <= shown.right(); ++x) {
                const int imageX = x - window.rect.left();
                target[x - area.left()] =
                    line && imageX < window.image.width() ? line[imageX] : 0xff000000u;
            }
        }
    }
    return true;
}

void FakeWindowSystem::SendMouseInput(const MouseInput& input)
{
    m_inputs.push_back(RecordedInput{false, input, 0});
}

void FakeWindowSystem::WaitForInput(int milliseconds)
{
    m_inputs.push_back(RecordedInput::Pause(milliseconds));
}

KeyboardHookStatus FakeWindowSystem::InstallKeyboardHook(QObject* mainWindow)
{
    m_hookInstalled = true;
    m_hookTarget = mainWindow;
    return KeyboardHookStatus{true, true, QString()};
}

void FakeWindowSystem::RemoveKeyboardHook()
{
    m_hookInstalled = false;
    m_hookTarget = nullptr;
}

bool FakeWindowSystem::PressKey(HookKey key, bool down)
{
    return m_hookInstalled && KeyboardHookProcedure(m_hookTarget, key, down);
}

void FakeWindowSystem::Raise(WindowHandle window)
{
    std::erase(m_stacking, window);
    m_stacking.insert(m_stacking.begin(), window);
}

bool FakeWindowSystem::SetForegroundWindow(WindowHandle window)
{
    FakeWindow* record = Window(window);
    if (!record) {
        return false;
    }
    record->minimized = false;
    Raise(window);
    m_foreground = window;
    return true;
}

void FakeWindowSystem::MinimizeWindow(WindowHandle window)
{
    if (FakeWindow* record = Window(window)) {
        record->minimized = true;
        if (m_foreground == window) {
            m_foreground = 0;
        }
    }
}

void FakeWindowSystem::RestoreWindow(WindowHandle window)
{
    if (FakeWindow* record = Window(window)) {
        record->minimized = false;
        Raise(window);
    }
}
