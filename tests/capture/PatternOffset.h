#pragma once

// Reading a grab of the pattern image that a viewer shows (see
// tools/testwindow/TestPattern.h).

#include <optional>

#include <QImage>
#include <QPoint>

#include "tools/testwindow/TestPattern.h"

// The place in the pattern image (coordinates modulo kPatternSpan) that the
// grab shows, when every one of its pixels agrees on it: the grab then shows
// a part of the image exactly, not a mix of two places or a frame painted
// half-way.
inline std::optional<QPoint> PatternOffset(const QImage& grab, int pattern)
{
    if (grab.isNull()) {
        return std::nullopt;
    }
    const PatternPoint origin = DecodePattern(grab.pixel(0, 0));
    if (origin.pattern != pattern) {
        return std::nullopt;
    }
    for (int y = 0; y < grab.height(); ++y) {
        for (int x = 0; x < grab.width(); ++x) {
            if ((grab.pixel(x, y) & 0xffffff) !=
                PatternColor(pattern, origin.x + x, origin.y + y)) {
                return std::nullopt;
            }
        }
    }
    return QPoint(origin.x, origin.y);
}
