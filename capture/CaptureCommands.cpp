#include "capture/CaptureCommands.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include <QCoreApplication>
#include <QTimerEvent>
#include <QWidget>

#include "capture/AutoMoveConfigDlg.h"
#include "capture/CaptureConfigDlg.h"
#include "capture/CaptureEx.h"
#include "capture/WindowFilter.h"
#include "document/CommandIds.h"
#include "document/CommandRouter.h"
#include "document/TessalyDoc.h"
#include "document/UserPrompts.h"
#include "platform/WindowSystem.h"

namespace {

constexpr int kHelpConfigured = 4;
constexpr int kHelpAutoMove = 51;
// The program leaves the screen this long before the screen is read, so the
// windows it uncovers have repainted.
constexpr int kHideBeforeGrabMs = 300;
// A capture area must exceed this in both directions for automatic moving:
// each move keeps 200 pixels of overlap and the drag points lie 100 pixels
// inside the area.
constexpr int kAutoMoveMinAreaPx = 350;

// Under a Wayland session the program runs on XWayland and sees only the
// windows of X programs.
const char* const kOnlyXWindowsText =
    "Tessaly fonctionne ici sous Wayland (par XWayland) : il ne peut lister, capturer et "
    "déplacer que les fenêtres des programmes X, et aucune n'est ouverte.\n\nAffichez la carte "
    "dans un programme X (par exemple un navigateur lancé avec l'option "
    "--ozone-platform=x11, ou avec GDK_BACKEND=x11), puis recommencez la configuration.";

// Where the keyboard hook hears nothing (a native Wayland window has the
// focus), the desktop's own keyboard shortcuts run the program's command line,
// which hands the command to the running copy; %1 is the program.
const char* const kDesktopShortcutsText =
    "Sous Wayland, Tessaly n'entend pas les touches Impr. écran et Échap pressées dans les "
    "fenêtres Wayland (votre navigateur, par exemple).\n\nAssociez-les, dans les raccourcis "
    "clavier de votre bureau, à ces deux commandes :\n"
    "    %1 --capture    (Capturer !, pour Impr. écran)\n"
    "    %1 --stop    (Stop !, pour Échap)\n\n"
    "Sous sway, dans ~/.config/sway/config :\n"
    "    bindsym Print exec %1 --capture\n"
    "    bindsym Escape exec %1 --stop\n"
    "Sous GNOME : Paramètres, Clavier, Raccourcis personnalisés.\n"
    "Sous KDE : Configuration du système, Raccourcis, Ajouter une commande.\n\n"
    "Un raccourci du bureau garde sa touche pour lui : si Échap doit rester aux autres "
    "programmes, donnez à Stop ! une combinaison libre (Maj+Échap par exemple). Dans Tessaly, "
    "F11 capture et F12 arrête, comme toujours.";

const char* const kGrabFailedText =
    "Une erreur est survenue lors de la capture écran... La fenêtre a t elle été fermée ???";

// The view's timer 42005 as a Qt timer.
class QtAutoMoveTimer final : public QObject, public AutoMoveTimer
{
public:
    void Start(int ms) override { m_timer.start(ms, Qt::PreciseTimer, this); }
    void Stop() override { m_timer.stop(); }
    bool IsActive() const override { return m_timer.isActive(); }

protected:
    void timerEvent(QTimerEvent* event) override
    {
        if (event->timerId() == m_timer.timerId()) {
            m_timer.stop();
            Timeout();
        }
    }

private:
    QBasicTimer m_timer;
};

} // namespace

CCaptureCommands::CCaptureCommands(CTessalyDoc& doc, WindowSystem& windows, QWidget* mainWindow,
                                   QObject* parent)
    : CCaptureCommands(doc, windows, mainWindow, std::make_unique<QtAutoMoveTimer>(), parent)
{
}

CCaptureCommands::CCaptureCommands(CTessalyDoc& doc, WindowSystem& windows, QWidget* mainWindow,
                                   std::unique_ptr<AutoMoveTimer> timer, QObject* parent)
    : QObject(parent), m_doc(doc), m_windows(windows), m_pMainWindow(mainWindow),
      m_pTimer(std::move(timer)), m_autoMove(doc, windows, *this)
{
    m_pTimer->SetTimeout([this] { OnStepTimer(); });
}

CCaptureCommands::~CCaptureCommands()
{
    m_pTimer->Stop();
}

