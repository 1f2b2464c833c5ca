#pragma once

#include <functional>
#include <vector>

#include <QBasicTimer>
#include <QDialog>
#include <QList>
#include <QPoint>
#include <QRect>

#include "capture/CaptureEx.h"
#include "capture/WindowFilter.h"
#include "document/TessalyDoc.h"
#include "raster/CaptureMasks.h"

class CImageStatic2;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;

// The capture configuration dialog (130, "Configuration de la capture :
// Selection de la fenetre"). First phase: the user picks a window, or
// "Ecran visible" for the whole screen, from a list kept up to date every
// 250 ms, with a thumbnail of the choice. "Ok" grabs the target once and
// lays the dialog exactly over it with the frozen image at 1:1. Second phase:
// the user drags the capture area on that image and, in a second drag mode
// of the same phase, the masks: rectangles of the area that are not map (a
// web map's buttons, attribution, scale line), shown hatched, removed by a
// right click, proposed by "Détecter" (a small drag of the map and back).
// The masks are kept in the settings and offered again on a target of the
// same size. "Ok" (the default button, Enter) closes the dialog. Cancel
// (Escape, the close box) ends either phase.
//
// The dialog runs modally through exec(); it leaves the screen for a moment
// while the whole screen is grabbed, which does not end it. User-interface
// thread only.
class CCaptureConfigDlg : public QDialog
{
    Q_OBJECT

public:
    // The dialog's timers: the first thumbnail, then the list refresh.
    static constexpr int kFirstPreviewTimer = 91476;
    static constexpr int kRefreshTimer = 27012;
    static constexpr int kFirstPreviewMs = 100;
    static constexpr int kRefreshMs = 250;

    // The main window (parent's top-level window) leaves the screen with the
    // dialog while the whole screen is grabbed.
    explicit CCaptureConfigDlg(WindowSystem& windows, QWidget* parent = nullptr);
    ~CCaptureConfigDlg() override;

    int exec() override;

    // After Accepted: the target window (0 for the whole screen) and the
    // capture area in pixels of the target's grabbed image. Without a valid
    // selection the area is the target's rectangle clipped to the screen and
    // moved to the origin. Either pointer may be null.
    void GetCaptureTarget(WindowHandle* target, DocRect* area) const;

    // After Accepted: the masks that meet the capture area, clipped to it,
    // in the area's pixels.
    std::vector<MaskRect> GetCaptureMasks() const;

    bool IsSelecting() const { return m_bSelecting; }
    // In the second phase: drags draw masks rather than the area.
    bool IsMaskMode() const { return m_bMaskMode; }
    // The masks in dialog coordinates (pixels of the target's image).
    const QList<QRect>& Masks() const { return m_masks; }
    bool IsSelectionValid() const { return m_bSelectionValid; }
    const DocRect& Selection() const { return m_rcSelection; }

protected:
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void FillWindowList();
    void RefreshWindowList();
    void UpdatePreview();
    void OnOk();
    void StartSelection(WindowHandle target, const QRect& rect, const QByteArray& image);
    // Runs work with the dialog (and, with mainWindowToo, the main window)
    // off the screen, 300 ms after they left it.
    void WhileOffScreen(bool mainWindowToo, const std::function<void()>& work);
    void ShowChoiceControls(bool shown);
    bool IsListed(WindowHandle window) const;
    void DropSelectedEntry();
    DocRect DragRect(const QPoint& current) const;
    void CreateMaskPanel();
    void PlaceMaskPanel();
    void SetMaskMode(bool masks);
    void ShowMasks();
    void RemoveMaskAt(const QPoint& point);
    void ClearMasks();
    void DetectMasks();
    // The capture area in dialog coordinates, as GetCaptureTarget gives it.
    QRect AreaInDialog() const;

    WindowSystem& m_windows;
    CaptureEx m_thumbnailGrabber;

    QComboBox* m_pWindowList = nullptr;    // 1000
    QLabel* m_pThumbnail = nullptr;        // 1001
    QPushButton* m_pOk = nullptr;          // 1002
    QLabel* m_pChooseText = nullptr;       // 1003
    QLabel* m_pPreviewText = nullptr;      // 1004
    CImageStatic2* m_pSelection = nullptr; // 1005
    QFrame* m_pMaskPanel = nullptr;        // the second phase's prompt and modes
    QLabel* m_pMaskPrompt = nullptr;
    QPushButton* m_pAreaMode = nullptr;
    QPushButton* m_pMaskModeButton = nullptr;
    QPushButton* m_pDetect = nullptr;
    QPushButton* m_pClearMasks = nullptr;
    QPushButton* m_pPanelOk = nullptr;
    QPushButton* m_pMovePanel = nullptr;
    bool m_bPanelAtBottom = false;

    QBasicTimer m_firstPreviewTimer;
    QBasicTimer m_refreshTimer;

    bool m_bSelecting = false;
    bool m_bDragging = false;
    QPoint m_ptAnchor;
    bool m_bSelectionValid = false;
    DocRect m_rcSelection;
    DocRect m_rcTarget;
    WindowHandle m_hTarget = 0;
    QList<WindowStruct> m_windowList;
    bool m_bMaskMode = false;
    QList<QRect> m_masks;
    QRect m_rcPendingMask; // the mask being drawn
};
