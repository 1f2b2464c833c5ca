#include "WaylandWindowSystem.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include <QElapsedTimer>

#include "PipeWireStream.h"
#include "PortalScreenCast.h"
#include "PortalScreenshot.h"
#include "WaylandPointer.h"
#include "document/ProgramSettings.h"

namespace {

const QString kRestoreTokenKey = QStringLiteral("Portal/ScreenCastRestoreToken");
const QString kRemoteDesktopRestoreTokenKey = QStringLiteral("Portal/RemoteDesktopRestoreToken");
// The first frame of a fresh stream; later ones are there at once.
constexpr int kFirstFrameTimeoutMs = 5000;
constexpr int kFrameTimeoutMs = 1000;
// After input, the picture counts as settled once neither input nor frame
// has come for kSettledMs (frames only come when it changes); one that keeps
// changing (an animation that never ends) is taken after kSettleLimitMs.
constexpr int kSettledMs = 200;
constexpr int kSettleLimitMs = 1000;
// How long the frame that shows the pointer moved away may take; when none
// comes, the pointer was already out of the picture.
constexpr int kParkedFrameTimeoutMs = 500;

const char* const kNoPointerText =
    "Ce bureau Wayland n'offre ni le portail de bureau à distance ni de pointeur virtuel : "
    "Tessaly capture les fenêtres Wayland, mais ne peut pas y faire glisser la carte lors du "
    "déplacement automatique.\nDéplacez la "
    "carte à la main entre deux captures, ou lancez le navigateur sous XWayland (par exemple "
    "avec l'option --ozone-platform=x11, ou avec GDK_BACKEND=x11), où Tessaly le déplace "
    "lui-même.";

const char* const kPointerRefusedText =
    "Le bureau partage l'écran ou la fenêtre, mais n'a pas autorisé Tessaly à commander le "
    "pointeur : le déplacement automatique ne peut pas faire glisser la carte.\nQuittez puis "
    "relancez Tessaly, et acceptez cette fois l'interaction à distance dans la demande du "
    "bureau, ou déplacez la carte à la main entre deux captures.";

const char* const kAskedAtEachStartText =
    "Ce bureau ne garde pas l'autorisation de commander le pointeur : à chaque lancement de "
    "Tessaly, il demandera de nouveau quel écran ou quelle fenêtre partager et s'il peut "
    "laisser Tessaly faire glisser la carte.\nAcceptez cette demande (interaction à distance "
    "comprise) pour que le déplacement automatique fonctionne.";

const char* const kNoFrameText =
    "Le portail du bureau a accepté le partage, mais aucune image n'est arrivée par PipeWire.\n"
    "Vérifiez que PipeWire fonctionne dans votre session, ou lancez le navigateur sous "
    "XWayland, où Tessaly le capture directement.";

const char* const kStillsOnlyText =
    "Ce bureau Wayland n'offre que des photos de l'écran (son portail de capture d'écran), pas "
    "de flux vidéo : Tessaly y fait les captures une à une, à votre demande, mais pas de "
    "déplacement automatique.\nDéplacez la carte à la main entre deux captures, ou lancez le "
    "navigateur sous XWayland (par exemple avec l'option --ozone-platform=x11, ou avec "
    "GDK_BACKEND=x11), où Tessaly le déplace lui-même.";

} // namespace

struct WaylandWindowSystem::Impl
{
    std::unique_ptr<WaylandPointer> pointer;
    // The desktop's remote-desktop portal drives the pointer (preferred to
    // the compositor's virtual pointer: it needs no window position).
    bool remoteDesktop = false;
    std::unique_ptr<PortalScreenCast> cast;
    std::unique_ptr<PipeWireStream> stream;
    // The portal offers no screen cast, only the Screenshot portal's stills
    // of the whole desktop.
    bool stillsOnly = false;
    // The last still, when it was taken and how long that took.
    ScreenPixels still;
    QElapsedTimer stillAge;
    qint64 stillCostMs = 0;
    // Why the last start gave no stream, or the last still failed.
    QString problem;
    bool starting = false;
    // Input has been sent since the last frame was taken; the time since the
    // last input.
    bool inputSent = false;
    QElapsedTimer sinceInput;

    void NoteInput()
    {
        inputSent = true;
        sinceInput.start();
    }

    void MovePointer(int x, int y)
    {
        if (remoteDesktop) {
            // In the stream's coordinates: the portal places them in the
            // shared screen or window itself.
            const QPoint origin = TargetRect().topLeft();
            cast->MovePointer(x - origin.x(), y - origin.y());
        } else {
            pointer->MoveTo(x, y);
        }
        NoteInput();
    }

    void SetLeftButton(bool pressed)
    {
        if (remoteDesktop) {
            cast->SetLeftButton(pressed);
        } else {
            pointer->SetLeftButton(pressed);
        }
        NoteInput();
    }

