#pragma once

// The grabber: renders a window (covered or not) or reads the whole screen,
// keeps the last grab as 24-bit rows and hands it over as a capture image.
//
// A capture image is a map raster (raster/MapRaster.h) shaped block: one
// heap block with a 24-bit BMP file, rows stored top to bottom (negative
// height), resolutions 0, and a width that is always a multiple of 4 so the
// rows carry no padding. The receiver owns it and frees it with FreeRaster.
//
// User-interface thread only, like the window system it uses.

#include <vector>

#include <QColor>
#include <QImage>
#include <QSize>

#include "platform/WindowSystem.h"

class QLabel;

class CaptureEx
{
public:
    explicit CaptureEx(WindowSystem& windowSystem = TheWindowSystem());
    virtual ~CaptureEx();
    CaptureEx(const CaptureEx&) = delete;
    CaptureEx& operator=(const CaptureEx&) = delete;

    // Grabs window as it would look on screen, frame included, even where it
    // is covered. The width is the window's rounded down to a multiple of 4
    // (the rightmost 0 to 3 columns are dropped). The window is rendered
    // again and again: the rendering with the fewest pure black pixels is
    // kept (the earliest among equals), and the grab ends once four renderings
    // in a row have not lowered that count, so a window still painting itself
    // is caught at its most complete. With makeImage, *image receives a new
    // capture image of the kept rendering.
    // Returns non-zero when the window could be rendered. On failure (the
    // window is gone, minimised, unmapped or narrower than 4 pixels, or memory
    // ran out) the buffer is emptied and *image is set to null.
    int CaptureWindow(WindowHandle window, unsigned char** image, bool makeImage);

    // Grabs the whole visible screen once, whatever lies on it; its width is
    // rounded down to a multiple of 4 like a window's. The caller hides the
    // program's own windows first. With makeImage, *image receives a new
    // capture image, or null when the screen could not be read.
    void CaptureScreen(unsigned char** image, bool makeImage);

    // Shows the buffer in control, scaled by scale and centred, the margins
    // in the button-face colour (see PreviewImage). Does nothing when the
    // buffer is empty.
    void DrawPreview(QLabel* control, double scale) const;

    // What DrawPreview shows in a control of the given size: the buffer
    // stretched to (trunc(width x scale), trunc(height x scale)) at
    // x0 = trunc(controlWidth - width x scale) / 2 and
    // y0 = trunc(controlHeight - height x scale) / 2 (integer division), the
    // four bands around it filled with face. A null image when the buffer is
    // empty.
    QImage PreviewImage(QSize controlSize, double scale, QColor face) const;

    // The last grab: rows top to bottom, blue, green, red, exactly 3 x Width()
    // bytes per row; empty before the first grab and after a failed one.
    const std::vector<unsigned char>& Pixels() const { return m_pixels; }
    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    int BitsPerPixel() const { return m_nBitsPerPixel; }

private:
    void Clear();
    void Keep(std::vector<unsigned char>&& pixels, int width, int height);
    // A capture image of the buffer, or null when its size cannot be
    // represented or memory runs out.
    unsigned char* MakeImage() const;

    WindowSystem& m_windowSystem;
    std::vector<unsigned char> m_pixels;
    // Working buffers kept between grabs (see CaptureWindow).
    ScreenPixels m_frame;
    std::vector<unsigned char> m_scratch;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nBitsPerPixel = 24;
};
