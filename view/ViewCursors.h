#pragma once

#include <QCursor>

// The view's cursors, numbered as the program's cursor resources.
enum class ViewCursor : int
{
    Arrow = 0, // the platform's default arrow
    Crop = 131,
    Pan = 132,
    Grab = 133,
    Zoom = 135,
    Erase = 137,
    Calibrate = 138,
};

// The cursor images compiled into the view library (view/cursors/*.xpm),
// loaded once. Needs a QGuiApplication; user-interface thread only.
class ViewCursors
{
public:
    ViewCursors();
    const QCursor& Get(ViewCursor cursor) const;

private:
    QCursor m_arrow;
    QCursor m_crop;
    QCursor m_pan;
    QCursor m_grab;
    QCursor m_zoom;
    QCursor m_erase;
    QCursor m_calibrate;
};
