#include "capture/MemDC.h"

#include <QPaintDevice>
#include <QPaintEngine>

CMemDC::CMemDC(QPainter& target, const QRect& rect, const QColor& background)
    : m_target(target), m_rect(rect)
{
    QPaintDevice* device = target.device();
    const QPaintEngine* engine = target.paintEngine();
    const bool printer = (device != nullptr && device->devType() == QInternal::Printer) ||
                         (engine != nullptr && engine->type() == QPaintEngine::Pdf);
    m_bMemDC = device != nullptr && !printer && !rect.isEmpty();
    if (!m_bMemDC) {
        return;
    }
    const qreal ratio = device->devicePixelRatioF();
    m_buffer = QImage(rect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    m_buffer.setDevicePixelRatio(ratio);
    m_buffer.fill(background);
    m_painter.begin(&m_buffer);
    m_painter.setFont(target.font());
    m_painter.setRenderHints(target.renderHints());
    // Logical coordinates stay those of the target.
    m_painter.translate(-rect.topLeft());
}

CMemDC::~CMemDC()
{
    if (!m_bMemDC) {
        return;
    }
    m_painter.end();
    m_target.drawImage(m_rect.topLeft(), m_buffer);
}
