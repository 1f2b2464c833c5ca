#include "view/MapPainter.h"

#include <cstdint>
#include <cstring>

#include <QPainter>

namespace {

template <typename Pixel>
void GatherRow(const uchar* source, uchar* target, const std::vector<int>& columns)
{
    const auto* in = reinterpret_cast<const Pixel*>(source);
    auto* out = reinterpret_cast<Pixel*>(target);
    const std::size_t n = columns.size();
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = in[columns[i]];
    }
}

void GatherRowBytes(const uchar* source, uchar* target, const std::vector<int>& columns,
                    int bytesPerPixel)
{
    for (std::size_t i = 0; i < columns.size(); ++i) {
        std::memcpy(target + i * std::size_t(bytesPerPixel),
                    source + std::size_t(columns[i]) * std::size_t(bytesPerPixel),
                    std::size_t(bytesPerPixel));
    }
}

// The display row or column that zoomed coordinate z of a zoomed extent
// shows, for a display extent of `display`.
inline int SourceIndex(std::int64_t z, std::int64_t display, std::int64_t zoomed)
{
    const std::int64_t s = z * display / zoomed;
    return int(s < display ? s : display - 1);
}

} // namespace

const QImage& MapPainter::Stretch(const QImage& display, const QSize& zoomed, const QRect& part)
{
    if (m_buffer.size() != part.size() || m_buffer.format() != display.format()) {
        m_buffer = QImage(part.size(), display.format());
    }
    if (m_buffer.isNull()) {
        return m_buffer;
    }
    const int w = display.width();
    const int h = display.height();
    m_columns.resize(std::size_t(part.width()));
    for (int i = 0; i < part.width(); ++i) {
        m_columns[std::size_t(i)] = SourceIndex(part.left() + i, w, zoomed.width());
    }
    const int depth = display.depth();
    const std::size_t rowBytes = std::size_t(part.width()) * std::size_t(depth / 8);
    int previousSource = -1;
    for (int j = 0; j < part.height(); ++j) {
        const int sy = SourceIndex(part.top() + j, h, zoomed.height());
        uchar* target = m_buffer.scanLine(j);
        if (sy == previousSource) {
            // Zoomed in, a display row covers several rows: copy the last.
            std::memcpy(target, m_buffer.constScanLine(j - 1), rowBytes);
            continue;
        }
        previousSource = sy;
        const uchar* source = display.constScanLine(sy);
        switch (depth) {
        case 32:
            GatherRow<std::uint32_t>(source, target, m_columns);
            break;
        case 16:
            GatherRow<std::uint16_t>(source, target, m_columns);
            break;
        case 8:
            GatherRow<std::uint8_t>(source, target, m_columns);
            break;
        default:
            GatherRowBytes(source, target, m_columns, depth / 8);
            break;
        }
    }
    return m_buffer;
}

QRect MapPainter::Paint(QPainter& painter, const QImage& display, const QPoint& origin,
                        const QSize& zoomed, const QRect& exposed)
{
    if (display.isNull() || zoomed.isEmpty() || display.depth() < 8) {
        return {};
    }
    const QRect painted = QRect(origin, zoomed) & exposed;
    if (painted.isEmpty()) {
        return {};
    }
    const QRect part = painted.translated(-origin);
    if (display.size() == zoomed) {
        painter.drawImage(painted.topLeft(), display, part);
    } else {
        const QImage& stretched = Stretch(display, zoomed, part);
        if (!stretched.isNull()) {
            painter.drawImage(painted.topLeft(), stretched);
        }
    }
    return painted;
}
