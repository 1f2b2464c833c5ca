#include "capture/WindowFilter.h"

namespace {

constexpr int kMinimumHeight = 50;

} // namespace

bool IsCaptureCandidate(const WindowInfo& window, WindowHandle dialog)
{
    if (!window.visible || window.handle == dialog) {
        return false;
    }
    if (window.rect.isEmpty() || window.rect.height() < kMinimumHeight) {
        return false;
    }
    const QString title = window.title.left(kMaxWindowTitle);
    return !title.isEmpty() && !title.contains(QLatin1String("Program Manager")) &&
           !title.contains(QLatin1String("Tessaly"));
}

QList<WindowStruct> EnumerateCaptureWindows(WindowSystem& windowSystem, WindowHandle dialog)
{
    QList<WindowStruct> list;
    for (const WindowInfo& window : windowSystem.ListWindows()) {
        if (IsCaptureCandidate(window, dialog)) {
            list.append(WindowStruct{window.title.left(kMaxWindowTitle), window.handle});
        }
    }
    return list;
}
