#pragma once

#include <functional>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QTimer>
#include <gtest/gtest.h>

#include "capture/CaptureConfigDlg.h"
#include "raster/MapRaster.h"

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

// The 24-bit raster's pixel (x, y) as an opaque QRgb.
inline QRgb RasterPixel(const unsigned char* raster, int x, int y)
{
    const int rows = RasterRows(raster);
    const int row = RasterHeightField(raster) < 0 ? y : rows - 1 - y;
    const unsigned char* p = RasterStoredRow(raster, row) + 3 * x;
    return qRgb(p[2], p[1], p[0]);
}

// True when the w x h raster equals the rectangle of image at (x0, y0).
inline bool RasterEqualsImage(const unsigned char* raster, const QImage& image, int x0, int y0)
{
    const int w = RasterWidth(raster);
    const int h = RasterRows(raster);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (RasterPixel(raster, x, y) != image.pixel(x0 + x, y0 + y)) {
                return false;
            }
        }
    }
    return true;
}

// Runs action on the next modal dialog of type T once it is shown (from the
// event loop that dialog runs). Fails the test when none comes up in time.
template <typename T> void WhenModal(std::function<void(T*)> action, int timeoutMs = 5000)
{
    auto* poll = new QTimer;
    auto* waited = new int(0);
    QObject::connect(poll, &QTimer::timeout, [poll, waited, action, timeoutMs] {
        *waited += 10;
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            delete waited;
            action(dialog);
            return;
        }
        if (*waited > timeoutMs) {
            poll->stop();
            poll->deleteLater();
            delete waited;
            ADD_FAILURE() << "no modal dialog came up";
        }
    });
    poll->start(10);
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
