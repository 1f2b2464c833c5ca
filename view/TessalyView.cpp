#include "view/TessalyView.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimerEvent>
#include <QWheelEvent>

#include "document/CaptureOutcomeTexts.h"
#include "document/CommandIds.h"
#include "document/CommandRouter.h"
#include "document/DocMessages.h"
#include "document/TessalyDoc.h"
#include "document/UserPrompts.h"
#include "print/PrintCommands.h"
#include "scale/CarteCalibrationDlg.h"
#include "scale/DecimalText.h"
#include "scale/ScaleText.h"
#include "view/DuriruvuveStatusBar.h"

namespace {

constexpr double kZoomMax = 10;
constexpr double kZoomMin = 0.01;
constexpr int kWheelDelta = 120;
constexpr int kWheelLines = 3;

// Clips segment a-b to r (Liang-Barsky); false when nothing is left.
bool ClipSegment(QPointF& a, QPointF& b, const QRectF& r)
{
    double t0 = 0;
    double t1 = 1;
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) {
                return false;
            }
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
        if (t0 > t1) {
            return false;
        }
    }
    const QPointF start = a;
    a = start + QPointF(dx * t0, dy * t0);
    b = start + QPointF(dx * t1, dy * t1);
    return true;
}

} // namespace

CTessalyView::CTessalyView(CTessalyDoc& doc, QWidget* parent)
    : QAbstractScrollArea(parent), m_doc(doc), m_pTool(CreateViewTool(ViewTool::Move))
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // Every pixel is painted by the view: no background erase, no flicker.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setMouseTracking(true);
    UpdateScrollBars();
    m_doc.SetView(this);
    connect(&m_doc, &CTessalyDoc::displayBitmapChanged, this,
            &CTessalyView::OnDisplayBitmapChanged);
}

CTessalyView::~CTessalyView() = default;

void CTessalyView::OnInitialUpdate()
{
    SetScrollSizes(QSize(0, 0));
    ClearRectangleFlags();
    m_bLineActive = false;
    m_firstHelpTimer.start(kFirstHelpDelayMs, this);
}

// ---- Geometry ----

qreal CTessalyView::DeviceRatio() const
{
    return viewport()->devicePixelRatioF();
}

QPoint CTessalyView::ToDevice(const QPointF& logical) const
{
    return (logical * DeviceRatio()).toPoint();
}

QSize CTessalyView::ClientSize() const
{
    return viewport()->size() * DeviceRatio();
}

