#pragma once

#include <optional>

#include <QPoint>
#include <QRect>
#include <QSize>

// The part of the map changed since the display bitmap last showed it:
// nothing, one rectangle of map pixels (the union of every change added), or
// the whole map (a new map, a crop). A map that grew is remembered as where
// the picture the display shows now lies in it, with the rectangle changed
// since, in the grown map's pixels. Plain value; the document keeps one under
// csRaster.
class MapChange
{
public:
    // Where the display's picture of the map lies in the grown map.
    struct Growth
    {
        QSize from;   // the size the display shows
        QPoint shift; // where its top-left pixel lies in the map now
    };

    void Add(const QRect& rect) { m_rect |= rect; }
    void AddWhole() { m_bWhole = true; }
    // The map of size from grew, its pixels now shift further right and
    // down; the rectangle changed so far moves with them.
    void AddGrowth(const QSize& from, const QPoint& shift)
    {
        m_rect.translate(shift);
        m_growth = m_growth ? Growth{m_growth->from, m_growth->shift + shift} : Growth{from, shift};
    }
    bool IsWhole() const { return m_bWhole; }
    bool IsEmpty() const { return !m_bWhole && !m_growth && m_rect.isEmpty(); }
    // Meaningful only when not IsWhole().
    QRect Rect() const { return m_rect; }
    const std::optional<Growth>& Grown() const { return m_growth; }

private:
    QRect m_rect;
    std::optional<Growth> m_growth;
    bool m_bWhole = false;
};
