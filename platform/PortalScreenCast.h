#pragma once

// A screen-cast session of the desktop portal (org.freedesktop.portal.
// ScreenCast over the session bus): the user picks one screen or window in
// the portal's own chooser, or a restore token from an earlier grant picks
// it again without asking, and the portal hands out a PipeWire stream of it.
// Where the desktop offers it (GNOME, KDE), the session is a remote desktop
// (org.freedesktop.portal.RemoteDesktop) as well, which moves the pointer in
// the stream's own coordinates and presses its left button: drags then land
// in the shared screen or window exactly, without knowing where it lies.
// Private to platform/.
//
// Called on the user-interface thread only: each portal request waits for
// its answer in a local event loop that leaves user input queued.

#include <cstdint>
#include <memory>

#include <QRect>
#include <QString>

struct PortalStream
{
    // The PipeWire node of the stream.
    std::uint32_t node = 0;
    // Where the screen lies in the desktop's layout and its size, when the
    // portal says (position and size are optional in its answer).
    QRect rect;
    // A window (and not a screen).
    bool window = false;
};

struct PortalStartResult
{
    // Set when the session runs.
    std::unique_ptr<class PortalScreenCast> session;
    // The token that restores this grant next time (empty when the portal
    // gave none).
    QString restoreToken;
    // Why there is no session, in French for the user (also when the chooser
    // was cancelled).
    QString problem;
};

class PortalScreenCast
{
public:
    // Whether the session bus has a portal that offers screen casts.
    static bool Offered();
    // Whether it offers remote desktops that drive the pointer.
    static bool PointerOffered();
    // Whether a remote desktop's grant can be kept (version 1 of its portal
    // asks the user at every start).
    static bool PointerGrantKept();
    // Opens a session on one screen or window (windows only where the
    // portal offers them), the pointer left out of the pictures, restoring
    // the grant of restoreToken when it is not empty; withPointer makes it a
    // remote desktop that drives the pointer as well (a grant of its own:
    // the restore tokens of the two kinds do not stand for each other).
    static PortalStartResult Start(const QString& restoreToken, bool withPointer);
    // Closes the session: the portal stops the stream.
    ~PortalScreenCast();

    const PortalStream& Stream() const;
    // Whether the user let the session drive the pointer (the desktop's
    // dialog may grant the screen and not the pointer).
    bool DrivesPointer() const;
    // Moves the pointer to (x, y) of the stream's pictures, and presses or
    // releases the left button where it is; nothing when the session does not
    // drive the pointer. Each returns once the portal has taken the event.
    void MovePointer(double x, double y);
    void SetLeftButton(bool pressed);
    // A new descriptor of the PipeWire remote that carries the stream
    // (the caller owns it); -1 when the portal refused.
    int OpenPipeWireRemote();

private:
    PortalScreenCast(QString sessionHandle, PortalStream stream);
    QString m_sessionHandle;
    PortalStream m_stream;
    bool m_drivesPointer = false;
};