QPoint CTessalyView::GetScrollPosition() const
{
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void CTessalyView::ScrollToPosition(const QPoint& position)
{
    horizontalScrollBar()->setValue(position.x());
    verticalScrollBar()->setValue(position.y());
}

void CTessalyView::SetScrollSizes(const QSize& total)
{
    m_sizeTotal = total;
    UpdateScrollBars();
}

void CTessalyView::UpdateScrollBars()
{
    const QSize client = ClientSize();
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    h->setRange(0, std::max(0, m_sizeTotal.width() - client.width()));
    v->setRange(0, std::max(0, m_sizeTotal.height() - client.height()));
    h->setPageStep(std::max(1, client.width()));
    v->setPageStep(std::max(1, client.height()));
    h->setSingleStep(std::max(1, client.width() / 10));
    v->setSingleStep(std::max(1, client.height() / 10));
    UpdateMargins();
}

void CTessalyView::UpdateMargins()
{
    const QSize zoomed = m_doc.GetZoomedSize();
    const QSize client = ClientSize();
    m_nMarginX = zoomed.width() < client.width() ? (client.width() - zoomed.width()) / 2 : -1;
    m_nMarginY = zoomed.height() < client.height() ? (client.height() - zoomed.height()) / 2 : -1;
}

bool CTessalyView::MapFitsClient() const
{
    const QSize zoomed = m_doc.GetZoomedSize();
    const QSize client = ClientSize();
    return zoomed.width() < client.width() && zoomed.height() < client.height();
}

QPoint CTessalyView::ClientToMap(const QPoint& client, QPointF* unrounded) const
{
    const double z = m_doc.GetZoom();
    const QPoint s = GetScrollPosition();
    const double mx = m_nMarginX > 0 ? (client.x() - m_nMarginX) / z : (client.x() + s.x()) / z;
    const double my = m_nMarginY > 0 ? (client.y() - m_nMarginY) / z : (client.y() + s.y()) / z;
    if (unrounded != nullptr) {
        *unrounded = QPointF(mx, my);
    }
    return {int(mx + 0.5), int(my + 0.5)};
}

QPoint CTessalyView::ClampClient(const QPoint& client) const
{
    // In "logical" coordinates: a scrolled direction counts from the map's
    // left (top) edge, a centred one from the client's.
    const QSize zoomed = m_doc.GetZoomedSize();
    const QPoint s = GetScrollPosition();
    auto clamp = [](int p, int margin, int scroll, int extent) {
        int edge = margin;
        if (margin < 0) {
            edge = 0;
            p += scroll;
        }
        return std::clamp(p, edge, edge + extent);
    };
    return {clamp(client.x(), m_nMarginX, s.x(), zoomed.width()),
            clamp(client.y(), m_nMarginY, s.y(), zoomed.height())};
}

QPoint CTessalyView::ClampedClientToMap(const QPoint& client) const
{
    const double z = m_doc.GetZoom();
    const QPoint p = ClampClient(client);
    const double mx = (m_nMarginX <= 0 ? p.x() : p.x() - m_nMarginX) / z;
    const double my = (m_nMarginY <= 0 ? p.y() : p.y() - m_nMarginY) / z;
    return {int(mx + 0.5), int(my + 0.5)};
}

QPoint CTessalyView::MapToClient(const QPoint& map) const
{
    const double z = m_doc.GetZoom();
    const QPoint s = GetScrollPosition();
    const int x0 = m_nMarginX < 0 ? -s.x() : m_nMarginX;
    const int y0 = m_nMarginY < 0 ? -s.y() : m_nMarginY;
    return {x0 + int(map.x() * z + 0.5), y0 + int(map.y() * z + 0.5)};
}

bool CTessalyView::IsOutsideMap(const QPoint& client) const
{
    const QSize zoomed = m_doc.GetZoomedSize();
    if (m_nMarginX > 0 && (client.x() < m_nMarginX || client.x() > m_nMarginX + zoomed.width())) {
        return true;
    }
    return m_nMarginY > 0 && (client.y() < m_nMarginY || client.y() > m_nMarginY + zoomed.height());
}

// ---- Commands ----

// One command of the view: what it runs (null when the view only decides
// the enabling of a command another target runs) and how it is enabled and
// checked (null when that is not the view's say).
struct CTessalyView::Command
{
    int nId;
    void (*run)(CTessalyView& view, int id);
    CommandRouter::CommandState (*update)(const CTessalyView& view, int id);
};

std::span<const CTessalyView::Command> CTessalyView::Commands()
{
    using State = CommandRouter::CommandState;
    constexpr auto zoomIn = [](const CTessalyView& view, int) {
        return State{view.m_doc.IsMapShown() && view.m_doc.GetZoom() < kZoomMax, false};
    };
    constexpr auto zoomOut = [](const CTessalyView& view, int) {
        return State{view.m_doc.IsMapShown() && view.m_doc.GetZoom() > kZoomMin, false};
    };
    constexpr auto mapShown = [](const CTessalyView& view, int) {
        return State{view.m_doc.IsMapShown(), false};
    };
    constexpr auto tool = [](const CTessalyView& view, int id) {
        const bool enabled = view.m_doc.IsMapShown();
        return State{enabled, enabled && ViewToolCommand(view.GetTool()) == id};
    };
    // The rectangle tools wait for the worker.
    constexpr auto editTool = [](const CTessalyView& view, int id) {
        const bool enabled = view.m_doc.IsMapShown() && !view.m_doc.IsWorkerBusy();
        return State{enabled, enabled && ViewToolCommand(view.GetTool()) == id};
    };
    constexpr auto selectTool = [](CTessalyView& view, int id) { view.OnToolCommand(id); };
    constexpr auto print = [](const CTessalyView& view, int) {
        return State{CanPrint(view.m_doc), false};
    };

    static constexpr Command kCommands[] = {
        {ID_ZOOM_IN, [](CTessalyView& view, int) { view.OnZoomIn(); }, zoomIn},
        {ID_ZOOM_OUT, [](CTessalyView& view, int) { view.OnZoomOut(); }, zoomOut},
        {ID_ZOOM_IN_EQUALS, [](CTessalyView& view, int) { view.OnZoomInKey(); }, zoomIn},
        {ID_ZOOM_IN_PLUS, [](CTessalyView& view, int) { view.OnZoomInKey(); }, zoomIn},
        {ID_ZOOM_OUT_MINUS, [](CTessalyView& view, int) { view.OnZoomOutKey(); }, zoomOut},
        {ID_VIEW_ZOOM_FIT, [](CTessalyView& view, int) { view.OnZoomFit(); }, mapShown},
        {ID_VIEW_ZOOM_ACTUAL, [](CTessalyView& view, int) { view.OnZoomActual(); }, mapShown},
        {ID_TOOL_MOVE, selectTool, tool},
        {ID_TOOL_ZOOM, selectTool, tool},
        {ID_TOOL_CROP, selectTool, editTool},
        {ID_TOOL_ERASE, selectTool, editTool},
        {ID_TOOL_CALIBRATE, [](CTessalyView& view, int) { view.OnToolCalibrate(); }, mapShown},
        {ID_REDUCED_DISPLAY, [](CTessalyView& view, int) { view.OnReducedDisplay(); }, nullptr},
        // Printing is run from the view, over its window.
        {ID_FILE_PRINT, [](CTessalyView& view, int) { OnFilePrint(view.m_doc, view.window()); },
         print},
        {ID_FILE_PRINT_PREVIEW,
         [](CTessalyView& view, int) { OnFilePrintPreview(view.m_doc, view.window()); }, print},
        // The document's commands that need what the view shows.
        {ID_FILE_OPEN, nullptr,
         [](const CTessalyView& view, int) {
             return State{!view.m_doc.IsOpenBusy(), false};
         }},
        {ID_FILE_SAVE, nullptr, mapShown},
        {ID_FILE_SAVE_AS, nullptr, mapShown},
        {ID_FILE_SAVE_PNG, nullptr, mapShown},
        {ID_FILE_SAVE_JPEG, nullptr, mapShown},
    };
    return kCommands;
}

const CTessalyView::Command* CTessalyView::FindCommand(int id)
{
    for (const Command& command : Commands()) {
        if (command.nId == id) {
            return &command;
        }
    }
    return nullptr;
}

void CTessalyView::RegisterCommands(CommandRouter& router)
{
    for (const Command& command : Commands()) {
        const int id = command.nId;
        if (command.run != nullptr) {
            router.SetHandler(CommandRouter::Target::View, id,
                              [this, run = command.run, id] { run(*this, id); });
        }
        if (command.update != nullptr) {
            router.SetUpdateHandler(
                CommandRouter::Target::View, id,
                [this, update = command.update, id](CommandRouter::CommandState& state) {
                    state = update(*this, id);
                    return true;
                });
        }
    }
}

bool CTessalyView::OnCmdMsg(int id)
{
    const Command* command = FindCommand(id);
    if (command == nullptr || command->run == nullptr) {
        return false;
    }
    command->run(*this, id);
    return true;
}

bool CTessalyView::OnUpdateCmdUI(int id, bool* pEnabled, bool* pChecked) const
{
    const Command* command = FindCommand(id);
    if (command == nullptr || command->update == nullptr) {
        return false;
    }
    const CommandRouter::CommandState state = command->update(*this, id);
    if (pEnabled != nullptr) {
        *pEnabled = state.bEnabled;
    }
    if (pChecked != nullptr) {
        *pChecked = state.bChecked;
    }
    return true;
}

void CTessalyView::OnToolCommand(int id)
{
    if (std::unique_ptr<CViewTool> tool = CreateViewToolForCommand(id)) {
        SetTool(tool->Id());
        if (m_doc.IsMapShown()) {
            RefreshCursor();
        }
    }
}

void CTessalyView::OnZoomIn()
{
    ZoomKeepingCentre(true);
}

void CTessalyView::OnZoomOut()
{
    ZoomKeepingCentre(false);
}

void CTessalyView::OnZoomFit()
{
    if (m_doc.IsMapShown()) {
        ZoomKeepingCentre([this] { return StepZoomTo(FitZoom()); });
    }
}

void CTessalyView::OnZoomActual()
{
    if (m_doc.IsMapShown()) {
        ZoomKeepingCentre([this] { return StepZoomTo(1.0); });
    }
}

double CTessalyView::FitZoom() const
{
    // The whole viewport, as it is once the scroll bars have gone.
    const QSize room = maximumViewportSize() * DeviceRatio();
    const double width = m_doc.GetMapWidth();
    const double height = m_doc.GetMapHeight();
    const auto& ladder = CTessalyDoc::kZoomLadder;
    const auto fitting = std::find_if(ladder.rbegin(), ladder.rend(), [&](double zoom) {
        return int(zoom * width + 0.5) < room.width() && int(zoom * height + 0.5) < room.height();
    });
    return fitting == ladder.rend() ? ladder.front() : *fitting;
}

QSize CTessalyView::StepZoomTo(double target)
{
    // The document moves one rung at a time, and may refuse to go higher
    // (reduced display): stop when a step changes nothing.
    for (double zoom = m_doc.GetZoom(); zoom != target;) {
        (zoom < target ? m_doc.ZoomIn() : m_doc.ZoomOut());
        const double next = m_doc.GetZoom();
        if (next == zoom) {
            break;
        }
        zoom = next;
    }
    return m_doc.GetZoomedSize();
}

void CTessalyView::OnZoomInKey()
{
    if (m_doc.IsMapShown() && m_doc.GetZoom() < kZoomMax) {
        ZoomKeepingCentre(true);
    }
}

void CTessalyView::OnZoomOutKey()
{
    if (m_doc.IsMapShown() && m_doc.GetZoom() > kZoomMin) {
        ZoomKeepingCentre(false);
    }
}

ViewTool CTessalyView::GetTool() const
{
    return m_pTool->Id();
}

void CTessalyView::SetTool(ViewTool tool)
{
    if (m_bCapture) {
        // A drag belongs to the tool that started it.
        ClearRectangleFlags();
        m_bLineActive = false;
        m_bCtrlPan = false;
        ReleaseCapture();
        viewport()->update();
    }
    if (std::unique_ptr<CViewTool> next = CreateViewTool(tool)) {
        m_pTool = std::move(next);
    }
}

void CTessalyView::OnToolCalibrate()
{
    Prompts().ShowHelpMessage(50);
    SetTool(ViewTool::Calibrate);
}

void CTessalyView::OnReducedDisplay()
{
    Prompts().ShowHelpMessage(52);
}

// ---- Zoom ----

void CTessalyView::ZoomKeepingCentre(bool zoomIn)
{
    ZoomKeepingCentre([this, zoomIn] { return zoomIn ? m_doc.ZoomIn() : m_doc.ZoomOut(); });
}

void CTessalyView::ZoomKeepingCentre(const std::function<QSize()>& changeZoom)
{
    if (!m_doc.IsImageValid()) {
        return;
    }
    const QSize client = ClientSize();
    const QPoint s = GetScrollPosition();
    const double z = m_doc.GetZoom();
    const double cx =
        m_nMarginX <= 0 ? (s.x() + client.width() * 0.5) / z : m_doc.GetMapWidth() * 0.5;
    const double cy =
        m_nMarginY <= 0 ? (s.y() + client.height() * 0.5) / z : m_doc.GetMapHeight() * 0.5;

    setUpdatesEnabled(false);
    SetScrollSizes(changeZoom());
    const double nz = m_doc.GetZoom();
    const int sx = int(nz * cx - client.width() * 0.5 + 0.5);
    const int sy = int(nz * cy - client.height() * 0.5 + 0.5);
    if (!MapFitsClient()) {
        ScrollToPosition(QPoint(std::max(0, sx), std::max(0, sy)));
    }
    viewport()->update();
    setUpdatesEnabled(true);
}

void CTessalyView::ZoomAtMapPoint(bool zoomIn, const QPointF& mapPoint)
{
    const QSize client = ClientSize();
    setUpdatesEnabled(false);
    const QSize zoomed = zoomIn ? m_doc.ZoomIn() : m_doc.ZoomOut();
    SetScrollSizes(zoomed);
    const double z = m_doc.GetZoom();
    const int sx = int(z * mapPoint.x() - client.width() * 0.5 + 0.5);
    const int sy = int(z * mapPoint.y() - client.height() * 0.5 + 0.5);
    if (!MapFitsClient()) {
        QPoint target = GetScrollPosition();
        if (zoomed.width() >= client.width()) {
            target.setX(std::max(0, sx));
        }
        if (zoomed.height() >= client.height()) {
            target.setY(std::max(0, sy));
        }
        ScrollToPosition(target);
    }
    viewport()->update();
    setUpdatesEnabled(true);
}

void CTessalyView::ZoomAtCursor(bool zoomIn, const QPoint& client)
{
    QPointF mapPoint;
    ClientToMap(client, &mapPoint);
    setUpdatesEnabled(false);
    const QSize zoomed = zoomIn ? m_doc.ZoomIn() : m_doc.ZoomOut();
    SetScrollSizes(zoomed);
    const double z = m_doc.GetZoom();
    // The map point under the cursor stays under it wherever the map scrolls.
    const QSize size = ClientSize();
    QPoint target = GetScrollPosition();
    if (zoomed.width() >= size.width()) {
        target.setX(std::max(0, int(z * mapPoint.x() - client.x() + 0.5)));
    }
    if (zoomed.height() >= size.height()) {
        target.setY(std::max(0, int(z * mapPoint.y() - client.y() + 0.5)));
    }
    ScrollToPosition(target);
    viewport()->update();
    setUpdatesEnabled(true);
}

// ---- Drags ----

void CTessalyView::SetCapture()
{
    m_bCapture = true;
}

void CTessalyView::ReleaseCapture()
{
    m_bCapture = false;
    m_bPanCapture = false;
    RefreshCursor();
}

void CTessalyView::BeginPan(const QPoint& client)
{
    if (MapFitsClient()) {
        return;
    }
    m_ptLast = client;
    SetCapture();
    m_bPanCapture = true;
    m_eCursor = ViewCursor::Grab;
    viewport()->setCursor(m_cursors.Get(ViewCursor::Grab));
}

void CTessalyView::PanTo(const QPoint& client)
{
    const QPoint d = client - m_ptLast;
    m_ptLast = client;
    if (MapFitsClient()) {
        return;
    }
    const QSize zoomed = m_doc.GetZoomedSize();
    const QSize size = ClientSize();
    QPoint target = GetScrollPosition();
    if (zoomed.width() >= size.width()) {
        target.setX(std::max(0, target.x() - d.x()));
    }
    if (zoomed.height() >= size.height()) {
        target.setY(std::max(0, target.y() - d.y()));
    }
    ScrollToPosition(target);
}

void CTessalyView::BeginBand(const QPoint& client)
{
    m_ptStart = m_ptEnd = ClientToMap(client);
    m_bBandActive = true;
    SetCapture();
    ShowBandSize();
}

void CTessalyView::DragEnd(const QPoint& client)
{
    if (!m_bBandActive && !m_bLineActive) {
        return;
    }
    m_ptEnd = ClampedClientToMap(client);
    if (m_bBandActive) {
        ShowBandSize();
    }
    viewport()->update();
}

QString CTessalyView::BandSizeText() const
{
    const int width = std::abs(m_ptEnd.x() - m_ptStart.x());
    const int height = std::abs(m_ptEnd.y() - m_ptStart.y());
    const ScaleRatio scale = m_doc.GetScale();
    const double dpi = m_doc.GetResolution();
    QString text = QStringLiteral("Sélection : %1 x %2 pixels").arg(width).arg(height);
    if (dpi > 0 && scale.numerator != 0 && scale.denominator != 0) {
        const double ratio = double(scale.numerator) / scale.denominator;
        text += QStringLiteral(", soit %1 x %2 sur le terrain")
                    .arg(FormatDistance(width, dpi, ratio), FormatDistance(height, dpi, ratio));
    }
    return text;
}

void CTessalyView::ShowBandSize()
{
    if (auto* frame = qobject_cast<QMainWindow*>(window())) {
        frame->statusBar()->showMessage(BandSizeText());
    }
}

void CTessalyView::EndBand(const QPoint& client)
{
    if (!m_bBandActive) {
        // The document replaced the map during the drag.
        ReleaseCapture();
        return;
    }
    m_ptEnd = ClampedClientToMap(client);
    const bool erase = GetTool() == ViewTool::Erase;
    (erase ? m_bErasePending : m_bCropPending) = true;
    // The preview is on screen while the question is asked.
    viewport()->update();
    viewport()->repaint();
    const DocRect rect{std::min(m_ptStart.x(), m_ptEnd.x()), std::min(m_ptStart.y(), m_ptEnd.y()),
                       std::max(m_ptStart.x(), m_ptEnd.x()), std::max(m_ptStart.y(), m_ptEnd.y())};
    if (erase) {
        if (Prompts().Confirm(QStringLiteral("Effacer cette zone de la carte ?"))) {
            m_doc.EraseZone(rect);
        }
    } else if (Prompts().Confirm(QStringLiteral("Recadrer la carte ?"))) {
        m_doc.CropMap(rect);
    }
    if (auto* frame = qobject_cast<QMainWindow*>(window())) {
        frame->statusBar()->clearMessage();
    }
    ClearRectangleFlags();
    ReleaseCapture();
    viewport()->update();
}

void CTessalyView::BeginLine(const QPoint& client)
{
    m_ptStart = m_ptEnd = ClientToMap(client);
    m_bLineActive = true;
    SetCapture();
}

void CTessalyView::EndLine(const QPoint& client)
{
    ReleaseCapture();
    if (!m_bLineActive) {
        return;
    }
    m_ptEnd = ClampedClientToMap(client);
    const double dx = m_ptEnd.x() - m_ptStart.x();
    const double dy = m_ptEnd.y() - m_ptStart.y();
    RunCalibrationDialog(std::sqrt(dx * dx + dy * dy));
    m_bLineActive = false;
    SetTool(ViewTool::Move);
    viewport()->update();
}

void CTessalyView::RunCalibrationDialog(double tracedLength)
{
    RunCalibration(m_doc, tracedLength, this);
}

void CTessalyView::ClearRectangleFlags()
{
    m_bBandActive = false;
    m_bCropPending = false;
    m_bErasePending = false;
}

// ---- Cursor ----

ViewCursor CTessalyView::CursorAt(const QPoint& client, bool ctrl) const
{
    if (m_bCapture) {
        if (m_bPanCapture) {
            return ViewCursor::Grab;
        }
        ctrl = false;
    } else if (!m_doc.IsMapShown() || IsOutsideMap(client)) {
        return ViewCursor::Arrow;
    }
    if (GetTool() == ViewTool::Move || ctrl) {
        return MapFitsClient() ? ViewCursor::Arrow : ViewCursor::Pan;
    }
    return m_pTool->Cursor(*this);
}

void CTessalyView::RefreshCursorAt(const QPoint& client, bool ctrl)
{
    const ViewCursor cursor = CursorAt(client, ctrl);
    if (cursor != m_eCursor) {
        m_eCursor = cursor;
        viewport()->setCursor(m_cursors.Get(cursor));
    }
}

void CTessalyView::RefreshCursor()
{
    const bool ctrl = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
    RefreshCursorAt(CursorClientPos(), ctrl);
}

QPoint CTessalyView::CursorClientPos() const
{
    return ToDevice(viewport()->mapFromGlobal(QPointF(QCursor::pos())));
}

void CTessalyView::AfterScroll()
{
    if (!m_doc.IsMapShown()) {
        return;
    }
    if (m_bCapture && !m_bPanCapture) {
        m_pTool->OnDrag(*this, CursorClientPos());
    }
    RefreshCursor();
}

// ---- Events ----

void CTessalyView::OnDisplayBitmapChanged(const QRect& rect)
{
    viewport()->update(ViewportRectOfDisplay(rect));
}

QRect CTessalyView::ViewportRectOfDisplay(const QRect& rect) const
{
    const QSize zoomed = m_doc.GetZoomedSize();
    const std::int64_t w = m_doc.GetDisplayWidth();
    const std::int64_t h = m_doc.GetDisplayHeight();
    if (w <= 0 || h <= 0 || rect.isEmpty()) {
        return {};
    }
    // Zoomed pixel X shows display column X * w / W' rounded down: the
    // columns [x0, x1) land on [x0 * W' / w, x1 * W' / w) rounded out.
    auto down = [](std::int64_t v, std::int64_t total, std::int64_t n) {
        return static_cast<int>(v * total / n);
    };
    auto up = [](std::int64_t v, std::int64_t total, std::int64_t n) {
        return static_cast<int>((v * total + n - 1) / n);
    };
    const int left = down(rect.left(), zoomed.width(), w);
    const int right = up(rect.right() + 1, zoomed.width(), w);
    const int top = down(rect.top(), zoomed.height(), h);
    const int bottom = up(rect.bottom() + 1, zoomed.height(), h);
    const QPoint origin = MapToClient(QPoint(0, 0));
    const QRect device(origin.x() + left, origin.y() + top, right - left, bottom - top);
    const qreal ratio = DeviceRatio();
    return QRectF(QPointF(device.topLeft()) / ratio, QSizeF(device.size()) / ratio)
               .toAlignedRect()
               .adjusted(-1, -1, 1, 1) &
           viewport()->rect();
}

bool CTessalyView::event(QEvent* event)
{
    if (event->type() == DocMessageEvent::eventType()) {
        const auto* message = static_cast<DocMessageEvent*>(event);
        OnDocMessage(message->message(), message->wParam(), message->lParam());
        return true;
    }
    return QAbstractScrollArea::event(event);
}

void CTessalyView::OnDocMessage(int message, qintptr wParam, qintptr lParam)
{
    switch (message) {
    case WM_MAP_SHOWN:
        setUpdatesEnabled(false);
        SetScrollSizes(QSize(int(wParam), int(lParam)));
        viewport()->update();
        setUpdatesEnabled(true);
        if (m_doc.GetPathName().isEmpty()) {
            m_doc.SetModifiedFlag(true);
        }
        m_doc.UpdateTitle();
        ClearRectangleFlags();
        break;
    case WM_MAP_OPEN_FAILED:
        setUpdatesEnabled(false);
        SetScrollSizes(QSize(0, 0));
        viewport()->update();
        setUpdatesEnabled(true);
        if (wParam == OPEN_STOPPED) {
            m_doc.SetTitle(QStringLiteral("Quarvel"));
            m_doc.SetModifiedFlag(false);
            break;
        }
        if (wParam == OPEN_OUT_OF_MEMORY) {
            Prompts().Error(QStringLiteral("Mémoire insuffisante pour ouvrir la carte..."));
        } else if (wParam == OPEN_NOT_AN_IMAGE) {
            Prompts().Error(QStringLiteral("Une erreur est survenue lors de l'ouverture de la "
                                           "carte...\nLe fichier spécifié n'est pas une image "
                                           "valide"));
        }
        m_doc.ResetMap(false);
        m_doc.SetModifiedFlag(false);
        ClearRectangleFlags();
        break;
    case WM_MAP_CHANGED:
        // With the same size, the display bitmap's change (which arrives
        // before this message) has already asked for the repaint of what
        // changed, and of nothing else.
        if (QSize(int(wParam), int(lParam)) != m_sizeTotal) {
            setUpdatesEnabled(false);
            SetScrollSizes(QSize(int(wParam), int(lParam)));
            viewport()->update();
            setUpdatesEnabled(true);
        }
        m_doc.SyncModifiedFlag();
        break;
    case WM_MAP_REDRAW:
        UpdateMargins();
        viewport()->update();
        break;
    case WM_CAPTURE_NOT_PLACED: {
        const QString why = RefusalMessage(static_cast<PlacementRefusal>(lParam));
        if (why.isEmpty()) {
            Prompts().ShowHelpMessage(102);
        } else {
            Prompts().Warning(why);
        }
        break;
    }
    case WM_MERGE_FAILED:
        Prompts().ShowHelpMessage(20);
        break;
    case WM_CAPTURE_MOVED:
        Prompts().ShowHelpMessage(30);
        break;
    case WM_INPLACE_EDIT:
        if (lParam != 0) {
            OnInPlaceEdit(int(wParam), *reinterpret_cast<const QString*>(lParam));
        }
        break;
    case WM_AUTOMOVE_STOPPED:
        emit autoMoveStopped();
        break;
    default:
        break;
    }
}

void CTessalyView::OnInPlaceEdit(int paneId, const QString& text)
{
    if (paneId == ID_INDICATOR_SCALE) {
        int num = 0;
        int den = 0;
        if (ParseScale(text, false, &num, &den)) {
            m_doc.SetScale(num, den);
        }
    } else if (paneId == ID_INDICATOR_RESOLUTION) {
        double dpi = 0.0;
        if (!ReadDecimal(text, &dpi) || dpi < 1.0) {
            Prompts().Error(QStringLiteral("Merci d'entrer une résolution de carte non nulle"));
        } else {
            m_doc.SetResolution(dpi);
        }
    } else {
        return;
    }
    setFocus(Qt::OtherFocusReason);
}

void CTessalyView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_firstHelpTimer.timerId()) {
        m_firstHelpTimer.stop();
        Prompts().ShowHelpMessage(1);
        return;
    }
    QAbstractScrollArea::timerEvent(event);
}

