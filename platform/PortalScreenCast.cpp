#include "PortalScreenCast.h"

#include <optional>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QVariantMap>

#include "PortalRequest.h"

namespace {

const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString kRemoteDesktop = QStringLiteral("org.freedesktop.portal.RemoteDesktop");

// The source, cursor and device kinds, as the portal numbers them.
constexpr uint kSourceMonitor = 1;
constexpr uint kSourceWindow = 2;
constexpr uint kCursorHidden = 1;
constexpr uint kDevicePointer = 2;
// Grants kept until revoked: screen casts' restore tokens come with version
// 4 of their portal, remote desktops' with version 2 of theirs.
constexpr uint kPersistUntilRevoked = 2;
constexpr uint kFirstScreenCastVersionWithRestore = 4;
constexpr uint kFirstRemoteDesktopVersionWithRestore = 2;
// The left button, as Linux input numbers it.
constexpr int kButtonLeft = 0x110;

// The first stream of a Start answer: a(ua{sv}).
std::optional<PortalStream> FirstStream(const QVariant& streams, bool windowsOffered)
{
    if (!streams.canConvert<QDBusArgument>()) {
        return std::nullopt;
    }
    const QDBusArgument argument = streams.value<QDBusArgument>();
    std::optional<PortalStream> first;
    argument.beginArray();
    while (!argument.atEnd()) {
        uint node = 0;
        QVariantMap properties;
        argument.beginStructure();
        argument >> node >> properties;
        argument.endStructure();
        if (first) {
            continue;
        }
        PortalStream stream;
        stream.node = node;
        const auto pair = [&](const QString& key) -> std::optional<QPoint> {
            const QVariant value = properties.value(key);
            if (!value.canConvert<QDBusArgument>()) {
                return std::nullopt;
            }
            const QDBusArgument inner = value.value<QDBusArgument>();
            int a = 0;
            int b = 0;
            inner.beginStructure();
            inner >> a >> b;
            inner.endStructure();
            return QPoint(a, b);
        };
        const std::optional<QPoint> position = pair(QStringLiteral("position"));
        const std::optional<QPoint> size = pair(QStringLiteral("size"));
        if (size && size->x() > 0 && size->y() > 0) {
            stream.rect = QRect(position.value_or(QPoint()), QSize(size->x(), size->y()));
        }
        // A portal that offers no windows has shared a screen, whatever it
        // says (the wlroots portal 0.7 calls its screens windows).
        stream.window = windowsOffered &&
                        properties.value(QStringLiteral("source_type")).toUInt() == kSourceWindow;
        first = stream;
    }
    argument.endArray();
    return first;
}

// Also when the portal found nothing to offer: it answers as if its chooser
// had been cancelled.
QString Cancelled()
{
    return QStringLiteral(
        "Le portail du bureau n'a partagé aucun écran ni aucune fenêtre : le choix a été annulé, "
        "ou il n'avait rien à proposer.\nChoisissez de nouveau « Écran ou fenêtre à partager par "
        "le portail du bureau » pour recommencer, ou lancez le navigateur sous XWayland, où "
        "Tessaly le capture directement.");
}

QString Refused(const QString& detail)
{
    QString text = QStringLiteral("Le portail de capture d'écran du bureau a refusé la capture.");
    if (!detail.isEmpty()) {
        text += QStringLiteral("\n(%1)").arg(detail);
    }
    return text + QStringLiteral("\nRéessayez, ou lancez le navigateur sous XWayland, où Tessaly "
                                 "le capture directement.");
}

QVariant ScreenCastProperty(const QString& name)
{
    return portal::Property(kScreenCast, name);
}

QVariant RemoteDesktopProperty(const QString& name)
{
    return portal::Property(kRemoteDesktop, name);
}

} // namespace

bool PortalScreenCast::Offered()
{
    return ScreenCastProperty(QStringLiteral("AvailableSourceTypes")).toUInt() != 0;
}

bool PortalScreenCast::PointerOffered()
{
    return (RemoteDesktopProperty(QStringLiteral("AvailableDeviceTypes")).toUInt() &
            kDevicePointer) != 0;
}

bool PortalScreenCast::PointerGrantKept()
{
    return RemoteDesktopProperty(QStringLiteral("version")).toUInt() >=
           kFirstRemoteDesktopVersionWithRestore;
}

