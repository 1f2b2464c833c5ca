#include "document/DisplayLevels.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include <QRegion>

#include "document/BgrToXrgb.h"
#include "document/RowHalving32.h"
#include "raster/ParallelParts.h"
#include "raster/RowHalving.h"
#include "raster/RowMoves.h"

namespace {

// How a format's pixels are averaged.
enum class PixelKind
{
    kNone,   // not averaged: no chain
    kBytes4, // four byte channels
    kBytes3, // three byte channels
    kRgb565, // 16 bits: 5 red, 6 green, 5 blue
    kRgb555, // 16 bits: 5 each, the top bit unused
};

PixelKind KindOf(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return PixelKind::kBytes4;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
        return PixelKind::kBytes3;
    case QImage::Format_RGB16:
        return PixelKind::kRgb565;
    case QImage::Format_RGB555:
        return PixelKind::kRgb555;
    default:
        return PixelKind::kNone;
    }
}

// Output pixels [first, end) of a row of byte-channel pixels, from the two
// source rows of sourceWidth pixels.
template <int N>
void HalveBytes(const uchar* upper, const uchar* lower, uchar* out, int sourceWidth, int first,
                int end)
{
    static_assert(N == 3 || N == 4);
    // Inside, every square is whole; only the last one of an odd width is cut.
    const int whole = std::min(end, sourceWidth / 2);
    if (first < whole) {
        const std::size_t s = std::size_t(first) * 2 * N;
        const std::size_t o = std::size_t(first) * N;
        if constexpr (N == 4) {
            HalveRow32(upper + s, lower + s, out + o, whole - first);
        } else {
            HalveRow(upper + s, lower + s, out + o, whole - first);
        }
    }
    for (int x = std::max(first, whole); x < end; ++x) {
        const std::size_t s = std::size_t(x) * 2 * N;
        const std::size_t o = std::size_t(x) * N;
        for (int c = 0; c < N; ++c) {
            out[o + c] = uchar((2 * unsigned(upper[s + c]) + 2 * unsigned(lower[s + c])) >> 2);
        }
    }
}

// The same for 16-bit pixels of three fields of redBits, greenBits and
// blueBits from the top of the used bits down to bit 0.
template <int RedBits, int GreenBits, int BlueBits>
void HalvePacked(const uchar* upper, const uchar* lower, uchar* out, int sourceWidth, int first,
                 int end)
{
    constexpr unsigned kBlueMask = (1u << BlueBits) - 1;
    constexpr unsigned kGreenMask = (1u << GreenBits) - 1;
    constexpr unsigned kRedMask = (1u << RedBits) - 1;
    constexpr int kGreenShift = BlueBits;
    constexpr int kRedShift = BlueBits + GreenBits;
    const auto* a = reinterpret_cast<const std::uint16_t*>(upper);
    const auto* b = reinterpret_cast<const std::uint16_t*>(lower);
    auto* o = reinterpret_cast<std::uint16_t*>(out);
    for (int x = first; x < end; ++x) {
        const int left = 2 * x;
        const int right = std::min(left + 1, sourceWidth - 1);
        const unsigned p[4] = {a[left], a[right], b[left], b[right]};
        unsigned red = 0;
        unsigned green = 0;
        unsigned blue = 0;
        for (unsigned v : p) {
            red += (v >> kRedShift) & kRedMask;
            green += (v >> kGreenShift) & kGreenMask;
            blue += v & kBlueMask;
        }
        o[x] = std::uint16_t((red >> 2) << kRedShift | (green >> 2) << kGreenShift | (blue >> 2));
    }
}

// Output pixels [first, end) of a row of 32-bit pixels 0xffRRGGBB from two
// rows of sourceWidth Format_BGR888 pixels: the squares are averaged as BGR
// pixels into the scratch row, which is then converted. A channel's mean
// does not depend on the channels beside it, and the alpha byte of four
// opaque pixels averages to 0xff: the bytes are those of halving the
// converted display.
void HalveBgrInto32(const uchar* upper, const uchar* lower, uchar* out, int sourceWidth, int first,
                    int end, std::vector<uchar>& scratch)
{
    const std::size_t from = 3 * 2 * static_cast<std::size_t>(first);
    scratch.resize(3 * static_cast<std::size_t>(end - first));
    HalveBytes<3>(upper + from, lower + from, scratch.data(), sourceWidth - 2 * first, 0,
                  end - first);
    BgrToXrgbRow(scratch.data(),
                 reinterpret_cast<std::uint32_t*>(out) + static_cast<std::size_t>(first),
                 end - first);
}

