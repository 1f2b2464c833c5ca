#pragma once

#include <QRect>

// The part of the map changed since the display bitmap last showed it:
// nothing, one rectangle of map pixels (the union of every change added), or
// the whole map (a new map, a change of size). Plain value; the document
// keeps one under csRaster.
class MapChange
{
public:
    void Add(const QRect& rect) { m_rect |= rect; }
    void AddWhole() { m_bWhole = true; }
    void Add(const MapChange& other)
    {
        m_rect |= other.m_rect;
        m_bWhole = m_bWhole || other.m_bWhole;
    }

    bool IsWhole() const { return m_bWhole; }
    bool IsEmpty() const { return !m_bWhole && m_rect.isEmpty(); }
    // The changed rectangle; meaningful only when not IsWhole().
    QRect Rect() const { return m_rect; }

private:
    QRect m_rect;
    bool m_bWhole = false;
};
