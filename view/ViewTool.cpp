#include "view/ViewTool.h"

#include "document/CommandIds.h"
#include "document/TessalyDoc.h"
#include "view/TessalyView.h"

void CViewTool::OnRButtonDown(CTessalyView&, const QPoint&) {}

void CViewTool::OnDrag(CTessalyView&, const QPoint&) {}

void CViewTool::OnLButtonUp(CTessalyView&, const QPoint&) {}

namespace {

// Déplacement: the map follows the mouse.
class MoveTool final : public CViewTool
{
public:
    ViewTool Id() const override { return ViewTool::Move; }
    void OnLButtonDown(CTessalyView& view, const QPoint& client) override { view.BeginPan(client); }
    ViewCursor Cursor(const CTessalyView& view) const override
    {
        return view.MapFitsClient() ? ViewCursor::Arrow : ViewCursor::Pan;
    }
};

// Zoom: the left button zooms in at the clicked point, the right one out.
class ZoomTool final : public CViewTool
{
public:
    ViewTool Id() const override { return ViewTool::Zoom; }
    void OnLButtonDown(CTessalyView& view, const QPoint& client) override
    {
        if (view.GetDocument().GetZoom() == 10) {
            return;
        }
        QPointF point;
        view.ClientToMap(client, &point);
        view.ZoomAtMapPoint(true, point);
    }
    void OnRButtonDown(CTessalyView& view, const QPoint& client) override
    {
        QPointF point;
        view.ClientToMap(client, &point);
        view.ZoomAtMapPoint(false, point);
    }
    ViewCursor Cursor(const CTessalyView&) const override { return ViewCursor::Zoom; }
};

// Recadrage and Effacer zone: a dragged rectangle, confirmed at release.
class RectangleTool final : public CViewTool
{
public:
    explicit RectangleTool(ViewTool id) : m_id(id) {}
    ViewTool Id() const override { return m_id; }
    void OnLButtonDown(CTessalyView& view, const QPoint& client) override
    {
        if (!view.GetDocument().IsWorkerBusy()) {
            view.BeginBand(client);
        }
    }
    void OnDrag(CTessalyView& view, const QPoint& client) override { view.DragEnd(client); }
    void OnLButtonUp(CTessalyView& view, const QPoint& client) override { view.EndBand(client); }
    ViewCursor Cursor(const CTessalyView& view) const override
    {
        if (view.GetDocument().IsWorkerBusy()) {
            return ViewCursor::Arrow;
        }
        return m_id == ViewTool::Crop ? ViewCursor::Crop : ViewCursor::Erase;
    }

private:
    ViewTool m_id;
};

// Calibrer: a straight line whose length calibrates the map.
class CalibrateTool final : public CViewTool
{
public:
    ViewTool Id() const override { return ViewTool::Calibrate; }
    void OnLButtonDown(CTessalyView& view, const QPoint& client) override
    {
        view.BeginLine(client);
    }
    void OnDrag(CTessalyView& view, const QPoint& client) override { view.DragEnd(client); }
    void OnLButtonUp(CTessalyView& view, const QPoint& client) override { view.EndLine(client); }
    ViewCursor Cursor(const CTessalyView&) const override { return ViewCursor::Calibrate; }
};

} // namespace

std::unique_ptr<CViewTool> CreateViewTool(ViewTool tool)
{
    switch (tool) {
    case ViewTool::Move:
        return std::make_unique<MoveTool>();
    case ViewTool::Zoom:
        return std::make_unique<ZoomTool>();
    case ViewTool::Crop:
    case ViewTool::Erase:
        return std::make_unique<RectangleTool>(tool);
    case ViewTool::Calibrate:
        return std::make_unique<CalibrateTool>();
    }
    return nullptr;
}

int ViewToolCommand(ViewTool tool)
{
    switch (tool) {
    case ViewTool::Move:
        return ID_TOOL_MOVE;
    case ViewTool::Zoom:
        return ID_TOOL_ZOOM;
    case ViewTool::Crop:
        return ID_TOOL_CROP;
    case ViewTool::Erase:
        return ID_TOOL_ERASE;
    case ViewTool::Calibrate:
        return ID_TOOL_CALIBRATE;
    }
    return 0;
}

std::unique_ptr<CViewTool> CreateViewToolForCommand(int commandId)
{
    for (ViewTool tool :
         {ViewTool::Move, ViewTool::Zoom, ViewTool::Crop, ViewTool::Erase, ViewTool::Calibrate}) {
        if (ViewToolCommand(tool) == commandId) {
            return CreateViewTool(tool);
        }
    }
    return nullptr;
}
