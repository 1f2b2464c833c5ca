#pragma once

#include <QBasicTimer>
#include <QDialog>
#include <QList>
#include <QPoint>
#include <QRect>

#include "capture/CaptureEx.h"
#include "capture/WindowFilter.h"
#include "document/TessalyDoc.h"

class CImageStatic2;
class QComboBox;
class QLabel;
class QPushButton;

// The capture configuration dialog (130, "Configuration de la capture :
// Selection de la fenetre"). First phase: the user picks a window, or
// "Ecran visible" for the whole screen, from a list kept up to date every
// 250 ms, with a thumbnail of the choice. "Ok" grabs the target once and
// lays the dialog exactly over it with the frozen image at 1:1. Second phase:
// the user drags the capture area on that image; "Ok" (the default button,
// Enter) closes the dialog. Cancel (Escape, the close box) ends either phase.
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

    bool IsSelecting() const { return m_bSelecting; }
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
    void ShowChoiceControls(bool shown);
    bool IsListed(WindowHandle window) const;
    void DropSelectedEntry();
    DocRect DragRect(const QPoint& current) const;

    WindowSystem& m_windows;
    CaptureEx m_thumbnailGrabber;

    QComboBox* m_pWindowList = nullptr;    // 1000
    QLabel* m_pThumbnail = nullptr;        // 1001
    QPushButton* m_pOk = nullptr;          // 1002
    QLabel* m_pChooseText = nullptr;       // 1003
    QLabel* m_pPreviewText = nullptr;      // 1004
    CImageStatic2* m_pSelection = nullptr; // 1005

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
};