void CTessalyView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        m_bFormatChanged = true;
        viewport()->update();
    }
    QAbstractScrollArea::changeEvent(event);
}

void CTessalyView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void CTessalyView::scrollContentsBy(int, int)
{
    viewport()->update();
}

void CTessalyView::keyPressEvent(QKeyEvent* event)
{
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_PageUp:
        v->triggerAction(QAbstractSlider::SliderPageStepSub);
        break;
    case Qt::Key_PageDown:
        v->triggerAction(QAbstractSlider::SliderPageStepAdd);
        break;
    case Qt::Key_Home:
        v->setValue(v->minimum());
        h->setValue(h->minimum());
        break;
    case Qt::Key_End:
        v->setValue(v->maximum());
        h->setValue(h->maximum());
        break;
    case Qt::Key_Up:
        v->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Down:
        v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_Left:
        h->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Right:
        h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_Escape:
        m_doc.RequestStop();
        return;
    case Qt::Key_Shift:
    case Qt::Key_Control:
        RefreshCursorForModifiers(event->modifiers());
        return;
    default:
        event->ignore();
        return;
    }
    AfterScroll();
}

void CTessalyView::RefreshCursorForModifiers(Qt::KeyboardModifiers modifiers)
{
    // The cursor follows Ctrl (pan) and Shift at once, not at the next move.
    if (!m_bCapture && m_doc.IsMapShown()) {
        RefreshCursorAt(CursorClientPos(), modifiers.testFlag(Qt::ControlModifier));
    }
}