    // The newest frame. After input, the frames that show its effect are
    // awaited until the picture settles: the compositor and the program that
    // was dragged may draw it late on a busy machine, and a frame from
    // before would place the capture where the last one was. The virtual
    // pointer is drawn into the shared screen (the portal's "hidden" cursor
    // mode notwithstanding), so it is first moved to the layout's
    // bottom-right corner, where it covers no more than its hotspot's few
    // pixels.
    bool Frame(int width, int height, ScreenPixels& out)
    {
        if (stillsOnly) {
            return Still(width, height, out);
        }
        if (inputSent) {
            if (!remoteDesktop) {
                const std::uint64_t before = stream->FrameCount();
                const QRect layout = pointer->LayoutRect();
                pointer->MoveTo(layout.right(), layout.bottom());
                pointer->Flush();
                sinceInput.start();
                stream->AwaitFrame(before, kParkedFrameTimeoutMs);
            }
            inputSent = false;
            AwaitSettledPicture();
        }
        return stream->Frame(width, height, out, kFrameTimeoutMs);
    }

    void AwaitSettledPicture() const
    {
        QElapsedTimer settling;
        settling.start();
        while (settling.elapsed() < kSettleLimitMs) {
            const std::uint64_t seen = stream->FrameCount();
            const qint64 quiet = std::min(sinceInput.elapsed(), stream->MsSinceNewestFrame());
            if (quiet >= kSettledMs) {
                return;
            }
            stream->AwaitFrame(seen, int(kSettledMs - quiet));
        }
    }

    // The top-left width x height pixels of a still of the desktop, black
    // beyond it. A grab renders the target several times in a row and keeps
    // the rendering with the fewest black pixels, which a still never lacks:
    // the renderings that come while a still is younger than the time it took
    // to take are that still again.
    bool Still(int width, int height, ScreenPixels& out)
    {
        if (!stillAge.isValid() || stillAge.elapsed() > stillCostMs) {
            QElapsedTimer taking;
            taking.start();
            stillAge.invalidate();
            if (!TakePortalScreenshot(still, problem)) {
                return false;
            }
            stillCostMs = taking.elapsed();
            stillAge.start();
        }
        out.width = width;
        out.height = height;
        out.pixels.assign(std::size_t(width) * std::size_t(height), 0);
        const int columns = std::min(width, still.width);
        for (int y = 0; y < std::min(height, still.height); ++y) {
            std::copy_n(still.pixels.data() + std::size_t(y) * std::size_t(still.width), columns,
                        out.pixels.data() + std::size_t(y) * std::size_t(width));
        }
        return true;
    }

    // The screen cast runs, or stills are all there is.
    bool EnsureCast()
    {
        if (stillsOnly) {
            return true;
        }
        // A cast the desktop ended is started again (a kept grant restores it
        // without asking).
        if (stream && stream->Ended()) {
            stream.reset();
            cast.reset();
        }
        if (stream) {
            return true;
        }
        // The portal's answers are awaited in a local event loop: a timer of
        // the dialog that asked may query the target meanwhile.
        if (starting) {
            return false;
        }
        starting = true;
        const bool started = StartCast();
        starting = false;
        return started;
    }

    bool StartCast()
    {
        QSettings settings = ProgramSettings();
        const QString& tokenKey = remoteDesktop ? kRemoteDesktopRestoreTokenKey : kRestoreTokenKey;
        PortalStartResult started =
            PortalScreenCast::Start(settings.value(tokenKey).toString(), remoteDesktop);
        problem = started.problem;
        if (!started.session) {
            return false;
        }
        // A token restores one grant once; the next one comes with each start.
        if (!started.restoreToken.isEmpty()) {
            settings.setValue(tokenKey, started.restoreToken);
        }
        const int remote = started.session->OpenPipeWireRemote();
        std::unique_ptr<PipeWireStream> opened =
            remote >= 0 ? PipeWireStream::Open(remote, started.session->Stream().node) : nullptr;
        ScreenPixels first;
        if (!opened || !opened->Frame(1, 1, first, kFirstFrameTimeoutMs)) {
            problem = QString::fromUtf8(kNoFrameText);
            return false;
        }
        cast = std::move(started.session);
        stream = std::move(opened);
        return true;
    }

    // Where the shared screen or window lies, in layout coordinates: as the
    // portal says, else the whole layout for a screen of a one-screen layout,
    // else the frame at the layout's origin.
    QRect TargetRect() const
    {
        const QRect layout = pointer->LayoutRect();
        if (stillsOnly || !cast) {
            return layout;
        }
        const QSize frame = stream->FrameSize();
        const PortalStream& shared = cast->Stream();
        if (!shared.rect.isEmpty()) {
            return QRect(shared.rect.topLeft(), frame.isEmpty() ? shared.rect.size() : frame);
        }
        if (!shared.window && layout.size() == frame) {
            return layout;
        }
        return QRect(layout.topLeft(), frame);
    }

    QString TargetTitle() const
    {
        if (stillsOnly) {
            return QStringLiteral("Écran photographié par le portail du bureau");
        }
        if (!cast) {
            return QStringLiteral("Écran ou fenêtre à partager par le portail du bureau");
        }
        return cast->Stream().window ? QStringLiteral("Fenêtre partagée par le portail du bureau")
                                     : QStringLiteral("Écran partagé par le portail du bureau");
    }
};

WaylandWindowSystem::WaylandWindowSystem(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}

