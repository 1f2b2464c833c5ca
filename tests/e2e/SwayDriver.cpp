#include "SwayDriver.h"

#include <QStringList>

#include "X11Driver.h"

namespace {

// Where the X server has its pointer, as "x:X y:Y".
QString XPointer()
{
    return RunTool(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation")})
        .section(QLatin1Char(' '), 0, 1);
}

QString XPointerAt(QPoint point)
{
    return QStringLiteral("x:%1 y:%2").arg(point.x()).arg(point.y());
}

} // namespace

bool CompositorPointerTo(QPoint point)
{
    RunTool(QStringLiteral("swaymsg"),
            {QStringLiteral("seat"), QStringLiteral("seat0"), QStringLiteral("cursor"),
             QStringLiteral("set"), QString::number(point.x()), QString::number(point.y())});
    return WaitFor([&] { return XPointer() == XPointerAt(point); }, 30000, kLookAgainMs);
}

bool WaitForSwayWindow(const QString& criteria, int timeoutMs)
{
    // A command on windows that match nothing fails.
    return WaitFor(
        [&] {
            return RunTool(QStringLiteral("swaymsg"),
                           {QStringLiteral("[%1]").arg(criteria), QStringLiteral("nop")})
                .contains(QStringLiteral("\"success\": true"));
        },
        timeoutMs, kLookAgainMs);
}

bool FloatSwayWindow(const QString& xWindow, const QRect& rect)
{
    const QString command =
        QStringLiteral("[id=%1] floating enable, border none, resize set %2 %3, "
                       "move absolute position %4 %5")
            .arg(xWindow)
            .arg(rect.width())
            .arg(rect.height())
            .arg(rect.x())
            .arg(rect.y());
    return WaitFor(
        [&] {
            RunTool(QStringLiteral("swaymsg"), {command});
            return QRect(WindowOrigin(xWindow), WindowGeometry(xWindow).size()) == rect;
        },
        30000, kLookAgainMs);
}