void CTessalyView::keyReleaseEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Backspace:
        RefreshCursorForModifiers(event->modifiers());
        return;
    default:
        event->ignore();
        return;
    }
}

void CTessalyView::wheelEvent(QWheelEvent* event)
{
    m_nWheelRemainder += event->angleDelta().y();
    const int notches = m_nWheelRemainder / kWheelDelta;
    m_nWheelRemainder -= notches * kWheelDelta;
    event->accept();
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        // Ctrl + wheel zooms at the cursor, a rung per notch, forward in.
        const QPoint client = ToDevice(event->position());
        for (int i = 0; i < std::abs(notches) && m_doc.IsMapShown(); ++i) {
            const bool zoomIn = notches > 0;
            if (zoomIn ? m_doc.GetZoom() >= kZoomMax : m_doc.GetZoom() <= kZoomMin) {
                break;
            }
            ZoomAtCursor(zoomIn, client);
        }
        AfterScroll();
        return;
    }
    QScrollBar* v = verticalScrollBar();
    QScrollBar* h = horizontalScrollBar();
    // Vertically, or horizontally when only a horizontal range exists.
    QScrollBar* bar = (v->maximum() == v->minimum() && h->maximum() > h->minimum()) ? h : v;
    if (notches != 0) {
        bar->setValue(bar->value() - notches * kWheelLines * bar->singleStep());
    }
    AfterScroll();
}