// A level's pixel rows, taken once on the calling thread: QImage::scanLine
// may detach, which threads must not do together.
struct LevelRows
{
    uchar* bits;
    qsizetype bytesPerLine;
};

LevelRows RowsOf(QImage& level)
{
    return {level.bits(), level.bytesPerLine()};
}

// Recomputes the pixels of area (in target coordinates) of target, the
// source halved; kind is the target's, and a source of another format than
// the target is a Format_BGR888 display. Only reads source, so parts of a
// level may be made at once.
void HalveArea(PixelKind kind, const QImage& source, const LevelRows& target, const QRect& area)
{
    const int sourceWidth = source.width();
    const int lastRow = source.height() - 1;
    const int first = area.left();
    const int end = area.right() + 1;
    const bool fromBgr = source.format() == QImage::Format_BGR888 && kind == PixelKind::kBytes4;
    std::vector<uchar> scratch;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar* upper = source.constScanLine(2 * y);
        const uchar* lower = source.constScanLine(std::min(2 * y + 1, lastRow));
        uchar* out = target.bits + static_cast<std::size_t>(y) * target.bytesPerLine;
        if (fromBgr) {
            HalveBgrInto32(upper, lower, out, sourceWidth, first, end, scratch);
            continue;
        }
        switch (kind) {
        case PixelKind::kBytes4:
            HalveBytes<4>(upper, lower, out, sourceWidth, first, end);
            break;
        case PixelKind::kBytes3:
            HalveBytes<3>(upper, lower, out, sourceWidth, first, end);
            break;
        case PixelKind::kRgb565:
            HalvePacked<5, 6, 5>(upper, lower, out, sourceWidth, first, end);
            break;
        case PixelKind::kRgb555:
            HalvePacked<5, 5, 5>(upper, lower, out, sourceWidth, first, end);
            break;
        case PixelKind::kNone:
            return;
        }
    }
}

// The sizes of the levels of a display of that size, level 1 first.
std::vector<QSize> LevelSizes(QSize size)
{
    std::vector<QSize> sizes;
    while (size.width() > 1 || size.height() > 1) {
        size = QSize((size.width() + 1) / 2, (size.height() + 1) / 2);
        sizes.push_back(size);
    }
    return sizes;
}

// HalveArea of area in bands of rows on several threads.
void HalveAreaInBands(PixelKind kind, const QImage& source, const LevelRows& target,
                      const QRect& area)
{
    constexpr int kRowsPerPart = 256;
    RunParts(SplitIntoParts(area.height(), 1, kRowsPerPart), [&](std::size_t, const Part& part) {
        HalveArea(kind, source, target,
                  QRect(area.left(), area.top() + part.first, area.width(), part.end - part.first));
    });
}

} // namespace

std::int64_t DisplayLevels::BytesFor(const QSize& display, QImage::Format format)
{
    if (display.isEmpty() || KindOf(format) == PixelKind::kNone) {
        return 0;
    }
    const std::int64_t depth = QImage::toPixelFormat(format).bitsPerPixel();
    std::int64_t bytes = 0;
    for (const QSize& size : LevelSizes(display)) {
        // Rows of whole 32-bit words, as QImage lays them out.
        bytes += (size.width() * depth + 31) / 32 * 4 * size.height();
    }
    return bytes;
}

