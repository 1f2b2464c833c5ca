#include "view/TextProgressCtrl.h"

#include <algorithm>

#include <QPaintEvent>
#include <QPainter>

CTextProgressCtrl::CTextProgressCtrl(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int CTextProgressCtrl::FilledWidth() const
{
    const qint64 range = qint64(m_nUpper) - m_nLower;
    if (range <= 0) {
        return 0;
    }
    const qint64 done = std::clamp<qint64>(qint64(m_nPos) - m_nLower, 0, range);
    return int(double(done) / double(range) * width());
}

void CTextProgressCtrl::RepaintIfFillChanged()
{
    if (FilledWidth() != m_nPaintedFill) {
        update();
    }
}

void CTextProgressCtrl::SetRange(int lower, int upper)
{
    m_nLower = lower;
    m_nUpper = upper;
    RepaintIfFillChanged();
}

void CTextProgressCtrl::SetPos(int pos)
{
    m_nPos = pos;
    RepaintIfFillChanged();
}

void CTextProgressCtrl::SetText(const QString& text)
{
    if (text != m_strText) {
        m_strText = text;
        update();
    }
}

void CTextProgressCtrl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
}

void CTextProgressCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int fill = FilledWidth();
    m_nPaintedFill = fill;
    const QRect all = rect();
    const QRect done(0, 0, fill, height());
    const QPalette& pal = palette();
    painter.fillRect(all, pal.color(QPalette::Base));
    painter.fillRect(done, pal.color(QPalette::Highlight));
    // The text reads in the bar's colours on each side of the fill edge.
    painter.setPen(pal.color(QPalette::Text));
    painter.setClipRect(all.adjusted(fill, 0, 0, 0));
    painter.drawText(all, Qt::AlignCenter, m_strText);
    painter.setPen(pal.color(QPalette::HighlightedText));
    painter.setClipRect(done);
    painter.drawText(all, Qt::AlignCenter, m_strText);
    painter.setClipping(false);
    painter.setPen(pal.color(QPalette::Mid));
    painter.drawRect(all.adjusted(0, 0, -1, -1));
}