void CTessalyView::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = ToDevice(event->position());
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) {
        return;
    }
    if (!m_doc.IsMapShown() || IsOutsideMap(pos)) {
        return;
    }
    if (event->button() == Qt::RightButton) {
        if (!m_bCapture) {
            m_pTool->OnRButtonDown(*this, pos);
        }
        return;
    }
    if (m_bCapture) {
        return;
    }
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        m_bCtrlPan = true;
    }
    if (GetTool() == ViewTool::Move || m_bCtrlPan) {
        BeginPan(pos);
        return;
    }
    m_pTool->OnLButtonDown(*this, pos);
}

void CTessalyView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = ToDevice(event->position());
    if (m_bCapture) {
        if (m_bPanCapture) {
            PanTo(pos);
        } else {
            m_pTool->OnDrag(*this, pos);
        }
        return;
    }
    RefreshCursorAt(pos, event->modifiers().testFlag(Qt::ControlModifier));
}

void CTessalyView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint pos = ToDevice(event->position());
    m_bCtrlPan = false;
    if (!m_bCapture) {
        return;
    }
    if (m_bPanCapture) {
        PanTo(pos);
        ReleaseCapture();
        return;
    }
    m_pTool->OnLButtonUp(*this, pos);
}

// ---- Paint ----

void CTessalyView::paintEvent(QPaintEvent* event)
{
    if (!m_doc.IsFormatValid()) {
        m_doc.ReplaceDisplayFormat(CreateScreenFormatBitmap());
        if (m_doc.IsImageValid() && !m_doc.IsMapShown()) {
            m_doc.RequestDisplay();
            // Not while painting: the scroll bars may come or go.
            const QSize size(m_doc.GetMapWidth(), m_doc.GetMapHeight());
            QMetaObject::invokeMethod(
                this, [this, size] { SetScrollSizes(size); }, Qt::QueuedConnection);
        }
    } else if (m_bFormatChanged) {
        m_doc.SetDisplayFormat(CreateScreenFormatBitmap());
    }
    m_bFormatChanged = false;

    QPainter painter(viewport());
    // Everything below counts device pixels: at 100 % a map pixel is one.
    const qreal ratio = DeviceRatio();
    painter.scale(1 / ratio, 1 / ratio);
    const QRect exposed =
        QRectF(QPointF(event->rect().topLeft()) * ratio, QSizeF(event->rect().size()) * ratio)
            .toAlignedRect();
    UpdateMargins();
    if (m_doc.IsDisplayValid() && m_doc.IsImageValid()) {
        // Sizes first: they take the settings lock, which may not be taken
        // inside the display lock by anything that also takes the image lock.
        const QSize zoomed = m_doc.GetZoomedSize();
        const QPoint origin = MapToClient(QPoint(0, 0));
        if (const QImage* display = m_doc.LockDisplayBitmap()) {
            const QRect painted = m_mapPainter.Paint(painter, *display, m_doc.GetDisplayLevels(),
                                                     origin, zoomed, exposed);
            PaintWorkspace(painter, exposed, painted);
            PaintOverlays(painter, exposed);
            m_doc.UnlockDisplayBitmap();
            return;
        }
    }
    PaintWorkspace(painter, exposed, QRect());
}

