#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QVector>

// A map cut into square tiles at a few zoom levels, as a web map asks for
// them: level 0 is the most reduced, the last level is the map at full size,
// each level twice the size of the one before; tile (x, y) counts from the
// top-left corner. Tiles are encoded as PNG when first asked for.
class TilePyramid
{
public:
    // map: the full-size map (any format; kept as opaque RGB, its colour
    // space dropped, so that a browser shows its bytes as they are).
    TilePyramid(const QImage& map, int levels, int tileSize);

    int Levels() const { return m_levels.size(); }
    int TileSize() const { return m_nTileSize; }
    QSize MapSize() const { return m_levels.back().size(); }

    // The PNG of tile (x, y) of level z, every tile tileSize x tileSize (the
    // part past the map's right or bottom edge white); empty when there is no
    // such tile.
    QByteArray Tile(int z, int x, int y);

private:
    QVector<QImage> m_levels;
    int m_nTileSize;
    QHash<quint64, QByteArray> m_encoded;
};
