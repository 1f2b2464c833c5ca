#include "document/PixelRectText.h"

#include <cstdint>

#include <QRegularExpression>
#include <QStringList>

std::optional<MaskRect> ParsePixelRect(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d+),(\\d+),(\\d+)x(\\d+)$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    bool ok[4];
    const int left = match.captured(1).toInt(&ok[0]);
    const int top = match.captured(2).toInt(&ok[1]);
    const int width = match.captured(3).toInt(&ok[2]);
    const int height = match.captured(4).toInt(&ok[3]);
    if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || width <= 0 || height <= 0 ||
        left > INT32_MAX - width || top > INT32_MAX - height) {
        return std::nullopt;
    }
    return MaskRect{left, top, left + width, top + height};
}

QString FormatPixelRect(const MaskRect& rect)
{
    return QStringLiteral("%1,%2,%3x%4")
        .arg(rect.left)
        .arg(rect.top)
        .arg(rect.right - rect.left)
        .arg(rect.bottom - rect.top);
}

std::optional<std::vector<MaskRect>> ParsePixelRectList(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[;\\s]+"));
    std::vector<MaskRect> rects;
    for (const QString& entry : text.split(separators, Qt::SkipEmptyParts)) {
        const std::optional<MaskRect> rect = ParsePixelRect(entry);
        if (!rect) {
            return std::nullopt;
        }
        rects.push_back(*rect);
    }
    return rects;
}

QString FormatPixelRectList(const std::vector<MaskRect>& rects)
{
    QStringList entries;
    for (const MaskRect& rect : rects) {
        entries.push_back(FormatPixelRect(rect));
    }
    return entries.join(QLatin1Char(' '));
}
