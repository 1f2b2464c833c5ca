#include "view/MapPainter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <QPainter>

#include "document/BgrToXrgb.h"

namespace {

// Rows stretched at a time: the band stays in the processor's cache between
// its stretch and its blit.
constexpr int kBandRows = 32;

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

// The source row or column that zoomed coordinate z of a zoomed extent
// shows, for a source extent of `source`.
inline int SourceIndex(std::int64_t z, std::int64_t source, std::int64_t zoomed)
{
    const std::int64_t s = z * source / zoomed;
    return int(s < source ? s : source - 1);
}

// True when a level smaller than the zoomed size is within an eighth of it
// on both sides.
bool NearlyAsLarge(const QSize& level, const QSize& zoomed)
{
    return 8 * std::int64_t(zoomed.width()) <= 9 * std::int64_t(level.width()) &&
           8 * std::int64_t(zoomed.height()) <= 9 * std::int64_t(level.height());
}

} // namespace

const QImage& MapPainter::Source(const QImage& display, const DisplayLevels& levels,
                                 const QSize& zoomed)
{
    const QImage::Format levelFormat =
        levels.Count() > 0 ? levels.Level(1).format() : display.format();
    const bool usable =
        levelFormat == display.format() ||
        (display.format() == QImage::Format_BGR888 && DisplayLevels::HalvesBgr888Into(levelFormat));
    if (levels.Count() == 0 || !usable ||
        levels.Level(1).size() != QSize((display.width() + 1) / 2, (display.height() + 1) / 2)) {
        return display;
    }
    const QImage* source = &display;
    for (int k = 1; k <= levels.Count(); ++k) {
        const QImage& level = levels.Level(k);
        if (level.width() < zoomed.width() || level.height() < zoomed.height()) {
            return NearlyAsLarge(level.size(), zoomed) ? level : *source;
        }
        source = &level;
    }
    return *source;
}

void MapPainter::PrepareColumns(const QImage& source, const QSize& zoomed, const QRect& part)
{
    std::vector<int> columns(std::size_t(part.width()));
    for (int i = 0; i < part.width(); ++i) {
        columns[std::size_t(i)] = SourceIndex(part.left() + i, source.width(), zoomed.width());
    }
    if (source.format() != QImage::Format_BGR888) {
        m_gather.Prepare(std::move(columns), source.width());
        return;
    }
    // Columns never decrease: the span runs from the first to the last.
    m_spanFirst = columns.front();
    m_spanWidth = columns.back() - m_spanFirst + 1;
    m_directBgr = m_gather.PrepareBgr(columns, source.width());
    if (m_directBgr) {
        return;
    }
    for (int& column : columns) {
        column -= m_spanFirst;
    }
    m_scratch.resize(2 * std::size_t(m_spanWidth));
    m_gather.Prepare(std::move(columns), m_spanWidth);
}

bool MapPainter::PrepareBuffer(int width, QImage::Format format)
{
    if (m_buffer.width() != width || m_buffer.height() < kBandRows || m_buffer.format() != format) {
        m_buffer = QImage(width, kBandRows, format);
    }
    return !m_buffer.isNull();
}

void MapPainter::PrefetchSpan(const QImage& source, int y) const
{
    const uchar* first = source.constScanLine(y) + 3 * std::size_t(m_spanFirst);
    const std::size_t bytes = 3 * std::size_t(m_spanWidth);
    for (std::size_t offset = 0; offset < bytes; offset += 64) {
        __builtin_prefetch(first + offset);
    }
    __builtin_prefetch(first + bytes - 1);
}

const std::uint32_t* MapPainter::ConvertedSpan(const QImage& source, int y, int k)
{
    std::uint32_t* span = m_scratch.data() + std::size_t(k) * std::size_t(m_spanWidth);
    BgrToXrgbRow(source.constScanLine(y) + 3 * std::size_t(m_spanFirst), span, m_spanWidth);
    return span;
}

