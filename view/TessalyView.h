#pragma once

#include <functional>
#include <memory>
#include <span>

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>

#include "view/MapPainter.h"
#include "view/ViewCursors.h"
#include "view/ViewTool.h"

class CTessalyDoc;
class CommandRouter;

// The single view of the map document: the map centred in the window when
// it is smaller than the client area and scrolled when it is larger, at the
// document's zoom factor, with the mouse tools of ViewTool.h, the overlays
// of the crop/erase rectangle and the calibration line, and the handling of
// the document's posted messages (DocMessageEvent). The view never scales
// the map itself: it stretches the part of the document's display bitmap
// that a paint exposes. Scroll range = the zoomed map size, one unit = one
// screen pixel. User-interface thread only.
class CTessalyView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    // The one-shot timer that shows help message 1 after the first update.
    static constexpr int kFirstHelpTimer = 4909;
    static constexpr int kFirstHelpDelayMs = 250;

    // Registers itself as the document's view (the receiver of its messages).
    explicit CTessalyView(CTessalyDoc& doc, QWidget* parent = nullptr);
    ~CTessalyView() override;

    CTessalyDoc& GetDocument() const { return m_doc; }

    // Scroll sizes 0 x 0, overlays cleared, help message 1 after 250 ms.
    void OnInitialUpdate();

    // ---- Commands ----
    // Registers the view's commands in router (the view target): zoom
    // keeping the centre 32774 32776, the zoom keys 32777 32778 32779
    // (guarded), "Ajuster à la fenêtre" 32829 and "Taille réelle (100 %)"
    // 32830, the tools 32785 32783 32790 32791 32820, 32792 (the display
    // had to be reduced: help message 52), Print 57607 and Print preview
    // 57609; and the view's say on the enabling of Open 57601, Save 57603,
    // Save as 57604 and the exports 32789 and 32810.
    void RegisterCommands(CommandRouter& router);
    // Runs the view's handler of id and returns true; false when id is not
    // one the view runs.
    bool OnCmdMsg(int id);
    // Idle update: writes the enabling and check mark of id and returns true
    // when the view decides them; false otherwise.
    bool OnUpdateCmdUI(int id, bool* pEnabled, bool* pChecked) const;

    void OnZoomIn();     // 32774
    void OnZoomOut();    // 32776
    void OnZoomInKey();  // 32777, 32778: when a map is shown and the zoom is below 10
    void OnZoomOutKey(); // 32779: when a map is shown and the zoom is above 0.01
    // 32829: the largest zoom at which the whole map fits the window, keeping
    // the centre.
    void OnZoomFit();
    void OnZoomActual();         // 32830: zoom 1, keeping the centre
    void SetTool(ViewTool tool); // 32785 32783 32790 32791
    void OnToolCalibrate();      // 32820: help message 50, then the calibration tool
    void OnReducedDisplay();     // 32792

    // ---- State read by the tools, the status bar and the tests ----
    ViewTool GetTool() const;
    // Left / top margin of the centred map in client pixels, -1 when the
    // map is scrolled in that direction (recomputed at every paint and at
    // every change of the scroll sizes or the client size).
    int GetMarginX() const { return m_nMarginX; }
    int GetMarginY() const { return m_nMarginY; }
    // Client points, sizes, scroll positions and margins count the screen's
    // device pixels, so that at 100 % one map pixel is one of them whatever
    // the desktop's scale; Qt's (logical) positions are turned into them as
    // events come in.
    QSize GetScrollSizes() const { return m_sizeTotal; }
    QPoint GetScrollPosition() const;
    void ScrollToPosition(const QPoint& position);
    QSize ClientSize() const;

    // Map point (unzoomed pixels) under client point; unrounded gets the
    // exact value.
    QPoint ClientToMap(const QPoint& client, QPointF* unrounded = nullptr) const;
    // The same after clamping the client point to the map's edges, for the
    // rectangle and line tools.
    QPoint ClampedClientToMap(const QPoint& client) const;
    // Client point where map point (x, y) is drawn.
    QPoint MapToClient(const QPoint& map) const;
    // A button-down at client is outside a centred map.
    bool IsOutsideMap(const QPoint& client) const;
    // The zoomed map fits in the client area in both directions.
    bool MapFitsClient() const;

    // Outlines mapRect (map pixels) over the map, scrolling it into the
    // window when it lies outside; an empty rectangle removes the outline.
    // The capture list shows the capture chosen in it this way.
    void SetOutlinedCapture(const QRect& mapRect);
    QRect GetOutlinedCapture() const { return m_rcOutlined; }

    bool IsBandActive() const { return m_bBandActive; }
    bool IsCropPending() const { return m_bCropPending; }
    bool IsErasePending() const { return m_bErasePending; }
    bool IsLineActive() const { return m_bLineActive; }
    bool IsCtrlPan() const { return m_bCtrlPan; }
    bool HasMouseCapture() const { return m_bCapture; }
    QPoint GetStartPoint() const { return m_ptStart; }
    QPoint GetEndPoint() const { return m_ptEnd; }
    // The cursor the view shows at client point with Ctrl held or not, and
    // the one it shows now.
    ViewCursor CursorAt(const QPoint& client, bool ctrl) const;
    ViewCursor CurrentCursor() const { return m_eCursor; }

    // ---- For the tools ----
    // Zooms one step in or out keeping map point (mx, my) at the middle of
    // the client area.
    void ZoomAtMapPoint(bool zoomIn, const QPointF& mapPoint);
    // Zooms one step in or out keeping the map point under client point
    // where it is (Ctrl + wheel).
    void ZoomAtCursor(bool zoomIn, const QPoint& client);
    void BeginPan(const QPoint& client);
    void PanTo(const QPoint& client);
    void BeginBand(const QPoint& client);
    // What the status bar says while a rectangle is dragged: its size in map
    // pixels and, once the map has a scale and a resolution, on the ground.
    QString BandSizeText() const;
    void DragEnd(const QPoint& client);
    void EndBand(const QPoint& client);
    void BeginLine(const QPoint& client);
    void EndLine(const QPoint& client);

