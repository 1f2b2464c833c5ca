#include "PortalScreenCast.h"

#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");

// The source and cursor kinds, as the portal numbers them.
constexpr uint kSourceMonitor = 1;
constexpr uint kSourceWindow = 2;
constexpr uint kCursorHidden = 1;
// Grants kept until revoked (restore tokens come with version 4).
constexpr uint kPersistUntilRevoked = 2;
constexpr uint kFirstVersionWithRestore = 4;

// A method call's own answer comes quickly; the answer of a request that
// shows the chooser waits for the user.
constexpr int kCallTimeoutMs = 30000;
constexpr int kChooserTimeoutMs = 300000;

// The answer of a portal request: 0 granted, 1 cancelled by the user, 2
// failed (also when no answer came).
struct Answer
{
    uint code = 2;
    QVariantMap results;
    QString error;
};

// Receives the Response signal of one request object.
class ResponseReceiver final : public QObject
{
    Q_OBJECT
public:
    Answer answer;
    bool arrived = false;
    QEventLoop loop;

public slots:
    void Received(uint response, const QVariantMap& results)
    {
        answer.code = response;
        answer.results = results;
        arrived = true;
        loop.quit();
    }
};

QVariant PortalProperty(const QString& name)
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({kScreenCast, name});
    const QDBusMessage reply =
        QDBusConnection::sessionBus().call(get, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return QVariant();
    }
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

// Calls method of the ScreenCast portal with args and options (a handle
// token added) and waits for the request's answer.
Answer Request(const QString& method, QVariantList args, QVariantMap options, int timeoutMs)
{
    static int counter = 0;
    const QString token = QStringLiteral("tessaly%1_%2").arg(getpid()).arg(++counter);
    options.insert(QStringLiteral("handle_token"), token);
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The portal names the request object after the caller and the token;
    // listening before the call catches an answer that comes at once.
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    QString path =
        QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
    const QString response = QStringLiteral("Response");
    ResponseReceiver receiver;
    bus.connect(kService, path, requestInterface, response, &receiver,
                SLOT(Received(uint, QVariantMap)));

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kScreenCast, method);
    args.append(options);
    call.setArguments(args);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        bus.disconnect(kService, path, requestInterface, response, &receiver,
                       SLOT(Received(uint, QVariantMap)));
        Answer failed;
        failed.error = reply.errorMessage();
        return failed;
    }
    // Portals older than the naming rule answer on a path of their own.
    const QString handle = reply.arguments().value(0).value<QDBusObjectPath>().path();
    if (!handle.isEmpty() && handle != path) {
        bus.disconnect(kService, path, requestInterface, response, &receiver,
                       SLOT(Received(uint, QVariantMap)));
        path = handle;
        bus.connect(kService, path, requestInterface, response, &receiver,
                    SLOT(Received(uint, QVariantMap)));
    }
    if (!receiver.arrived) {
        QTimer::singleShot(timeoutMs, &receiver.loop, &QEventLoop::quit);
        receiver.loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    bus.disconnect(kService, path, requestInterface, response, &receiver,
                   SLOT(Received(uint, QVariantMap)));
    return receiver.answer;
}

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

} // namespace

bool PortalScreenCast::Offered()
{
    return PortalProperty(QStringLiteral("AvailableSourceTypes")).toUInt() != 0;
}

PortalStartResult PortalScreenCast::Start(const QString& restoreToken)
{
    PortalStartResult result;
    const uint sources = PortalProperty(QStringLiteral("AvailableSourceTypes")).toUInt();
    if ((sources & (kSourceMonitor | kSourceWindow)) == 0) {
        result.problem = QStringLiteral(
            "Le bureau n'offre pas le portail de capture d'écran (xdg-desktop-portal et le "
            "portail de votre bureau) : Tessaly ne peut pas capturer les fenêtres Wayland.\n"
            "Installez le portail de votre bureau (xdg-desktop-portal-wlr, -gnome ou -kde), ou "
            "lancez le navigateur sous XWayland, où Tessaly le capture directement.");
        return result;
    }
    const uint cursorModes = PortalProperty(QStringLiteral("AvailableCursorModes")).toUInt();
    const uint version = PortalProperty(QStringLiteral("version")).toUInt();

    static int sessions = 0;
    const QString sessionToken =
        QStringLiteral("tessaly_session%1_%2").arg(getpid()).arg(++sessions);
    const Answer created =
        Request(QStringLiteral("CreateSession"), {},
                {{QStringLiteral("session_handle_token"), sessionToken}}, kCallTimeoutMs);
    const QString session = created.results.value(QStringLiteral("session_handle")).toString();
    if (created.code != 0 || session.isEmpty()) {
        result.problem = Refused(created.error);
        return result;
    }
    // From here on the session exists: a failure closes it.
    std::unique_ptr<PortalScreenCast> opened(new PortalScreenCast(session, PortalStream{}));

    QVariantMap selection{{QStringLiteral("types"), sources & (kSourceMonitor | kSourceWindow)},
                          {QStringLiteral("multiple"), false}};
    if (cursorModes & kCursorHidden) {
        selection.insert(QStringLiteral("cursor_mode"), kCursorHidden);
    }
    if (version >= kFirstVersionWithRestore) {
        selection.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
        if (!restoreToken.isEmpty()) {
            selection.insert(QStringLiteral("restore_token"), restoreToken);
        }
    }
    const QVariant sessionPath = QVariant::fromValue(QDBusObjectPath(session));
    const Answer selected =
        Request(QStringLiteral("SelectSources"), {sessionPath}, selection, kChooserTimeoutMs);
    if (selected.code != 0) {
        result.problem = selected.code == 1 ? Cancelled() : Refused(selected.error);
        return result;
    }
    const Answer started =
        Request(QStringLiteral("Start"), {sessionPath, QString()}, {}, kChooserTimeoutMs);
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
        kService, m_sessionHandle, QStringLiteral("org.freedesktop.portal.Session"),
        QStringLiteral("Close"));
    QDBusConnection::sessionBus().call(close, QDBus::Block, kCallTimeoutMs);
}

const PortalStream& PortalScreenCast::Stream() const
{
    return m_stream;
}

int PortalScreenCast::OpenPipeWireRemote()
{
    QDBusMessage open = QDBusMessage::createMethodCall(kService, kPath, kScreenCast,
                                                       QStringLiteral("OpenPipeWireRemote"));
    open.setArguments({QVariant::fromValue(QDBusObjectPath(m_sessionHandle)), QVariantMap()});
    const QDBusMessage reply =
        QDBusConnection::sessionBus().call(open, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return -1;
    }
    const QDBusUnixFileDescriptor remote =
        reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
    // The message's descriptor closes with it: keep a copy of our own.
    return remote.isValid() ? fcntl(remote.fileDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
}

#include "PortalScreenCast.moc"
