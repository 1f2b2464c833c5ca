#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <thread>
#include <vector>

#include <QString>

#include "document/DocState.h"
#include "document/Mutex.h"
#include "document/ThreadSafety.h"

// Keeps the recovery file (document/RecoveryFile.h) up to date while the map
// has unsaved changes, on a thread of its own. Each write starts from one
// consistent snapshot: the raster, its last position (csRaster) and the
// scales and resolution (csSettings), copied under those locks, then written
// without any. Writes follow the requests (one after each batch of captures
// or edit) but never come closer than the interval (the setting
// "Autosave/IntervalSeconds", 10 by default) nor than nine times the cost of
// the last write after its end, so that writing takes at most a tenth of the
// time it protects.
//
// Lock order: m_csWrite, then the document's sections, then m_csRequest.
class Autosaver
{
public:
    explicit Autosaver(DocState& state);
    ~Autosaver();
    Autosaver(const Autosaver&) = delete;
    Autosaver& operator=(const Autosaver&) = delete;

    void Start();
    // Ends the thread after the write in progress; the file stays.
    void Stop();

    // The map's title and file, written with the next snapshots.
    void SetIdentity(const QString& title, const QString& path) EXCLUDES(m_csRequest);
    // The map has unsaved changes: write them when the throttle allows.
    void Request() EXCLUDES(m_csRequest);
    // The map's changes are saved or given up: drops a pending write and
    // removes the file this instance wrote or took over. Waits for a write
    // in progress.
    void Discard() EXCLUDES(m_csWrite, m_csRequest);
    // The recovery file now stands for this instance's map (it was restored
    // from it): a later Discard removes it.
    void TakeOver() EXCLUDES(m_csWrite);

    // Writes done so far, and the time they took.
    int WriteCount() const EXCLUDES(m_csRequest);
    std::chrono::nanoseconds WriteTime() const EXCLUDES(m_csRequest);
    // Overrides the interval (tests, benchmarks); the setting otherwise.
    void SetInterval(std::chrono::milliseconds interval) EXCLUDES(m_csRequest);

private:
    void Run();
    bool WriteSnapshot() REQUIRES(m_csWrite);

    DocState& m_state;
    QString m_strPath; // the recovery file; empty when there is no state directory

    Mutex m_csWrite;
    bool m_bOwnsFile GUARDED_BY(m_csWrite) = false;
    std::vector<unsigned char> m_snapshot GUARDED_BY(m_csWrite);

    mutable Mutex m_csRequest ACQUIRED_AFTER(m_csWrite);
    std::condition_variable_any m_changed;
    bool m_bQuit GUARDED_BY(m_csRequest) = false;
    bool m_bPending GUARDED_BY(m_csRequest) = false;
    QString m_strTitle GUARDED_BY(m_csRequest);
    QString m_strMapPath GUARDED_BY(m_csRequest);
    std::chrono::milliseconds m_interval GUARDED_BY(m_csRequest);
    std::chrono::steady_clock::time_point m_nextAllowed GUARDED_BY(m_csRequest);
    int m_nWrites GUARDED_BY(m_csRequest) = 0;
    std::chrono::nanoseconds m_writeTime GUARDED_BY(m_csRequest){0};

    std::thread m_thread;
};
