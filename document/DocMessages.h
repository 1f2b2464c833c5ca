#pragma once

#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

// The private messages the document and its worker send to the view, the main
// frame and its status bar. Each is a custom event carrying (message, wParam,
// lParam), posted through a QPointer so that nothing is posted to a window
// that no longer exists. Posting never waits.
enum DocMessage : int
{
    WM_MAP_SHOWN = 0x472,          // (zoomed width, zoomed height): a new map is shown, or none
    WM_MAP_OPEN_FAILED = 0x473,    // (MapOpenFailure)
    WM_MAP_CHANGED = 0x474,        // (zoomed width, zoomed height): map grew or changed
    WM_MAP_REDRAW = 0x475,         // redraw, same size
    WM_CAPTURE_NOT_PLACED = 0x476, // (1, why: a PlacementRefusal, 0 when not searched)
    WM_PROGRESS = 0x477,           // (total, done); done == total hides the bar
    WM_PHASE = 0x478,              // (phase 1..12)
    WM_INPLACE_EDIT = 0x479,       // (pane id, text): sent by the status bar's in-place edit
    WM_MERGE_FAILED = 0x47a,       // located but merging failed
    WM_CAPTURE_MOVED = 0x47b,      // found away from its expected place
    WM_COMMAND_MESSAGE = 0x0111,   // (command id, 0): a command posted to the main window
    // The worker ended automatic moving after a capture it could not place:
    // the view stops its timer 42005, calls StopAutoMove() and brings the
    // main window to the front.
    WM_AUTOMOVE_STOPPED = 0x47c,
};

// Why no map came of an open request or stands any more: the wParam of
// WM_MAP_OPEN_FAILED.
enum MapOpenFailure : int
{
    OPEN_NOT_AN_IMAGE = 0,  // the file is not an image that can be read
    OPEN_OUT_OF_MEMORY = 1, // the map or its display did not fit in memory
    OPEN_STOPPED = 2,       // stopped, or the document was emptied: no message for the user
};

// Phases shown by the status bar while a job runs.
enum DocPhase : int
{
    PHASE_FILE_READ = 1,
    PHASE_MAP_OPEN = 2,
    PHASE_ZOOM = 4,
    PHASE_RECOMPUTE = 6,
    PHASE_FUSION = 7,
    PHASE_SEARCH = 8,
    PHASE_CONVERSION = 9,
    PHASE_UPDATE = 10,
    PHASE_REDUCTION = 11,
    PHASE_SAVE = 12, // the map being written to its file
};

// Qt hands a posted event to the receiving thread under a lock that
// ThreadSanitizer cannot see, so the event marks the hand-over itself: the
// poster releases it, every read and the deletion acquire it.
inline void MarkEventPosted(const void* event)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(event));
#else
    (void)event;
#endif
}

inline void MarkEventReceived(const void* event)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(event));
#else
    (void)event;
#endif
}

class DocMessageEvent;

// Posts (message, wParam, lParam) to receiver when it still exists (below).
inline void PostDocMessage(const QPointer<QObject>& receiver, int message, qintptr wParam = 0,
                           qintptr lParam = 0);

// The progress events posted and not yet read, one a receiver: a progress
// pair posted while its receiver's last one waits in the queue joins it
// instead of becoming an event of its own (a build posts one pair a level
// row, thousands a merge, and each posted event costs about a microsecond).
// Any other message to that receiver closes it, so every message keeps its
// place in the order.
struct PendingProgress
{
    std::mutex mutex;
    std::unordered_map<const QObject*, DocMessageEvent*> open;

    static PendingProgress& Instance()
    {
        static PendingProgress pending;
        return pending;
    }
};

class DocMessageEvent : public QEvent
{
public:
    static QEvent::Type eventType()
    {
        static const int type = QEvent::registerEventType();
        return static_cast<QEvent::Type>(type);
    }

    DocMessageEvent(int message, qintptr wParam, qintptr lParam)
        : QEvent(eventType()), m_nMessage(message), m_wParam(wParam), m_lParam(lParam)
    {
    }

    ~DocMessageEvent() override
    {
        MarkEventReceived(this);
        Close();
    }

    int message() const
    {
        MarkEventReceived(this);
        return m_nMessage;
    }
    qintptr wParam() const
    {
        MarkEventReceived(this);
        return m_wParam;
    }
    qintptr lParam() const
    {
        MarkEventReceived(this);
        return m_lParam;
    }

    // Calls f(wParam, lParam) for this message and for each of the same
    // message that joined it while it waited (progress pairs), in the order
    // they were posted. A receiver of WM_PROGRESS reads its pairs this way.
    template <typename F> void ForEachParams(F f) const
    {
        f(wParam(), lParam());
        for (const auto& [w, l] : Close()) {
            f(w, l);
        }
    }

private:
    friend void PostDocMessage(const QPointer<QObject>& receiver, int message, qintptr wParam,
                               qintptr lParam);

    // No more pairs join this event; returns those that did.
    std::vector<std::pair<qintptr, qintptr>> Close() const
    {
        PendingProgress& pending = PendingProgress::Instance();
        const std::lock_guard lock(pending.mutex);
        if (m_pReceiver != nullptr) {
            const auto found = pending.open.find(m_pReceiver);
            if (found != pending.open.end() && found->second == this) {
                pending.open.erase(found);
            }
            m_pReceiver = nullptr;
        }
        return std::move(m_joined);
    }

    int m_nMessage;
    qintptr m_wParam;
    qintptr m_lParam;
    // While the event is open to further pairs: its receiver, and the pairs
    // that joined it (under PendingProgress's mutex).
    mutable const QObject* m_pReceiver = nullptr;
    mutable std::vector<std::pair<qintptr, qintptr>> m_joined;
};

// Posts (message, wParam, lParam) to receiver when it still exists. Safe from
// any thread; never waits. A WM_PROGRESS pair joins the receiver's progress
// event still waiting in the queue, if there is one.
inline void PostDocMessage(const QPointer<QObject>& receiver, int message, qintptr wParam,
                           qintptr lParam)
{
    QObject* target = receiver.data();
    if (target == nullptr) {
        return;
    }
    PendingProgress& pending = PendingProgress::Instance();
    DocMessageEvent* event = nullptr;
    {
        const std::lock_guard lock(pending.mutex);
        const auto found = pending.open.find(target);
        if (found != pending.open.end()) {
            if (message == WM_PROGRESS) {
                found->second->m_joined.emplace_back(wParam, lParam);
                return;
            }
            found->second->m_pReceiver = nullptr;
            pending.open.erase(found);
        }
        event = new DocMessageEvent(message, wParam, lParam);
        if (message == WM_PROGRESS) {
            event->m_pReceiver = target;
            pending.open.emplace(target, event);
        }
    }
    MarkEventPosted(event);
    QCoreApplication::postEvent(target, event);
}
