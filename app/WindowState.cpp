#include "WindowState.h"

#include <QSettings>

namespace {

const QString kGroup = QStringLiteral("WindowState/MainFrame");

} // namespace

StoredFrameState ReadFrameState(QSettings& settings)
{
    StoredFrameState state;
    settings.beginGroup(kGroup);
    state.nScreenX = settings.value(QStringLiteral("ScreenX"), 0).toInt();
    state.nLeft = settings.value(QStringLiteral("left"), 0).toInt();
    state.nTop = settings.value(QStringLiteral("top"), 0).toInt();
    state.nRight = settings.value(QStringLiteral("right"), 0).toInt();
    state.nBottom = settings.value(QStringLiteral("bottom"), 0).toInt();
    state.nShowState = settings.value(QStringLiteral("ShowState"), kShowMaximized).toInt();
    // Taken as unsigned, so a negative value counts as a later layout version.
    state.nLastSoftVersionUsed =
        static_cast<unsigned>(settings.value(QStringLiteral("LastSoftVersionUsed"), 0).toInt());
    settings.endGroup();
    return state;
}

void WriteFrameState(QSettings& settings, const StoredFrameState& state)
{
    settings.beginGroup(kGroup);
    settings.setValue(QStringLiteral("LastSoftVersionUsed"),
                      static_cast<int>(state.nLastSoftVersionUsed));
    settings.setValue(QStringLiteral("ScreenX"), state.nScreenX);
    settings.setValue(QStringLiteral("top"), state.nTop);
    settings.setValue(QStringLiteral("left"), state.nLeft);
    settings.setValue(QStringLiteral("right"), state.nRight);
    settings.setValue(QStringLiteral("bottom"), state.nBottom);
    settings.setValue(QStringLiteral("ShowState"), state.nShowState);
    settings.endGroup();
}

FrameShow ShowFromShowState(int showState)
{
    switch (showState) {
    case 1:  // normal
    case 4:  // normal, not activated
    case 5:  // shown as it is
    case 8:  // shown as it is, not activated
    case 9:  // restored
    case 10: // default
        return FrameShow::Normal;
    case 2:  // minimised
    case 6:  // minimise
    case 7:  // minimised, not activated
    case 11: // force minimise
        return FrameShow::Minimized;
    default:
        return FrameShow::Maximized;
    }
}

FramePlacement DecidePlacement(const StoredFrameState& stored, const QRect& workArea)
{
    FramePlacement placement;
    const QRect rect = stored.NormalRect();
    if (stored.nScreenX != 0 && rect.isValid() && rect.intersects(workArea)) {
        placement.rcNormal = rect;
        placement.show = ShowFromShowState(stored.nShowState);
    }
    return placement;
}

int ShowStateToStore(Qt::WindowStates state)
{
    if (state & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) {
        return kShowMaximized;
    }
    return kShowRestore;
}