PortalStartResult PortalScreenCast::Start(const QString& restoreToken, bool withPointer)
{
    PortalStartResult result;
    const uint sources = ScreenCastProperty(QStringLiteral("AvailableSourceTypes")).toUInt();
    if ((sources & (kSourceMonitor | kSourceWindow)) == 0) {
        result.problem = QStringLiteral(
            "Le bureau n'offre pas le portail de capture d'écran (xdg-desktop-portal et le "
            "portail de votre bureau) : Tessaly ne peut pas capturer les fenêtres Wayland.\n"
            "Installez le portail de votre bureau (xdg-desktop-portal-wlr, -gnome ou -kde), ou "
            "lancez le navigateur sous XWayland, où Tessaly le capture directement.");
        return result;
    }
    const uint cursorModes = ScreenCastProperty(QStringLiteral("AvailableCursorModes")).toUInt();
    // A remote desktop session carries the screen cast: the grant, and its
    // restore token, are then the remote desktop's.
    const bool restoresScreenCast =
        !withPointer && ScreenCastProperty(QStringLiteral("version")).toUInt() >=
                            kFirstScreenCastVersionWithRestore;
    const bool restoresRemoteDesktop = withPointer && PointerGrantKept();

    static int sessions = 0;
    const QString sessionToken =
        QStringLiteral("tessaly_session%1_%2").arg(getpid()).arg(++sessions);
    const QString& creator = withPointer ? kRemoteDesktop : kScreenCast;
    const portal::Answer created = portal::Request(
        creator, QStringLiteral("CreateSession"), {},
        {{QStringLiteral("session_handle_token"), sessionToken}}, portal::kCallTimeoutMs);
    const QString session = created.results.value(QStringLiteral("session_handle")).toString();
    if (created.code != 0 || session.isEmpty()) {
        result.problem = Refused(created.error);
        return result;
    }
    // From here on the session exists: a failure closes it.
    std::unique_ptr<PortalScreenCast> opened(new PortalScreenCast(session, PortalStream{}));
    const QVariant sessionPath = QVariant::fromValue(QDBusObjectPath(session));

    QVariantMap persistence;
    if (restoresScreenCast || restoresRemoteDesktop) {
        persistence.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
        if (!restoreToken.isEmpty()) {
            persistence.insert(QStringLiteral("restore_token"), restoreToken);
        }
    }
    if (withPointer) {
        QVariantMap devices{{QStringLiteral("types"), kDevicePointer}};
        devices.insert(persistence);
        const portal::Answer selected =
            portal::Request(kRemoteDesktop, QStringLiteral("SelectDevices"), {sessionPath}, devices,
                            portal::kCallTimeoutMs);
        if (selected.code != 0) {
            result.problem = Refused(selected.error);
            return result;
        }
    }
    QVariantMap selection{{QStringLiteral("types"), sources & (kSourceMonitor | kSourceWindow)},
                          {QStringLiteral("multiple"), false}};
    if (cursorModes & kCursorHidden) {
        selection.insert(QStringLiteral("cursor_mode"), kCursorHidden);
    }
    if (restoresScreenCast) {
        selection.insert(persistence);
    }
    const portal::Answer selected =
        portal::Request(kScreenCast, QStringLiteral("SelectSources"), {sessionPath}, selection,
                        portal::kChooserTimeoutMs);
    if (selected.code != 0) {
        result.problem = selected.code == 1 ? Cancelled() : Refused(selected.error);
        return result;
    }
    const portal::Answer started = portal::Request(
        creator, QStringLiteral("Start"), {sessionPath, QString()}, {}, portal::kChooserTimeoutMs);
    if (started.code != 0) {
        result.problem = started.code == 1 ? Cancelled() : Refused(started.error);
        return result;
    }
    const std::optional<PortalStream> stream = FirstStream(
        started.results.value(QStringLiteral("streams")), (sources & kSourceWindow) != 0);
    if (!stream) {
        result.problem = Refused(QString());
        return result;
    }
    opened->m_stream = *stream;
    opened->m_drivesPointer =
        withPointer &&
        (started.results.value(QStringLiteral("devices")).toUInt() & kDevicePointer) != 0;
    result.restoreToken = started.results.value(QStringLiteral("restore_token")).toString();
    result.session = std::move(opened);
    return result;
}

PortalScreenCast::PortalScreenCast(QString sessionHandle, PortalStream stream)
    : m_sessionHandle(std::move(sessionHandle)), m_stream(stream)
{
}

PortalScreenCast::~PortalScreenCast()
{
    const QDBusMessage close = QDBusMessage::createMethodCall(
        portal::Service(), m_sessionHandle, QStringLiteral("org.freedesktop.portal.Session"),
        QStringLiteral("Close"));
    QDBusConnection::sessionBus().call(close, QDBus::Block, portal::kCallTimeoutMs);
}

const PortalStream& PortalScreenCast::Stream() const
{
    return m_stream;
}

bool PortalScreenCast::DrivesPointer() const
{
    return m_drivesPointer;
}

void PortalScreenCast::MovePointer(double x, double y)
{
    if (m_drivesPointer) {
        portal::Call(kRemoteDesktop, QStringLiteral("NotifyPointerMotionAbsolute"),
                     {QVariant::fromValue(QDBusObjectPath(m_sessionHandle)), QVariantMap(),
                      m_stream.node, x, y});
    }
}

void PortalScreenCast::SetLeftButton(bool pressed)
{
    if (m_drivesPointer) {
        portal::Call(kRemoteDesktop, QStringLiteral("NotifyPointerButton"),
                     {QVariant::fromValue(QDBusObjectPath(m_sessionHandle)), QVariantMap(),
                      kButtonLeft, uint(pressed ? 1 : 0)});
    }
}

int PortalScreenCast::OpenPipeWireRemote()
{
    const QDBusMessage reply =
        portal::Call(kScreenCast, QStringLiteral("OpenPipeWireRemote"),
                     {QVariant::fromValue(QDBusObjectPath(m_sessionHandle)), QVariantMap()});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return -1;
    }
    const QDBusUnixFileDescriptor remote =
        reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
    // The message's descriptor closes with it: keep a copy of our own.
    return remote.isValid() ? fcntl(remote.fileDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
}
