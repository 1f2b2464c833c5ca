#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>

// An off-screen drawing context over a painter: everything drawn through
// Painter() goes to a buffer of the painted rectangle, which starts filled
// with the background colour and is copied onto the target when the object
// is destroyed, so a control that draws in several passes reaches the screen
// in one piece. A printer or PDF target is drawn into directly (a buffer
// would only turn its vector output into pixels). User-interface thread.
class CMemDC
{
public:
    // rect is in the target painter's logical coordinates; background may be
    // transparent, in which case what lies below shows through.
    CMemDC(QPainter& target, const QRect& rect, const QColor& background);
    ~CMemDC();
    CMemDC(const CMemDC&) = delete;
    CMemDC& operator=(const CMemDC&) = delete;

    QPainter& Painter() { return m_bMemDC ? m_painter : m_target; }
    // False when drawing goes straight to the target.
    bool IsOffScreen() const { return m_bMemDC; }

private:
    QPainter& m_target;
    QRect m_rect;
    QImage m_buffer;
    QPainter m_painter;
    bool m_bMemDC = false;
};
