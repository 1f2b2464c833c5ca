#include "view/ViewCursors.h"

#include <QPixmap>
#include <QString>

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void InitViewResources()
{
    Q_INIT_RESOURCE(view);
}

namespace {

QCursor Load(const char* name, int hotX, int hotY)
{
    const QPixmap image(QStringLiteral(":/view/cursors/%1.xpm").arg(QLatin1String(name)));
    return image.isNull() ? QCursor(Qt::ArrowCursor) : QCursor(image, hotX, hotY);
}

} // namespace

ViewCursors::ViewCursors() : m_arrow(Qt::ArrowCursor)
{
    InitViewResources();
    m_crop = Load("crop", 7, 7);
    m_pan = Load("pan", 15, 15);
    m_grab = Load("grab", 15, 15);
    m_zoom = Load("zoom", 12, 12);
    m_erase = Load("erase", 7, 7);
    m_calibrate = Load("calibrate", 7, 7);
}

const QCursor& ViewCursors::Get(ViewCursor cursor) const
{
    switch (cursor) {
    case ViewCursor::Crop:
        return m_crop;
    case ViewCursor::Pan:
        return m_pan;
    case ViewCursor::Grab:
        return m_grab;
    case ViewCursor::Zoom:
        return m_zoom;
    case ViewCursor::Erase:
        return m_erase;
    case ViewCursor::Calibrate:
        return m_calibrate;
    case ViewCursor::Arrow:
        break;
    }
    return m_arrow;
}
