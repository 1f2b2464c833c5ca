#include "capture/ImageStatic2.h"

#include <QBrush>
#include <QEvent>
#include <QPainter>
#include <QPen>

#include "capture/MemDC.h"

CImageStatic2::CImageStatic2(QWidget* parent)
    : CImageStatic(parent), m_crBackground(palette().color(QPalette::Button))
{
}

void CImageStatic2::SetBackgroundColor(const QColor& colour, bool followSystem, bool transparent)
{
    m_bFollowSystem = followSystem;
    m_bTransparent = transparent;
    m_crBackground = followSystem ? palette().color(QPalette::Button) : colour;
    update();
}

QRect CImageStatic2::OutlineRect() const
{
    // The outline's right and bottom lines fall on right and bottom, one
    // pixel beyond the selection.
    return m_rcSelection.adjusted(0, 0, 1, 1);
}

void CImageStatic2::SetSelection(int left, int top, int right, int bottom, bool shown)
{
    const QRect before = OutlineRect();
    m_rcSelection = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    m_bSelectionShown = shown;
    update(before);
    update(OutlineRect());
    repaint(before | OutlineRect());
}

void CImageStatic2::SetSelectionDone(bool done)
{
    m_bSelectionDone = done;
    update();
    repaint();
}

void CImageStatic2::SetMasks(const QList<QRect>& masks)
{
    m_masks = masks;
    update();
}

void CImageStatic2::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange && m_bFollowSystem) {
        m_crBackground = palette().color(QPalette::Button);
        update();
    }
    CImageStatic::changeEvent(event);
}

void CImageStatic2::DrawPicture(QPainter& target)
{
    CMemDC dc(target, rect(), m_bTransparent ? QColor(Qt::transparent) : m_crBackground);
    QPainter& painter = dc.Painter();
    if (m_picture.IsValid()) {
        const QRect r = FitRect(m_picture.Size(), size());
        painter.setRenderHint(QPainter::SmoothPixmapTransform, r.size() != m_picture.Size());
        painter.drawImage(r, m_picture.CurrentFrame());
    }
    if (m_bSelectionShown) {
        DrawSelection(painter);
    }
    // Red hatching over a light veil, with a solid edge: what is left out of
    // every capture shows on any map.
    for (const QRect& mask : m_masks) {
        painter.fillRect(mask, QColor(255, 255, 255, 96));
        painter.fillRect(mask, QBrush(QColor(200, 0, 0), Qt::BDiagPattern));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(200, 0, 0), 0, Qt::SolidLine));
        painter.drawRect(mask.adjusted(0, 0, -1, -1));
    }
}

void CImageStatic2::DrawSelection(QPainter& painter) const
{
    const QRect& s = m_rcSelection;
    // Solid white below a black dash-dot line, so the outline shows on
    // any picture.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 0, Qt::SolidLine));
    painter.drawRect(s.left(), s.top(), s.width(), s.height());
    painter.setPen(QPen(Qt::black, 0, Qt::DashDotLine));
    painter.drawRect(s.left(), s.top(), s.width(), s.height());
    if (m_bSelectionDone) {
        const QColor dim(0, 0, 0, 192);
        const int w = width();
        painter.fillRect(0, 0, w, s.top(), dim);
        painter.fillRect(0, s.bottom() + 1, w, height() - s.bottom() - 1, dim);
        painter.fillRect(0, s.top(), s.left(), s.height(), dim);
        painter.fillRect(s.right() + 1, s.top(), w - s.right() - 1, s.height(), dim);
    }
}
