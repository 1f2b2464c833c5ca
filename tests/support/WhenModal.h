#pragma once

#include <functional>

#include <QApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>
#include <gtest/gtest.h>

#include "Wait.h"

// Runs action on the next modal dialog of type T once it is shown, from the
// event loop that dialog runs (the caller then opens it). Fails the test when
// none comes up in time.
template <typename T> void WhenModal(std::function<void(T*)> action, int timeoutMs = kWaitMs)
{
    constexpr int kLookMs = 5;
    auto* look = new QTimer(qApp);
    const QDeadlineTimer deadline(timeoutMs);
    QObject::connect(look, &QTimer::timeout, [look, deadline, action] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            look->stop();
            look->deleteLater();
            action(dialog);
        } else if (deadline.hasExpired()) {
            look->stop();
            look->deleteLater();
            ADD_FAILURE() << "no modal dialog came up";
        }
    });
    look->start(kLookMs);
}
