#include "document/DocReceivers.h"

#include <QCoreApplication>

#include "document/DocMessages.h"

void DocReceivers::Set(Receiver which, QObject* receiver)
{
    MutexLock lock(m_csReceivers);
    m_receivers[which] = receiver;
}

QPointer<QObject> DocReceivers::Get(Receiver which) const
{
    MutexLock lock(m_csReceivers);
    return m_receivers[which];
}

void DocReceivers::SetView(QObject* view)
{
    Set(kView, view);
}

void DocReceivers::SetMainFrame(QObject* mainFrame)
{
    Set(kMainFrame, mainFrame);
}

void DocReceivers::SetStatusBar(QObject* statusBar)
{
    Set(kStatusBar, statusBar);
}

void DocReceivers::PostToView(int message, qintptr wParam, qintptr lParam) const
{
    PostDocMessage(Get(kView), message, wParam, lParam);
}

void DocReceivers::SendToView(int message, qintptr wParam, qintptr lParam) const
{
    const QPointer<QObject> view = Get(kView);
    if (QObject* target = view.data()) {
        DocMessageEvent event(message, wParam, lParam);
        QCoreApplication::sendEvent(target, &event);
    }
}

void DocReceivers::PostCommand(int commandId) const
{
    PostDocMessage(Get(kMainFrame), WM_COMMAND_MESSAGE, commandId, 0);
}

void DocReceivers::PostPhase(int phase) const
{
    PostDocMessage(Get(kStatusBar), WM_PHASE, phase, 0);
}

void DocReceivers::PostProgress(int total, int done)
{
    PostDocMessage(Get(kStatusBar), WM_PROGRESS, total, done);
}
