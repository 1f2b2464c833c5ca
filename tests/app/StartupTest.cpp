#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include "TestSupport.h"
#include "app/SingleInstance.h"
#include "app/SplashWnd.h"

TEST(SingleInstance, OnlyTheFirstCopyRunsUntilItEnds)
{
    QTemporaryDir dir;
    {
        const SingleInstance first(dir.path());
        EXPECT_TRUE(first.IsFirst());
        const SingleInstance second(dir.path());
        EXPECT_FALSE(second.IsFirst());
    }
    const SingleInstance next(dir.path());
    EXPECT_TRUE(next.IsFirst());
}

TEST(SingleInstance, LockOfACopyThatDiedIsTakenOver)
{
    QTemporaryDir dir;
    // A process that has ended: its id names nobody any more.
    QProcess gone;
    gone.start(QStringLiteral("true"));
    ASSERT_TRUE(gone.waitForFinished());
    const qint64 deadPid = gone.processId() != 0 ? gone.processId() : 2147483600;
    QFile lock(SingleInstance::LockPath(dir.path()));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(
        QStringLiteral("%1\ntessaly\n%2\n").arg(deadPid).arg(QSysInfo::machineHostName()).toUtf8());
    lock.close();

    const SingleInstance instance(dir.path());
    EXPECT_TRUE(instance.IsFirst());
}

TEST(SingleInstance, OldLockOfARunningCopyIsKept)
{
    QTemporaryDir dir;
    QFile lock(SingleInstance::LockPath(dir.path()));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // This very process holds it, and has for an hour.
    lock.write(QStringLiteral("%1\n%2\n%3\n")
                   .arg(QCoreApplication::applicationPid())
                   .arg(QCoreApplication::applicationName())
                   .arg(QSysInfo::machineHostName())
                   .toUtf8());
    ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                 QFileDevice::FileModificationTime));
    lock.close();

    const SingleInstance instance(dir.path());
    EXPECT_FALSE(instance.IsFirst());
}

TEST(Splash, ClosesAndGoesAwayWhenItsTimerFires)
{
    QImage picture(120, 80, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    QPointer<CSplashWnd> splash = new CSplashWnd(picture);
    EXPECT_EQ(splash->size(), picture.size());
    splash->show();
    splash->ArmCloseTimer(25000);
    // Re-armed shorter, as at the end of the start-up.
    splash->ArmCloseTimer(10);
    EXPECT_TRUE(WaitFor([&splash] { return splash.isNull(); }));
}
