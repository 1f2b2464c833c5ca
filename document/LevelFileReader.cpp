#include "document/LevelFileReader.h"

#include <filesystem>

#include "document/MapFiles.h"
#include "raster/MapRaster.h"
#include "raster/ReducedLevels.h"

bool LevelFileReader::Open(int index, const QSize& size)
{
    m_file.close();
    const std::filesystem::path path = ReducedLevelPath(index);
    if (path.empty()) {
        return false;
    }
    m_file.setFileName(QString::fromStdString(path.string()));
    // Unbuffered: every read lands straight in the picture's rows.
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        return false;
    }
    unsigned char header[kRasterHeaderSize];
    const qint64 fileSize = m_file.size();
    if (m_file.read(reinterpret_cast<char*>(header), kRasterHeaderSize) != kRasterHeaderSize ||
        fileSize <= 0 || !IsUsableRaster(header, static_cast<std::size_t>(fileSize)) ||
        RasterWidth(header) != size.width() || RasterRows(header) != size.height()) {
        m_file.close();
        return false;
    }
    m_size = size;
    m_nStride = RasterStride64(size.width());
    m_bTopDown = RasterHeightField(header) < 0;
    return true;
}

QImage LevelFileReader::Read(const QRect& rect, std::int64_t limitBytes)
{
    if (!m_file.isOpen() || rect.isEmpty() || !QRect(QPoint(0, 0), m_size).contains(rect) ||
        static_cast<std::int64_t>(rect.width()) * 3 * rect.height() > limitBytes) {
        return {};
    }
    QImage part = AllocateImage(rect.width(), rect.height(), QImage::Format_BGR888);
    if (part.isNull()) {
        return {};
    }
    const qint64 rowBytes = static_cast<qint64>(rect.width()) * 3;
    for (int y = 0; y < rect.height(); ++y) {
        const int row = rect.top() + y;
        const std::int64_t stored = m_bTopDown ? row : m_size.height() - 1 - row;
        const std::int64_t offset = kRasterHeaderSize + stored * m_nStride + rect.left() * 3;
        if (!m_file.seek(offset) ||
            m_file.read(reinterpret_cast<char*>(part.scanLine(y)), rowBytes) != rowBytes) {
            return {};
        }
    }
    return part;
}
