#include "capture/CaptureEx.h"

#include <cmath>
#include <cstring>
#include <new>

#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include "raster/MapRaster.h"

namespace {

// A window grab ends once this many renderings in a row (counting the one
// that set the current best) have not found fewer black pixels.
constexpr int kRenderingsWithoutProgress = 5;

// Turns screen pixels into 24-bit rows (blue, green, red) and counts the
// pure black pixels. It runs on every rendering of a grab: written as a plain
// loop over the pixels of a row, which the compiler turns into vector code.
std::int64_t ConvertToRows(const ScreenPixels& frame, std::vector<unsigned char>& rows)
{
    const std::size_t width = std::size_t(frame.width);
    rows.resize(width * frame.height * 3);
    std::int64_t black = 0;
    for (int y = 0; y < frame.height; ++y) {
        const std::uint32_t* in = frame.pixels.data() + y * width;
        unsigned char* out = rows.data() + y * width * 3;
        std::uint32_t rowBlack = 0;
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint32_t pixel = in[x];
            out[3 * x] = static_cast<unsigned char>(pixel);
            out[3 * x + 1] = static_cast<unsigned char>(pixel >> 8);
            out[3 * x + 2] = static_cast<unsigned char>(pixel >> 16);
            rowBlack += (pixel & 0xffffffu) == 0;
        }
        black += rowBlack;
    }
    return black;
}

} // namespace

CaptureEx::CaptureEx(WindowSystem& windowSystem) : m_windowSystem(windowSystem) {}

CaptureEx::~CaptureEx() = default;

void CaptureEx::Clear()
{
    m_pixels = {};
    m_scratch = {};
    m_frame = {};
    m_nWidth = 0;
    m_nHeight = 0;
}

void CaptureEx::Keep(std::vector<unsigned char>&& pixels, int width, int height)
{
    m_pixels = std::move(pixels);
    m_nWidth = width;
    m_nHeight = height;
    m_nBitsPerPixel = 24;
}

unsigned char* CaptureEx::MakeImage() const
{
    unsigned char* image = nullptr;
    try {
        if (!CreateRaster(m_nWidth, m_nHeight, 0, 0, &image)) {
            return nullptr;
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // The width is a multiple of 4, so the raster's rows are exactly the
    // buffer's rows.
    std::memcpy(RasterPixels(image), m_pixels.data(), m_pixels.size());
    return image;
}

int CaptureEx::CaptureWindow(WindowHandle window, unsigned char** image, bool makeImage)
{
    if (makeImage && image) {
        *image = nullptr;
    }
    const std::optional<WindowInfo> info = m_windowSystem.QueryWindow(window);
    const int height = info ? info->rect.height() : 0;
    const int width = info ? info->rect.width() / 4 * 4 : 0;
    if (width <= 0 || height <= 0) {
        Clear();
        return 0;
    }
    try {
        // The buffers of the previous grab are reused: a grab is five or more
        // full renderings, and fresh buffers would cost as much again in
        // page faults.
        ScreenPixels& frame = m_frame;
        std::vector<unsigned char> rows = std::move(m_scratch);
        std::vector<unsigned char> best = std::move(m_pixels);
        std::int64_t bestBlack = std::int64_t(width) * height * 10;
        int stale = 0;
        while (stale < kRenderingsWithoutProgress) {
            // A window that vanishes or gets minimised in the middle fails
            // the whole grab: what was caught before is no longer its image.
            if (!m_windowSystem.RenderWindow(window, width, height, frame) ||
                frame.width != width || frame.height != height) {
                Clear();
                return 0;
            }
            const std::int64_t black = ConvertToRows(frame, rows);
            if (black < bestBlack) {
                bestBlack = black;
                best.swap(rows);
                stale = 0;
            }
            ++stale;
        }
        Keep(std::move(best), width, height);
        m_scratch = std::move(rows);
    } catch (const std::bad_alloc&) {
        Clear();
        return 0;
    }
    if (makeImage && image) {
        *image = MakeImage();
        if (!*image) {
            return 0;
        }
    }
    return 1;
}

void CaptureEx::CaptureScreen(unsigned char** image, bool makeImage)
{
    if (makeImage && image) {
        *image = nullptr;
    }
    const QRect screen = m_windowSystem.ScreenRect();
    const QRect source(screen.topLeft(), QSize(screen.width() / 4 * 4, screen.height()));
    try {
        ScreenPixels frame;
        std::vector<unsigned char> rows;
        if (source.isEmpty() || !m_windowSystem.GrabScreen(source, frame) ||
            frame.width != source.width() || frame.height != source.height()) {
            Clear();
            return;
        }
        ConvertToRows(frame, rows);
        Keep(std::move(rows), source.width(), source.height());
    } catch (const std::bad_alloc&) {
        Clear();
        return;
    }
    if (makeImage && image) {
        *image = MakeImage();
    }
}

QImage CaptureEx::PreviewImage(QSize controlSize, double scale, QColor face) const
{
    if (m_pixels.empty() || controlSize.isEmpty()) {
        return QImage();
    }
    const int controlWidth = controlSize.width();
    const int controlHeight = controlSize.height();
    const int drawnWidth = int(std::trunc(m_nWidth * scale));
    const int drawnHeight = int(std::trunc(m_nHeight * scale));
    const int x0 = int(std::trunc(controlWidth - m_nWidth * scale)) / 2;
    const int y0 = int(std::trunc(controlHeight - m_nHeight * scale)) / 2;

    QImage preview(controlSize, QImage::Format_RGB32);
    QPainter painter(&preview);
    // The four bands around the image, as (left, top, right, bottom); a band
    // whose sides cross is empty.
    const auto band = [&](int left, int top, int right, int bottom) {
        if (right > left && bottom > top) {
            painter.fillRect(QRect(left, top, right - left, bottom - top), face);
        }
    };
    band(0, 0, x0, controlHeight);
    band(x0 + drawnWidth, 0, controlWidth, controlHeight);
    band(0, 0, controlWidth, y0);
    band(0, y0 + drawnHeight, controlWidth, controlHeight);

    const QImage buffer(m_pixels.data(), m_nWidth, m_nHeight, m_nWidth * 3, QImage::Format_BGR888);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(x0, y0, drawnWidth, drawnHeight), buffer);
    painter.end();
    return preview;
}

void CaptureEx::DrawPreview(QLabel* control, double scale) const
{
    if (m_pixels.empty() || !control) {
        return;
    }
    const QImage preview = PreviewImage(control->contentsRect().size(), scale,
                                        control->palette().color(QPalette::Button));
    if (!preview.isNull()) {
        control->setPixmap(QPixmap::fromImage(preview));
    }
}
