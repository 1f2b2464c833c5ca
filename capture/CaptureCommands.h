#pragma once

#include <functional>
#include <memory>

#include <QBasicTimer>
#include <QObject>
#include <QPointer>

#include "capture/AutoMove.h"
#include "raster/MapRaster.h"

class CTessalyDoc;
class CommandRouter;
class QWidget;
class WindowSystem;

// The timer that arms the next step of automatic moving (the view's timer
// 42005): single-shot, restarted with a new period by every Start.
class AutoMoveTimer
{
public:
    virtual ~AutoMoveTimer() = default;
    // Calls onTimeout once, ms milliseconds from now, instead of any earlier
    // request.
    virtual void Start(int ms) = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
    void SetTimeout(std::function<void()> onTimeout) { m_onTimeout = std::move(onTimeout); }

protected:
    void Timeout() const
    {
        if (m_onTimeout) {
            m_onTimeout();
        }
    }

private:
    std::function<void()> m_onTimeout;
};

// The capture side of the program: the commands "Configuration" (32787, F9),
// "Capturer !" (32788, Print Screen, F11, and Print Screen in any application
// through the keyboard hook), "Stop !" (32811, F12, and Escape through the
// hook) and "Déplacement auto" (32822, F10), with the keyboard hook's life and
// the timer of automatic moving.
//
// mainWindow is the program's main window: it parents the dialogs, receives
// the commands the hook posts, leaves the screen while the whole screen is
// grabbed and during a whole-screen automatic run, and comes back to the
// front when a run ends. User-interface thread only.
class CCaptureCommands : public QObject, private AutoMoveHost
{
    Q_OBJECT

public:
    // The timer of automatic moving.
    static constexpr int kAutoMoveTimer = 42005;
    // Period of that timer when Capture is pressed during a run: the next
    // step comes almost at once.
    static constexpr int kCaptureShortcutMs = 350;

    CCaptureCommands(CTessalyDoc& doc, WindowSystem& windows, QWidget* mainWindow,
                     QObject* parent = nullptr);
    // With a timer of the caller's (tests drive the steps themselves).
    CCaptureCommands(CTessalyDoc& doc, WindowSystem& windows, QWidget* mainWindow,
                     std::unique_ptr<AutoMoveTimer> timer, QObject* parent = nullptr);
    ~CCaptureCommands() override;

    // Registers the four commands in router: configuration, capture and
    // Stop in the document target, automatic moving in the view target.
    void RegisterCommands(CommandRouter& router);

    // "Configuration": runs CCaptureConfigDlg; on Ok (re)installs the keyboard
    // hook on the main window, stores the target, the area and its masks in
    // the document and shows help message 4. The first time in a run that the
    // hook cannot hear the target's keys (a Wayland window), it says how to
    // bind them in the desktop's settings to "tessaly --capture" and
    // "tessaly --stop". Cancel changes nothing.
    void OnCaptureConfig();
    // "Capturer !": grabs the target window (or the whole screen, with the
    // main window off the screen for 300 ms) and queues the grab in the
    // document, which cuts the area out of it. During automatic moving,
    // outside a step, it only brings the next step forward (350 ms).
    void OnCapture();
    // "Stop !": stops the running job and ends automatic moving.
    void OnCaptureStop();
    // Enabling of "Stop !": a capture batch or an edit runs, or automatic
    // moving does.
    bool CanCaptureStop() const;

    // "Déplacement auto": refused with the window system's reason where the
    // target cannot be swept; else help message 51, the size check,
    // CAutoMoveConfigDlg, then the first step of the run.
    void OnAutoMove();
    // Enabling of "Déplacement auto": once a configuration installed the hook.
    bool CanAutoMove() const;

    // The worker ended automatic moving after a capture it could not place
    // (WM_AUTOMOVE_STOPPED, forwarded by the view): stops the timer and
    // brings the main window back.
    void OnAutoMoveStopped();

    const AutoMoveTimer& StepTimer() const { return *m_pTimer; }

    // The configured capture area on the screen, in the window system's
    // pixels; empty when no capture is configured or its window has gone.
    QRect CaptureAreaOnScreen() const;

signals:
    // Automatic moving takes capture number `capture` (from 1) of `total`.
    void sweepStep(int capture, int total);
    // The run ended, complete or stopped; message says which.
    void sweepEnded(const QString& message);

private:
    void RunCapture() override;
    void MinimizeMainWindow() override;

    // A grab of the target as a capture image, or null when it failed.
    RasterPtr Grab();
    void OnStepTimer();
    void Continue(const AutoMoveNext& next, const QString& endText);
    void EndRunAndBringBack();
    // Says once how the run ended (sweepEnded).
    void EndSweep(bool complete);
    void BringMainWindowBack();

    CTessalyDoc& m_doc;
    WindowSystem& m_windows;
    QPointer<QWidget> m_pMainWindow;
    std::unique_ptr<AutoMoveTimer> m_pTimer;
    CAutoMove m_autoMove;
    // The captures of the run so far and its planned count; 0 outside a run.
    int m_nSweepCaptures = 0;
    int m_nSweepTotal = 0;
    // The desktop's shortcuts for the keys the hook cannot hear are
    // explained once a run.
    bool m_bToldDesktopShortcuts = false;
};