void CCaptureCommands::RegisterCommands(CommandRouter& router)
{
    using Target = CommandRouter::Target;
    using State = CommandRouter::CommandState;
    router.SetHandler(Target::Document, ID_CAPTURE_CONFIG, [this] { OnCaptureConfig(); });
    router.SetHandler(Target::Document, ID_CAPTURE, [this] { OnCapture(); });
    router.SetHandler(Target::Document, ID_CAPTURE_STOP, [this] { OnCaptureStop(); });
    router.SetUpdateHandler(Target::Document, ID_CAPTURE_STOP, [this](State& state) {
        state.bEnabled = CanCaptureStop();
        return true;
    });
    router.SetHandler(Target::View, ID_AUTO_MOVE, [this] { OnAutoMove(); });
    router.SetUpdateHandler(Target::View, ID_AUTO_MOVE, [this](State& state) {
        state.bEnabled = CanAutoMove();
        return true;
    });
}

void CCaptureCommands::OnCaptureConfig()
{
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") &&
        EnumerateCaptureWindows(m_windows, 0).isEmpty()) {
        Prompts().Information(QString::fromUtf8(kOnlyXWindowsText));
    }
    CCaptureConfigDlg dlg(m_windows, m_pMainWindow);
    if (dlg.exec() != QDialog::Accepted) {
        return;
    }
    if (m_windows.KeyboardHookInstalled()) {
        m_windows.RemoveKeyboardHook();
    }
    const KeyboardHookStatus hook = m_windows.InstallKeyboardHook(m_pMainWindow);

    WindowHandle target = 0;
    DocRect area;
    dlg.GetCaptureTarget(&target, &area);
    m_doc.SetCaptureTarget(target, area, dlg.GetCaptureMasks());

    if (!hook.problem.isEmpty()) {
        Prompts().Warning(hook.problem);
    }
    if (!m_bToldDesktopShortcuts && !m_windows.HookHearsKeysIn(target)) {
        m_bToldDesktopShortcuts = true;
        Prompts().Information(
            QString::fromUtf8(kDesktopShortcutsText).arg(QCoreApplication::applicationFilePath()));
    }
    Prompts().ShowHelpMessage(kHelpConfigured);
}

void CCaptureCommands::OnCapture()
{
    if (m_doc.IsAutoMove() && !m_doc.IsAutoMoveStep()) {
        m_pTimer->Start(kCaptureShortcutMs);
        return;
    }
    RasterPtr image = Grab();
    if (!image) {
        if (m_doc.IsAutoMove()) {
            // Without the target, the next drags would go to whatever window
            // now lies under the pointer.
            EndRunAndBringBack();
        }
        Prompts().Error(QString::fromUtf8(kGrabFailedText));
        return;
    }
    m_doc.QueueCapture(std::move(image));
}

RasterPtr CCaptureCommands::Grab()
{
    CaptureEx grabber(m_windows);
    unsigned char* image = nullptr;
    const TargetWindow target = m_doc.GetTargetWindow();
    if (target != 0) {
        const int rendered = grabber.CaptureWindow(target, &image, true);
        RasterPtr grab(image);
        if (!rendered) {
            grab.reset();
        }
        return grab;
    }

    // A minimised main window is off the screen already and stays so.
    QWidget* mainWindow = m_pMainWindow;
    const bool hide = mainWindow && mainWindow->isVisible() && !mainWindow->isMinimized();
    if (hide) {
        mainWindow->hide();
    }
    m_windows.WaitForInput(kHideBeforeGrabMs);
    grabber.CaptureScreen(&image, true);
    RasterPtr grab(image);
    if (hide && m_pMainWindow) {
        m_pMainWindow->show();
    }
    return grab;
}

void CCaptureCommands::OnCaptureStop()
{
    m_doc.RequestStop();
    if (m_doc.IsAutoMove()) {
        EndRunAndBringBack();
    }
}

bool CCaptureCommands::CanCaptureStop() const
{
    return m_doc.IsEditBusy() || m_doc.IsAutoMove();
}

