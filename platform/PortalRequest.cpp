#include "PortalRequest.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

namespace {

// Receives the Response signal of one request object.
class ResponseReceiver final : public QObject
{
    Q_OBJECT
public:
    portal::Answer answer;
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

const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kResponse = QStringLiteral("Response");

void Listen(QDBusConnection& bus, const QString& path, ResponseReceiver& receiver)
{
    bus.connect(portal::Service(), path, kRequestInterface, kResponse, &receiver,
                SLOT(Received(uint, QVariantMap)));
}

void StopListening(QDBusConnection& bus, const QString& path, ResponseReceiver& receiver)
{
    bus.disconnect(portal::Service(), path, kRequestInterface, kResponse, &receiver,
                   SLOT(Received(uint, QVariantMap)));
}

} // namespace

namespace portal {

QString Service()
{
    return QStringLiteral("org.freedesktop.portal.Desktop");
}

QString Path()
{
    return QStringLiteral("/org/freedesktop/portal/desktop");
}

QVariant Property(const QString& interface, const QString& name)
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        Service(), Path(), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get.setArguments({interface, name});
    const QDBusMessage reply =
        QDBusConnection::sessionBus().call(get, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return QVariant();
    }
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

Answer Request(const QString& interface, const QString& method, QVariantList args,
               QVariantMap options, int timeoutMs)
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
    ResponseReceiver receiver;
    Listen(bus, path, receiver);

    QDBusMessage call = QDBusMessage::createMethodCall(Service(), Path(), interface, method);
    args.append(options);
    call.setArguments(args);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        StopListening(bus, path, receiver);
        Answer failed;
        failed.error = reply.errorMessage();
        return failed;
    }
    // Portals older than the naming rule answer on a path of their own.
    const QString handle = reply.arguments().value(0).value<QDBusObjectPath>().path();
    if (!handle.isEmpty() && handle != path) {
        StopListening(bus, path, receiver);
        path = handle;
        Listen(bus, path, receiver);
    }
    if (!receiver.arrived) {
        QTimer::singleShot(timeoutMs, &receiver.loop, &QEventLoop::quit);
        receiver.loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    StopListening(bus, path, receiver);
    return receiver.answer;
}

QDBusMessage Call(const QString& interface, const QString& method, const QVariantList& args)
{
    QDBusMessage call = QDBusMessage::createMethodCall(Service(), Path(), interface, method);
    call.setArguments(args);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, kCallTimeoutMs);
}

} // namespace portal

#include "PortalRequest.moc"
