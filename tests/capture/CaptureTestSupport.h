#pragma once

#include <QComboBox>
#include <QImage>

#include "capture/CaptureConfigDlg.h"
#include "platform/WindowSystem.h"

// A picture of noise: no two places of it look alike, so a capture can be
// matched against the one place it came from.
inline QImage PatternImage(QSize size, int seed)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            quint32 h =
                quint32(x) * 0x9E3779B1u ^ quint32(y) * 0x85EBCA77u ^ quint32(seed) * 0xC2B2AE3Du;
            h ^= h >> 15;
            h *= 0x2C1B3C6Du;
            h ^= h >> 12;
            line[x] = 0xff000000u | (h & 0xffffffu);
        }
    }
    return image;
}

inline int ComboIndexOf(const QComboBox* combo, WindowHandle window)
{
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemData(i).value<WindowHandle>() == window) {
            return i;
        }
    }
    return -1;
}