void CCaptureCommands::OnAutoMove()
{
    if (const QString problem = m_windows.AutoMoveProblem(m_doc.GetTargetWindow());
        !problem.isEmpty()) {
        Prompts().Warning(problem);
        return;
    }
    Prompts().ShowHelpMessage(kHelpAutoMove);
    if (m_doc.GetCaptureWidth() <= kAutoMoveMinAreaPx ||
        m_doc.GetCaptureHeight() <= kAutoMoveMinAreaPx) {
        Prompts().Error(QStringLiteral("Votre fenêtre de capture est trop petite pour pouvoir "
                                       "envisager un déplacement / assemblage automatique"));
        return;
    }
    CAutoMoveConfigDlg dlg(m_pMainWindow);
    if (dlg.exec() != QDialog::Accepted) {
        return;
    }
    const TargetWindow target = m_doc.GetTargetWindow();
    if (target != 0 && !m_windows.QueryWindow(target)) {
        Prompts().Error(QString::fromUtf8(kGrabFailedText));
        return;
    }
    m_pTimer->Stop();
    m_nSweepCaptures = 0;
    m_nSweepTotal =
        CAutoMove::CaptureCount(dlg.UpCount(), dlg.LeftCount(), dlg.RightCount(), dlg.DownCount());
    const AutoMoveNext next = m_autoMove.StartAutoMove(
        dlg.UpCount(), dlg.LeftCount(), dlg.RightCount(), dlg.DownCount(), dlg.Delay());
    Continue(next, QStringLiteral("Fin du déplacement automatique !"));
}

QRect CCaptureCommands::CaptureAreaOnScreen() const
{
    const DocRect& area = m_doc.GetCaptureRect();
    if (area.Width() <= 0 || area.Height() <= 0) {
        return {};
    }
    QPoint origin = m_windows.ScreenRect().topLeft();
    if (const TargetWindow target = m_doc.GetTargetWindow(); target != 0) {
        const std::optional<WindowInfo> info = m_windows.QueryWindow(target);
        if (!info) {
            return {};
        }
        origin = info->rect.topLeft();
    }
    return QRect(origin + QPoint(area.left, area.top), QSize(area.Width(), area.Height()));
}

bool CCaptureCommands::CanAutoMove() const
{
    return m_windows.KeyboardHookInstalled();
}

void CCaptureCommands::OnAutoMoveStopped()
{
    EndRunAndBringBack();
}

void CCaptureCommands::OnStepTimer()
{
    if (!m_doc.IsAutoMove()) {
        return;
    }
    Continue(m_autoMove.AutoMoveStep(),
             QStringLiteral("Fin du déplacement automatique !\n"
                            "Merci de patienter pendant l'assemblage de la carte"));
}

void CCaptureCommands::Continue(const AutoMoveNext& next, const QString& endText)
{
    switch (next.kind) {
    case AutoMoveNext::Kind::NextStep:
        // Any whole number of seconds may have been typed.
        m_pTimer->Start(int(std::min<std::int64_t>(std::int64_t(next.nDelaySeconds) * 1000,
                                                   std::numeric_limits<int>::max())));
        break;
    case AutoMoveNext::Kind::Finished:
        EndSweep(true);
        BringMainWindowBack();
        Prompts().Information(endText);
        break;
    case AutoMoveNext::Kind::Stopped:
        // Whoever ended the run has said why.
        EndSweep(false);
        break;
    }
}

void CCaptureCommands::EndRunAndBringBack()
{
    m_doc.StopAutoMove();
    m_pTimer->Stop();
    EndSweep(false);
    BringMainWindowBack();
}

void CCaptureCommands::EndSweep(bool complete)
{
    if (m_nSweepTotal == 0) {
        return;
    }
    const int captures = m_nSweepCaptures;
    const int total = m_nSweepTotal;
    m_nSweepCaptures = 0;
    m_nSweepTotal = 0;
    if (complete) {
        emit sweepEnded(
            captures == 1
                ? QStringLiteral("Déplacement automatique terminé : 1 capture")
                : QStringLiteral("Déplacement automatique terminé : %1 captures").arg(captures));
    } else {
        emit sweepEnded(QStringLiteral("Déplacement automatique arrêté à la capture %1 sur %2")
                            .arg(captures)
                            .arg(total));
    }
}

void CCaptureCommands::RunCapture()
{
    // Negative counts, which the dialog lets through, can give the sweep a
    // step more than the plan counts: the total then follows the captures.
    ++m_nSweepCaptures;
    m_nSweepTotal = std::max(m_nSweepTotal, m_nSweepCaptures);
    emit sweepStep(m_nSweepCaptures, m_nSweepTotal);
    OnCapture();
}

void CCaptureCommands::MinimizeMainWindow()
{
    if (m_pMainWindow) {
        m_pMainWindow->showMinimized();
    }
}

void CCaptureCommands::BringMainWindowBack()
{
    QWidget* mainWindow = m_pMainWindow;
    if (!mainWindow) {
        return;
    }
    if (mainWindow->isMinimized()) {
        mainWindow->setWindowState(mainWindow->windowState() & ~Qt::WindowMinimized);
    }
    mainWindow->show();
    mainWindow->raise();
    mainWindow->activateWindow();
    m_windows.SetForegroundWindow(mainWindow->winId());
}
