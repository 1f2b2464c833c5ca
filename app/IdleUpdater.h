#pragma once

#include <functional>

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Runs the idle update pass (command enabling, check marks, status-bar panes,
// caption) once the event loop has gone idle after something that may have
// changed them: user input, a message from the document, a window activation.
// The pass runs from a zero-time single-shot timer, at most once every
// kMinIntervalMs. User-interface thread only.
class IdleUpdater : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMinIntervalMs = 50;

    explicit IdleUpdater(std::function<void()> pass, QObject* parent = nullptr);
    ~IdleUpdater() override;

    // Schedules a pass.
    void Request();
    // Runs the pass now.
    void RunNow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_pass;
    QTimer m_timer;
    QElapsedTimer m_sinceLastPass;
};
