#pragma once

#include <array>
#include <cstddef>

#include <QObject>
#include <QPointer>

#include "document/Mutex.h"
#include "raster/EngineSignals.h"

// The windows the document's messages go to (document/DocMessages.h): the
// view, the main frame and its status bar. They may be changed while the
// worker runs; a destroyed receiver is simply skipped. As a ProgressSink it
// posts the engine's and the jobs' progress to the status bar. Any thread
// unless said otherwise; posting never waits.
class DocReceivers final : public ProgressSink
{
public:
    void SetView(QObject* view);
    void SetMainFrame(QObject* mainFrame);
    void SetStatusBar(QObject* statusBar);

    void PostToView(int message, qintptr wParam = 0, qintptr lParam = 0) const;
    // Delivers the message to the view at once; user-interface thread.
    void SendToView(int message, qintptr wParam, qintptr lParam) const;
    // WM_COMMAND_MESSAGE (commandId) to the main frame.
    void PostCommand(int commandId) const;
    // WM_PHASE and WM_PROGRESS to the status bar.
    void PostPhase(int phase) const;
    void PostProgress(int total, int done) override;

private:
    enum Receiver : std::size_t
    {
        kView,
        kMainFrame,
        kStatusBar,
        kReceiverCount
    };
    void Set(Receiver which, QObject* receiver);
    QPointer<QObject> Get(Receiver which) const;

    mutable Mutex m_csReceivers;
    std::array<QPointer<QObject>, kReceiverCount> m_receivers GUARDED_BY(m_csReceivers);
};
