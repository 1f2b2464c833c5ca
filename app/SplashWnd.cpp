#include "SplashWnd.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>

CSplashWnd::CSplashWnd(const QImage& picture)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_picture(picture)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(m_picture.size());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), m_picture.size());
        frame.moveCenter(screen->geometry().center());
        move(frame.topLeft());
    }
}

void CSplashWnd::ArmCloseTimer(int milliseconds)
{
    m_closeTimer.start(milliseconds, this);
}

void CSplashWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, m_picture);
}

void CSplashWnd::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_closeTimer.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    m_closeTimer.stop();
    close();
}
