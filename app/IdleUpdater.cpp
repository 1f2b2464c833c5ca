#include "IdleUpdater.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEvent>

#include "document/DocMessages.h"

IdleUpdater::IdleUpdater(std::function<void()> pass, QObject* parent)
    : QObject(parent), m_pass(std::move(pass))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &IdleUpdater::RunNow);
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
    }
}

IdleUpdater::~IdleUpdater()
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->removeEventFilter(this);
    }
}

void IdleUpdater::Request()
{
    if (m_timer.isActive()) {
        return;
    }
    int delay = 0;
    if (m_sinceLastPass.isValid()) {
        delay = std::max<qint64>(0, kMinIntervalMs - m_sinceLastPass.elapsed());
    }
    m_timer.start(delay);
}

void IdleUpdater::RunNow()
{
    m_timer.stop();
    m_sinceLastPass.start();
    m_pass();
}

bool IdleUpdater::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::WindowActivate:
    case QEvent::Show:
    case QEvent::Drop:
        Request();
        break;
    default:
        if (event->type() == DocMessageEvent::eventType()) {
            Request();
        }
        break;
    }
    return QObject::eventFilter(watched, event);
}
