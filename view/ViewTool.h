#pragma once

#include <memory>

#include <QPoint>

#include "view/ViewCursors.h"

class CTessalyView;

// The view's mouse tools. The values are stored in CTessalyView::m_nTool
// and routed by command id; new tools are added at the bottom only.
enum class ViewTool : int
{
    Move = 1,
    Zoom = 2,
    Crop = 3,
    Erase = 4,
    Calibrate = 5,
};

// One mouse tool of the view. The view keeps the current tool, handles
// what every tool shares (no map, clicks in the margin, Ctrl + drag panning)
// and forwards the rest here; the tool state the document's messages clear
// (the rectangle and line flags) stays in the view. Positions are in client
// pixels of the view's viewport. User-interface thread only.
class CViewTool
{
public:
    virtual ~CViewTool() = default;

    virtual ViewTool Id() const = 0;
    // Left button pressed on the map (never in the margin of a centred map).
    virtual void OnLButtonDown(CTessalyView& view, const QPoint& client) = 0;
    virtual void OnRButtonDown(CTessalyView& view, const QPoint& client);
    // Mouse moved or the map scrolled while the tool holds the mouse capture.
    virtual void OnDrag(CTessalyView& view, const QPoint& client);
    // Left button released while the tool holds the mouse capture.
    virtual void OnLButtonUp(CTessalyView& view, const QPoint& client);
    // The cursor over the map when Ctrl is up.
    virtual ViewCursor Cursor(const CTessalyView& view) const = 0;
};

// The tool of a tool command (32785 Move, 32783 Zoom, 32790 Crop, 32791
// Erase, 32820 Calibrate); null for any other id.
std::unique_ptr<CViewTool> CreateViewToolForCommand(int commandId);
std::unique_ptr<CViewTool> CreateViewTool(ViewTool tool);
// The command id of a tool.
int ViewToolCommand(ViewTool tool);
