#include "X11Driver.h"

#include <cstdio>

#include <QProcess>

#include "tests/support/Programs.h"

QString RunTool(const QString& program, const QStringList& args, int timeoutMs)
{
    QByteArray output;
    if (RunProgram(program, args, &output, timeoutMs) < 0) {
        return QString();
    }
    return QString::fromLocal8Bit(output);
}

QImage Screenshot()
{
    QProcess process;
    process.start(QStringLiteral("import"),
                  {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return QImage();
    }
    QImage image;
    image.loadFromData(process.readAllStandardOutput(), "PNG");
    return image.convertToFormat(QImage::Format_RGB32);
}

QStringList FindWindows(const QString& namePattern)
{
    // xdotool walks every window and dies on the X error of one destroyed
    // meanwhile (a closing splash, another program's menu), printing nothing:
    // that search is made again, as it says nothing of the windows sought.
    constexpr int kAttempts = 5;
    for (int attempt = 1;; ++attempt) {
        QProcess search;
        search.start(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                      QStringLiteral("--name"), namePattern});
        if (!search.waitForFinished(30000)) {
            search.kill();
            search.waitForFinished();
            return {};
        }
        const QByteArray errors = search.readAllStandardError();
        if (errors.contains("X Error") && attempt < kAttempts) {
            continue;
        }
        if (!errors.isEmpty()) {
            std::fprintf(stderr, "%s", errors.constData());
        }
        return QString::fromLocal8Bit(search.readAllStandardOutput())
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
}

QString WaitForWindow(const QString& namePattern, int timeoutMs)
{
    QString found;
    WaitFor(
        [&] {
            const QStringList windows = FindWindows(namePattern);
            found = windows.value(0);
            return !found.isEmpty();
        },
        timeoutMs, kLookAgainMs);
    return found;
}

void Xdotool(const QStringList& args)
{
    RunTool(QStringLiteral("xdotool"), args);
}

void DragMouse(QPoint from, QPoint to)
{
    const QPoint middle = (from + to) / 2;
    Xdotool({QStringLiteral("mousemove"), QString::number(from.x()),   QString::number(from.y()),
             QStringLiteral("sleep"),     QStringLiteral("0.2"),       QStringLiteral("mousedown"),
             QStringLiteral("1"),         QStringLiteral("sleep"),     QStringLiteral("0.2"),
             QStringLiteral("mousemove"), QString::number(middle.x()), QString::number(middle.y()),
             QStringLiteral("sleep"),     QStringLiteral("0.2"),       QStringLiteral("mousemove"),
             QString::number(to.x()),     QString::number(to.y()),     QStringLiteral("sleep"),
             QStringLiteral("0.2"),       QStringLiteral("mouseup"),   QStringLiteral("1"),
             QStringLiteral("sleep"),     QStringLiteral("0.2")});
}

QRect WindowGeometry(const QString& window)
{
    const QString out = RunTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"),
                                                            QStringLiteral("--shell"), window});
    QRect r;
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString value = line.section(QLatin1Char('='), 1);
        if (line.startsWith(QLatin1String("X="))) {
            r.moveLeft(value.toInt());
        } else if (line.startsWith(QLatin1String("Y="))) {
            r.moveTop(value.toInt());
        } else if (line.startsWith(QLatin1String("WIDTH="))) {
            r.setWidth(value.toInt());
        } else if (line.startsWith(QLatin1String("HEIGHT="))) {
            r.setHeight(value.toInt());
        }
    }
    return r;
}

QPoint WindowOrigin(const QString& window)
{
    const QString out = RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    QPoint origin;
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString value = line.section(QLatin1Char(':'), 1).trimmed();
        if (line.contains(QLatin1String("Absolute upper-left X:"))) {
            origin.setX(value.toInt());
        } else if (line.contains(QLatin1String("Absolute upper-left Y:"))) {
            origin.setY(value.toInt());
        }
    }
    return origin;
}

void PressKeys(const QString& windowId, const QStringList& keys)
{
    RunTool(QStringLiteral("xdotool"),
            {QStringLiteral("windowactivate"), QStringLiteral("--sync"), windowId});
    QStringList args = {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50")};
    args.append(keys);
    RunTool(QStringLiteral("xdotool"), args);
}

bool ShowsRegion(const QImage& screen, const QImage& ref, const QPoint& origin, const QRect& rect)
{
    const QRect onScreen = rect.translated(origin);
    if (!screen.rect().contains(onScreen) || !ref.rect().contains(rect)) {
        return false;
    }
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const auto* want = reinterpret_cast<const QRgb*>(ref.constScanLine(y)) + rect.left();
        const auto* got = reinterpret_cast<const QRgb*>(screen.constScanLine(y + origin.y())) +
                          rect.left() + origin.x();
        for (int x = 0; x < rect.width(); ++x) {
            if ((want[x] & 0xffffff) != (got[x] & 0xffffff)) {
                return false;
            }
        }
    }
    return true;
}

std::optional<QPoint> FindPicture(const QImage& screen, const QImage& ref, const QRect& patchRect,
                                  const QRect& checkRect)
{
    const QRgb first = ref.pixel(patchRect.topLeft()) & 0xffffff;
    for (int y = 0; y + patchRect.height() <= screen.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
        for (int x = 0; x + patchRect.width() <= screen.width(); ++x) {
            if ((row[x] & 0xffffff) != first) {
                continue;
            }
            const QPoint origin(x - patchRect.left(), y - patchRect.top());
            if (ShowsRegion(screen, ref, origin, patchRect) &&
                ShowsRegion(screen, ref, origin, checkRect)) {
                return origin;
            }
        }
    }
    return std::nullopt;
}
