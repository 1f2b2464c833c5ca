#pragma once

// Calls to the desktop portal (org.freedesktop.portal.Desktop on the session
// bus): its properties, and its requests, whose answer comes later as the
// Response signal of a request object. Private to platform/.
//
// Called on the user-interface thread only: a request waits for its answer
// in a local event loop that leaves user input queued.

#include <QDBusMessage>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace portal {

// The portal's bus name and object.
QString Service();
QString Path();

// A method call's own answer comes quickly; the answer of a request that
// shows a dialog waits for the user.
constexpr int kCallTimeoutMs = 30000;
constexpr int kChooserTimeoutMs = 300000;

// The answer of a request: code 0 granted, 1 cancelled by the user, 2 failed
// (also when no answer came; error then says why, when the call itself was
// refused).
struct Answer
{
    uint code = 2;
    QVariantMap results;
    QString error;
};

// The property name of interface; invalid when the portal has no such
// interface or property.
QVariant Property(const QString& interface, const QString& name);

// Calls method of interface with args and options (a handle token added),
// and waits at most timeoutMs for the request's answer.
Answer Request(const QString& interface, const QString& method, QVariantList args,
               QVariantMap options, int timeoutMs);

// Calls method of interface with args and waits for its reply.
QDBusMessage Call(const QString& interface, const QString& method, const QVariantList& args);

} // namespace portal