const QImage& MapPainter::StretchBand(const QImage& source, const QSize& zoomed, const QRect& band)
{
    const bool fromBgr = source.format() == QImage::Format_BGR888;
    if (!PrepareBuffer(band.width(), fromBgr ? QImage::Format_RGB32 : source.format())) {
        return m_buffer;
    }
    const int depth = fromBgr ? 32 : source.depth();
    const std::size_t rowBytes = std::size_t(band.width()) * std::size_t(depth / 8);
    const std::vector<int>& columns = m_gather.Columns();
    const auto sourceRow = [&](int j) {
        return SourceIndex(band.top() + j, source.height(), zoomed.height());
    };
    const auto row32 = [&](int sy) {
        return reinterpret_cast<const std::uint32_t*>(source.constScanLine(sy));
    };
    const auto target32 = [&](int j) {
        return reinterpret_cast<std::uint32_t*>(m_buffer.scanLine(j));
    };
    // The source row of row j, or of the zoomed map's last row past it.
    const int lastRow = zoomed.height() - 1 - band.top();
    const auto ahead32 = [&](int j) { return row32(sourceRow(std::min(j, lastRow))); };
    int previousSource = -1;
    for (int j = 0; j < band.height(); ++j) {
        const int sy = sourceRow(j);
        uchar* target = m_buffer.scanLine(j);
        if (sy == previousSource) {
            // Zoomed in, a source row covers several rows: copy the last.
            std::memcpy(target, m_buffer.constScanLine(j - 1), rowBytes);
            continue;
        }
        previousSource = sy;
        if (fromBgr && m_directBgr) {
            PrefetchSpan(source, sourceRow(std::min(j + 2, lastRow)));
            m_gather.GatherBgr(source.constScanLine(sy), target32(j));
            continue;
        }
        if (fromBgr) {
            // The rows the next conversions read are asked for while these
            // are converted: each is read once, from memory, and the
            // hardware prefetch stops at every page of a row.
            PrefetchSpan(source, sourceRow(std::min(j + 2, lastRow)));
            PrefetchSpan(source, sourceRow(std::min(j + 3, lastRow)));
            const std::uint32_t* span = ConvertedSpan(source, sy, 0);
            if (j + 1 < band.height() && sourceRow(j + 1) != sy) {
                previousSource = sourceRow(j + 1);
                const std::uint32_t* next = ConvertedSpan(source, previousSource, 1);
                m_gather.GatherTwo(span, next, target32(j), target32(j + 1), span, next);
                ++j;
            } else {
                m_gather.Gather(span, target32(j));
            }
            continue;
        }
        const uchar* row = source.constScanLine(sy);
        switch (depth) {
        case 32:
            if (j + 1 < band.height() && sourceRow(j + 1) != sy) {
                previousSource = sourceRow(j + 1);
                m_gather.GatherTwo(row32(sy), row32(previousSource), target32(j), target32(j + 1),
                                   ahead32(j + 2), ahead32(j + 3));
                ++j;
            } else {
                m_gather.Gather(row32(sy), target32(j));
            }
            break;
        case 16:
            GatherRow<std::uint16_t>(row, target, columns);
            break;
        case 8:
            GatherRow<std::uint8_t>(row, target, columns);
            break;
        default:
            GatherRowBytes(row, target, columns, depth / 8);
            break;
        }
    }
    return m_buffer;
}

void MapPainter::PaintBgrUnscaled(QPainter& painter, const QImage& source, const QRect& part,
                                  const QPoint& target)
{
    if (!PrepareBuffer(part.width(), QImage::Format_RGB32)) {
        return;
    }
    const std::size_t offset = 3 * std::size_t(part.left());
    for (int top = part.top(); top <= part.bottom(); top += kBandRows) {
        const int rows = std::min(kBandRows, part.bottom() + 1 - top);
        for (int j = 0; j < rows; ++j) {
            BgrToXrgbRow(source.constScanLine(top + j) + offset,
                         reinterpret_cast<std::uint32_t*>(m_buffer.scanLine(j)), part.width());
        }
        painter.drawImage(QPoint(target.x(), target.y() + top - part.top()), m_buffer,
                          QRect(0, 0, part.width(), rows));
    }
}

QRect MapPainter::Paint(QPainter& painter, const QImage& display, const DisplayLevels& levels,
                        const QPoint& origin, const QSize& zoomed, const QRect& exposed)
{
    if (display.isNull() || zoomed.isEmpty() || display.depth() < 8) {
        return {};
    }
    const QRect painted = QRect(origin, zoomed) & exposed;
    if (painted.isEmpty()) {
        return {};
    }
    const QRect part = painted.translated(-origin);
    const QImage& source = Source(display, levels, zoomed);
    if (source.size() == zoomed) {
        if (source.format() == QImage::Format_BGR888) {
            PaintBgrUnscaled(painter, source, part, painted.topLeft());
        } else {
            painter.drawImage(painted.topLeft(), source, part);
        }
        return painted;
    }
    PrepareColumns(source, zoomed, part);
    for (int top = part.top(); top <= part.bottom(); top += kBandRows) {
        const QRect band(part.left(), top, part.width(),
                         std::min(kBandRows, part.bottom() + 1 - top));
        const QImage& stretched = StretchBand(source, zoomed, band);
        if (stretched.isNull()) {
            break;
        }
        painter.drawImage(QPoint(painted.left(), top + origin.y()), stretched,
                          QRect(0, 0, band.width(), band.height()));
    }
    return painted;
}