void CTessalyView::PaintWorkspace(QPainter& painter, const QRect& exposed, const QRect& painted)
{
    const QColor workspace = palette().color(QPalette::Dark);
    for (const QRect& part : QRegion(exposed).subtracted(QRegion(painted))) {
        painter.fillRect(part, workspace);
    }
}

void CTessalyView::PaintBandOutline(QPainter& painter, const QRect& band, const QRect& clip,
                                    int pixel)
{
    // Cut to a little more than the clip, so that coordinates stay small and
    // a cut side falls outside what is painted.
    const QRect visible = band & clip.adjusted(-4, -4, 4, 4);
    if (visible.width() < 1 || visible.height() < 1) {
        return;
    }
    // Two pixels along the rectangle's inner edge: white, with black dashes
    // over it, so that the frame shows on a dark map as on a light one.
    const QRectF edge = QRectF(visible).adjusted(pixel, pixel, -pixel, -pixel);
    painter.save();
    painter.setClipRect(clip);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 2 * pixel, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawRect(edge);
    QPen dashes(Qt::black, 2 * pixel, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    dashes.setDashPattern({3, 3});
    painter.setPen(dashes);
    painter.drawRect(edge);
    painter.restore();
}

void CTessalyView::PaintOverlays(QPainter& painter, const QRect& exposed)
{
    const QRect clip = exposed & QRect(QPoint(0, 0), ClientSize());
    // Lines keep their width in the screen's own pixels.
    const int pixel = std::max(1, qRound(DeviceRatio()));
    if (m_bBandActive) {
        const QPoint a = MapToClient(
            QPoint(std::min(m_ptStart.x(), m_ptEnd.x()), std::min(m_ptStart.y(), m_ptEnd.y())));
        const QPoint b = MapToClient(
            QPoint(std::max(m_ptStart.x(), m_ptEnd.x()), std::max(m_ptStart.y(), m_ptEnd.y())));
        const QRect band(a, QSize(b.x() - a.x(), b.y() - a.y()));
        if (m_bErasePending) {
            painter.fillRect(band & clip, Qt::white);
        } else if (m_bCropPending) {
            const QRect map(MapToClient(QPoint(0, 0)), m_doc.GetZoomedSize());
            const QColor workspace = palette().color(QPalette::Dark);
            const QRect outside[] = {
                {map.left(), map.top(), map.width(), band.top() - map.top()},
                {map.left(), b.y(), map.width(), map.top() + map.height() - b.y()},
                {map.left(), map.top(), band.left() - map.left(), map.height()},
                {b.x(), map.top(), map.left() + map.width() - b.x(), map.height()},
            };
            for (const QRect& part : outside) {
                painter.fillRect(part & clip, workspace);
            }
        }
        PaintBandOutline(painter, band, clip, pixel);
    }
    if (m_bLineActive) {
        QPointF a = MapToClient(m_ptStart);
        QPointF b = MapToClient(m_ptEnd);
        // Clipped first: the ends may lie far outside the window.
        const int width = 5 * pixel;
        if (ClipSegment(a, b, QRectF(clip).adjusted(-width, -width, width, width))) {
            painter.setPen(QPen(QColor(255, 0, 0), width, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(a, b);
        }
    }
    if (!m_rcOutlined.isEmpty()) {
        const QPoint a = MapToClient(m_rcOutlined.topLeft());
        const QPoint b = MapToClient(m_rcOutlined.topLeft() +
                                     QPoint(m_rcOutlined.width(), m_rcOutlined.height()));
        painter.save();
        painter.setClipRect(clip);
        painter.setPen(QPen(QColor(255, 0, 0), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(a, b).adjusted(0, 0, -1, -1));
        painter.restore();
    }
}

void CTessalyView::SetOutlinedCapture(const QRect& mapRect)
{
    m_rcOutlined = mapRect;
    if (!mapRect.isEmpty()) {
        // Brought into the window when it lies outside.
        const QRect client(
            MapToClient(mapRect.topLeft()),
            MapToClient(mapRect.topLeft() + QPoint(mapRect.width(), mapRect.height())));
        if (!viewport()->rect().intersects(client)) {
            const QPoint centre = client.center() - viewport()->rect().center();
            ScrollToPosition(GetScrollPosition() + centre);
        }
    }
    viewport()->update();
}
