#pragma once

#include <QBasicTimer>
#include <QImage>
#include <QWidget>

// The start-up picture: a top-most borderless window the size of the
// picture, centred on the screen. It closes itself (and is deleted) when its
// close timer fires. User-interface thread only.
class CSplashWnd : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCloseTimerId = 6542;

    explicit CSplashWnd(const QImage& picture);

    // (Re)starts the close timer with the given period.
    void ArmCloseTimer(int milliseconds);

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QImage m_picture;
    QBasicTimer m_closeTimer;
};
