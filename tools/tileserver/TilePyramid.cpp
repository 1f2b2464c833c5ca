#include "TilePyramid.h"

#include <algorithm>

#include <QBuffer>
#include <QColorSpace>
#include <QPainter>

TilePyramid::TilePyramid(const QImage& map, int levels, int tileSize) : m_nTileSize(tileSize)
{
    QImage full = map.convertToFormat(QImage::Format_RGB32);
    full.setColorSpace(QColorSpace());
    m_levels.resize(levels);
    m_levels[levels - 1] = full;
    for (int z = levels - 2; z >= 0; --z) {
        const QImage& above = m_levels[z + 1];
        m_levels[z] = above.scaled(std::max(1, above.width() / 2), std::max(1, above.height() / 2),
                                   Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
}

QByteArray TilePyramid::Tile(int z, int x, int y)
{
    if (z < 0 || z >= m_levels.size() || x < 0 || y < 0) {
        return QByteArray();
    }
    const QImage& level = m_levels[z];
    const QRect tile(x * m_nTileSize, y * m_nTileSize, m_nTileSize, m_nTileSize);
    if (qint64(x) * m_nTileSize >= level.width() || qint64(y) * m_nTileSize >= level.height()) {
        return QByteArray();
    }
    const quint64 key = (quint64(z) << 48) | (quint64(x) << 24) | quint64(y);
    const auto found = m_encoded.constFind(key);
    if (found != m_encoded.cend()) {
        return *found;
    }
    QImage picture(m_nTileSize, m_nTileSize, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        painter.drawImage(QPoint(0, 0), level, tile.intersected(level.rect()));
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    m_encoded.insert(key, png);
    return png;
}