signals:
    // The worker ended automatic moving (WM_AUTOMOVE_STOPPED): the capture
    // side stops its timer and brings the main window back.
    void autoMoveStopped();

protected:
    // Opens the calibration dialog for a traced line of tracedLength map
    // pixels; the dialog sets the resolution or the scale itself on OK.
    virtual void RunCalibrationDialog(double tracedLength);

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Command;
    // The one list of the view's commands, with their handlers.
    static std::span<const Command> Commands();
    static const Command* FindCommand(int id);
    void OnToolCommand(int id); // 32785 32783 32790 32791

    void OnDocMessage(int message, qintptr wParam, qintptr lParam);
    // Repaints only where rect of the display bitmap shows on the screen.
    void OnDisplayBitmapChanged(const QRect& rect);
    // The part of the viewport (logical pixels) where rect of the display
    // bitmap is painted at the current zoom and scroll, rounded out.
    QRect ViewportRectOfDisplay(const QRect& rect) const;
    void OnInPlaceEdit(int paneId, const QString& text);
    void SetScrollSizes(const QSize& total);
    void UpdateScrollBars();
    void UpdateMargins();
    void ZoomKeepingCentre(bool zoomIn);
    // changeZoom sets the document's zoom and returns the zoomed size.
    void ZoomKeepingCentre(const std::function<QSize()>& changeZoom);
    double FitZoom() const;
    // Steps the document's zoom along its ladder to target, or as near as
    // it goes; returns the zoomed size.
    QSize StepZoomTo(double target);
    void ClearRectangleFlags();
    void SetCapture();
    void ReleaseCapture();
    void RefreshCursor();
    void RefreshCursorAt(const QPoint& client, bool ctrl);
    void RefreshCursorForModifiers(Qt::KeyboardModifiers modifiers);
    void AfterScroll();
    void ShowBandSize();
    qreal DeviceRatio() const;
    QPoint ToDevice(const QPointF& logical) const;
    QPoint CursorClientPos() const;
    // The workspace colour over the exposed part the map did not cover.
    void PaintWorkspace(QPainter& painter, const QRect& exposed, const QRect& painted);
    void PaintOverlays(QPainter& painter, const QRect& exposed);
    // pixel: device pixels per logical one, rounded.
    void PaintBandOutline(QPainter& painter, const QRect& band, const QRect& clip, int pixel);
    QPoint ClampClient(const QPoint& client) const;

    CTessalyDoc& m_doc;
    std::unique_ptr<CViewTool> m_pTool;
    ViewCursors m_cursors;
    MapPainter m_mapPainter;
    QBasicTimer m_firstHelpTimer;
    QSize m_sizeTotal{0, 0};

    int m_nMarginX = 0;
    int m_nMarginY = 0;
    bool m_bFormatChanged = false;

    QPoint m_ptLast;
    bool m_bCtrlPan = false;
    QPoint m_ptStart;
    QPoint m_ptEnd;
    bool m_bBandActive = false;
    bool m_bCropPending = false;
    bool m_bErasePending = false;
    bool m_bLineActive = false;
    QRect m_rcOutlined; // map pixels; empty for none

    bool m_bCapture = false;    // the view holds the mouse capture
    bool m_bPanCapture = false; // ... for a pan
    int m_nWheelRemainder = 0;
    ViewCursor m_eCursor = ViewCursor::Arrow;
};