WaylandWindowSystem::~WaylandWindowSystem() = default;

std::unique_ptr<WaylandWindowSystem> WaylandWindowSystem::Open()
{
    auto impl = std::make_unique<Impl>();
    impl->pointer = WaylandPointer::Open();
    if (!impl->pointer) {
        return nullptr;
    }
    if (!PortalScreenCast::Offered()) {
        if (!ScreenshotPortalOffered()) {
            return nullptr;
        }
        impl->stillsOnly = true;
    }
    impl->remoteDesktop = !impl->stillsOnly && PortalScreenCast::PointerOffered();
    return std::unique_ptr<WaylandWindowSystem>(new WaylandWindowSystem(std::move(impl)));
}

QString WaylandWindowSystem::Limits() const
{
    if (!d->remoteDesktop) {
        return CanDrive() ? QString() : QString::fromUtf8(kNoPointerText);
    }
    if (!CanDrive()) {
        return QString::fromUtf8(kPointerRefusedText);
    }
    return PortalScreenCast::PointerGrantKept() ? QString()
                                                : QString::fromUtf8(kAskedAtEachStartText);
}

bool WaylandWindowSystem::CanDrive() const
{
    // Until the session starts, the user may still grant the pointer.
    if (d->remoteDesktop) {
        return !d->cast || d->cast->DrivesPointer();
    }
    return d->pointer->CanDrive();
}

std::vector<WindowInfo> WaylandWindowSystem::ListWindows()
{
    return {WindowInfo{kSharedTarget, d->TargetTitle(), true, d->TargetRect(), false}};
}

std::optional<WindowInfo> WaylandWindowSystem::QueryWindow(WindowHandle window)
{
    if (window != kSharedTarget || !d->EnsureCast()) {
        return std::nullopt;
    }
    return WindowInfo{kSharedTarget, d->TargetTitle(), true, d->TargetRect(), false};
}

QString WaylandWindowSystem::WindowProblem(WindowHandle window)
{
    return window == kSharedTarget ? d->problem : QString();
}

QRect WaylandWindowSystem::ScreenRect()
{
    return d->pointer->LayoutRect();
}

bool WaylandWindowSystem::RenderWindow(WindowHandle window, int width, int height,
                                       ScreenPixels& out)
{
    if (window != kSharedTarget || !d->EnsureCast()) {
        return false;
    }
    return d->Frame(width, height, out);
}

bool WaylandWindowSystem::GrabScreen(const QRect& area, ScreenPixels& out)
{
    if (area.isEmpty() || !d->EnsureCast() || (d->cast && d->cast->Stream().window)) {
        return false;
    }
    const QRect shared = d->TargetRect();
    if (!shared.contains(area)) {
        return false;
    }
    ScreenPixels frame;
    if (!d->Frame(shared.width(), shared.height(), frame)) {
        return false;
    }
    const QPoint offset = area.topLeft() - shared.topLeft();
    out.width = area.width();
    out.height = area.height();
    out.pixels.resize(std::size_t(area.width()) * std::size_t(area.height()));
    for (int y = 0; y < area.height(); ++y) {
        const std::uint32_t* from = frame.pixels.data() +
                                    std::size_t(offset.y() + y) * std::size_t(frame.width) +
                                    std::size_t(offset.x());
        std::copy_n(from, area.width(),
                    out.pixels.data() + std::size_t(y) * std::size_t(out.width));
    }
    return true;
}

void WaylandWindowSystem::SendMouseInput(const MouseInput& input)
{
    if (d->remoteDesktop && !d->EnsureCast()) {
        return;
    }
    switch (input.action) {
    case MouseAction::MoveAbsolute:
        d->MovePointer(input.x, input.y);
        break;
    case MouseAction::LeftDown:
        d->SetLeftButton(true);
        break;
    case MouseAction::LeftUp:
        d->SetLeftButton(false);
        break;
    }
}

void WaylandWindowSystem::WaitForInput(int milliseconds)
{
    d->pointer->Flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, milliseconds)));
}

KeyboardHookStatus WaylandWindowSystem::InstallKeyboardHook(QObject*)
{
    // No hook hears the keys pressed in Wayland windows: HookHearsKeysIn says
    // so for every target, and the capture layer tells the user what to do.
    // What else this desktop does not allow is said here.
    return KeyboardHookStatus{false, false, Limits()};
}

void WaylandWindowSystem::RemoveKeyboardHook() {}

bool WaylandWindowSystem::KeyboardHookInstalled() const
{
    return false;
}

bool WaylandWindowSystem::HookHearsKeysIn(WindowHandle)
{
    return false;
}

QString WaylandWindowSystem::AutoMoveProblem(WindowHandle)
{
    return d->stillsOnly ? QString::fromUtf8(kStillsOnlyText) : QString();
}

bool WaylandWindowSystem::SetForegroundWindow(WindowHandle window)
{
    return window == kSharedTarget && (d->stream || d->stillsOnly);
}

void WaylandWindowSystem::MinimizeWindow(WindowHandle) {}

void WaylandWindowSystem::RestoreWindow(WindowHandle) {}