bool DisplayLevels::HalvesBgr888Into(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

bool DisplayLevels::Resize(std::size_t k, const QSize& size, QImage::Format format,
                           const QRect& keep, const QPoint& shift)
{
    const QImage old = std::exchange(m_levels[k], QImage());
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    const std::int64_t bytesPerLine = (size.width() * std::int64_t{depth} + 31) / 32 * 4;
    const auto bytes = static_cast<std::size_t>(bytesPerLine * size.height());
    PixelMapping& pixels = m_pixels[k];
    if (bytesPerLine > INT32_MAX ||
        !(pixels.Data() != nullptr ? pixels.Resize(bytes) : pixels.Map(bytes))) {
        Clear();
        return false;
    }
    if (!keep.isEmpty()) {
        // Every row moves to a place at or after its own: the level only
        // grows, its old pixels down and to the right.
        const std::size_t pixelBytes = static_cast<std::size_t>(depth / 8);
        const auto fromStride = static_cast<std::size_t>(old.bytesPerLine());
        const auto toStride = static_cast<std::size_t>(bytesPerLine);
        const std::size_t from = static_cast<std::size_t>(keep.top() - shift.y()) * fromStride +
                                 static_cast<std::size_t>(keep.left() - shift.x()) * pixelBytes;
        const std::size_t to = static_cast<std::size_t>(keep.top()) * toStride +
                               static_cast<std::size_t>(keep.left()) * pixelBytes;
        MoveRowsDown({pixels.Data() + from, keep.height(), fromStride, to - from, toStride, 0,
                      static_cast<std::size_t>(keep.width()) * pixelBytes},
                     std::nullopt);
    }
    m_levels[k] = QImage(pixels.Data(), size.width(), size.height(),
                         static_cast<qsizetype>(bytesPerLine), format);
    if (m_levels[k].isNull()) {
        Clear();
        return false;
    }
    return true;
}

void DisplayLevels::Rebuild(const QImage& display, QImage::Format format)
{
    const PixelKind kind = KindOf(format);
    const bool allowed = format == display.format() ||
                         (display.format() == QImage::Format_BGR888 && HalvesBgr888Into(format));
    if (display.isNull() || kind == PixelKind::kNone || !allowed) {
        Clear();
        return;
    }
    const std::vector<QSize> sizes = LevelSizes(display.size());
    // Levels of the right sizes are kept and overwritten, so that a rebuild
    // after a change of the map allocates nothing; the others change the size
    // of their memory in place, which keeps the pages it had (a level of a
    // grown map faults in its growth only).
    m_levels.resize(sizes.size());
    m_pixels.resize(sizes.size());
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        if ((m_levels[k].size() != sizes[k] || m_levels[k].format() != format) &&
            !Resize(k, sizes[k], format, QRect(), QPoint())) {
            return;
        }
    }
    m_displaySize = display.size();
    m_displayFormat = display.format();
    m_format = format;
    // Each level is made from the one above, the large ones in bands of rows
    // on several threads.
    const QImage* source = &display;
    for (QImage& level : m_levels) {
        HalveAreaInBands(kind, *source, RowsOf(level), level.rect());
        source = &level;
    }
}

void DisplayLevels::Grow(const QImage& display, const QSize& from, const QPoint& shift,
                         const QRect& changed, QImage::Format format)
{
    if (m_levels.empty() || from != m_displaySize || display.format() != m_displayFormat ||
        format != m_format || !display.rect().contains(QRect(shift, from))) {
        Rebuild(display, format);
        return;
    }
    const PixelKind kind = KindOf(format);
    const std::vector<QSize> sizes = LevelSizes(display.size());
    const std::size_t oldCount = m_levels.size();
    m_levels.resize(sizes.size());
    m_pixels.resize(sizes.size());
    // The pixels of the level above that hold what they held before, and
    // where the old level above lies in it.
    QRect valid(shift, m_displaySize);
    QPoint offset = shift;
    bool moving = true;
    const QImage* source = &display;
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        moving = moving && k < oldCount && offset.x() % 2 == 0 && offset.y() % 2 == 0 &&
                 m_levels[k].format() == format && m_levels[k].constBits() == m_pixels[k].Data();
        QRect keep;
        if (moving) {
            // The squares wholly inside the valid pixels above, whose old
            // pixels were made of those same whole squares.
            offset /= 2;
            keep = QRect(QPoint((valid.left() + 1) / 2, (valid.top() + 1) / 2),
                         QPoint((valid.right() + 1) / 2 - 1, (valid.bottom() + 1) / 2 - 1)) &
                   QRect(offset, m_levels[k].size());
        }
        if (!Resize(k, sizes[k], format, keep, offset)) {
            return;
        }
        for (const QRect& part : QRegion(m_levels[k].rect()).subtracted(QRegion(keep))) {
            HalveAreaInBands(kind, *source, RowsOf(m_levels[k]), part);
        }
        valid = keep;
        moving = moving && !keep.isEmpty();
        source = &m_levels[k];
    }
    m_displaySize = display.size();
    Update(display, changed, format);
}

void DisplayLevels::Update(const QImage& display, const QRect& changed, QImage::Format format)
{
    if (m_levels.empty() || display.size() != m_displaySize ||
        display.format() != m_displayFormat || format != m_format) {
        Rebuild(display, format);
        return;
    }
    QRect area = changed & display.rect();
    const PixelKind kind = KindOf(m_format);
    const QImage* source = &display;
    for (QImage& level : m_levels) {
        if (area.isEmpty()) {
            return;
        }
        // Target pixel i covers source pixels 2i and 2i + 1.
        area = QRect(QPoint(area.left() / 2, area.top() / 2),
                     QPoint(area.right() / 2, area.bottom() / 2));
        HalveArea(kind, *source, RowsOf(level), area);
        source = &level;
    }
}

void DisplayLevels::Clear()
{
    m_levels.clear();
    m_pixels.clear();
    m_displaySize = QSize();
    m_displayFormat = QImage::Format_Invalid;
    m_format = QImage::Format_Invalid;
}
