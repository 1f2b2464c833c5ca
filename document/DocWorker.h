#pragma once

#include <cstddef>
#include <optional>
#include <thread>
#include <vector>

#include <QImage>
#include <QPoint>
#include <QRect>

#include "document/DocReceivers.h"
#include "document/DocState.h"

class DisplayProgress;

// The document's worker thread and its jobs: open, display rebuild, edit
// (the map after a crop or an erase) and capture batches. It waits for the
// document's events in priority order (quit, open, display, edit, capture),
// runs one job at a time against the shared state and reports only through
// the receivers' messages. Constructed and stopped on the user-interface
// thread; every other member runs on the worker.
class DocWorker
{
public:
    // What the worker asks of the document it works for.
    class Owner
    {
    public:
        // A stopped open with no newer request queued: empty the map (without
        // signalling the cancel event) and post OPEN_STOPPED. Called on the
        // worker with csOpenQueue held; requestSerial is the number of open
        // requests queued so far, so that a path set by a request queued
        // later is kept.
        virtual void ResetStoppedMap(int requestSerial) = 0;
        // The capture log changed (a capture placed or refused, a new map).
        // Called on the worker, with no lock held but perhaps csRaster.
        virtual void CapturesChanged() = 0;
        // rect of the display (its own pixels) shows new pixels. Called on
        // the worker with no lock held, before the message that reports the
        // job's end is posted.
        virtual void DisplayBitmapChanged(const QRect& rect) = 0;

    protected:
        ~Owner() = default;
    };

    // Captures merged in one batch before the display is rebuilt: the first
    // plus this many more, the last of which also rebuilds the reduced levels.
    static constexpr int kCaptureBatchLimit = 10;

    DocWorker(DocState& state, DocReceivers& receivers, Owner& owner);
    // Stop().
    ~DocWorker();
    DocWorker(const DocWorker&) = delete;
    DocWorker& operator=(const DocWorker&) = delete;

    // Starts the thread.
    void Start();
    // Signals the quit event and waits for the thread to end; the worker
    // runs no further jobs afterwards.
    void Stop();

private:
    void Run();
    void OpenJob();
    void DisplayJob();
    void EditJob();
    void CaptureJob();
    // Takes the newest open request; lastPos gets the position it carries.
    bool TakeOpenRequest(QPoint& lastPos);
    bool AddOneCapture(bool rebuildLevels);
    // Adopts bytes as the map's picture: the map raster itself (bytes must
    // then be m_pRaster), whose rows the decoded image shows, or any other
    // image file, decoded into a picture of its own.
    bool LoadMapImage(unsigned char* bytes, std::size_t size, bool rebuildLevels)
        REQUIRES(m_state.csRaster) EXCLUDES(m_state.csImage, m_state.csSettings);
    bool RasterFromImage() EXCLUDES(m_state.csRaster, m_state.csImage);
    // Builds the whole display: at full size on a screen of 32-bit pixels, a
    // view of the decoded image's rows with only its reductions built;
    // otherwise a bitmap drawn in place when the current one has the size and
    // format it needs; what was pending for the display is taken,
    // and the whole display is left pending when the bitmap shows neither
    // the map nor its current level file.
    bool BuildDisplayBitmap(bool withDisplayEvent) EXCLUDES(m_state.csRaster, m_state.csImage);
    // The whole build. updatable: the display now shows the map at full size,
    // or a level file that levelsCurrent says holds the map as it is, so
    // that a later change may be brought in alone.
    bool BuildWholeDisplay(bool withDisplayEvent, bool levelsCurrent, bool& updatable)
        EXCLUDES(m_state.csImage);
    // The format the display is drawn in, or none while the decoded image or
    // the format bitmap is not valid.
    std::optional<QImage::Format> DisplayFormat() REQUIRES(m_state.csImage)
        EXCLUDES(m_state.csFormat);
    // Draws source into the new bitmap fresh, or into the display bitmap in
    // place (a band at a time under csDisplay) when fresh is null; progress
    // reaches each band's first row as it starts.
    bool DrawDisplay(QImage* fresh, const QImage& source, int factor, bool withDisplayEvent,
                     DisplayProgress& progress) REQUIRES(m_state.csImage);
    // Brings the display up to date after a capture batch or an edit: only
    // the pending rectangle when the display bitmap is what a whole build
    // would make of the map in the current format (the map at full size, or
    // reduced and drawn from its current level file), otherwise the whole
    // bitmap.
    bool UpdateDisplay() EXCLUDES(m_state.csRaster, m_state.csImage);
    // The reduction of the display a whole build would make of the map, when
    // a part of it can be brought up to date alone: at full size, or reduced
    // with levelsCurrent (the level files hold the map as it is).
    std::optional<int> PartialFactor(QImage::Format format, bool levelsCurrent)
        REQUIRES(m_state.csImage);
    // The pixels of parts (display pixels) of a display of that size at
    // factor: views of the decoded image at full size, read from the level
    // file otherwise; none when the level file cannot give them.
    std::optional<std::vector<QImage>> DisplaySource(int factor, const QSize& display,
                                                     const std::vector<QRect>& parts)
        REQUIRES(m_state.csImage);
    // Converts the display pixels showing rect (map pixels) into the display
    // bitmap in place (nothing to convert when the display shares the
    // image's rows), then updates the reductions there; false, with nothing
    // written, when PartialFactor allows no such update or the bitmap is not
    // the display it gives.
    bool UpdateDisplayRect(const QRect& rect, bool levelsCurrent) EXCLUDES(m_state.csImage);
    // After the map grew: a display that shares the image's rows shows the
    // grown map already, and only its reductions follow the growth
    // (DisplayLevels::Grow). A bitmap of its own has its picture moved in
    // place to where it lies in the grown map, then the rows and columns it
    // grew by and rect (the grown map's pixels) converted. False, with the
    // display as it was, when PartialFactor allows no such update, the growth
    // does not move the picture by whole squares of the reduction, or the
    // display is neither the grown image's rows nor the whole display of the
    // map before the growth, in its own mapping, in the current format.
    bool GrowDisplay(const MapChange::Growth& growth, const QRect& rect, bool levelsCurrent)
        EXCLUDES(m_state.csImage);
    void StopAutoMoveFromWorker();
    QPoint LastPos() const EXCLUDES(m_state.csRaster);

    DocState& m_state;
    DocReceivers& m_receivers;
    Owner& m_owner;
    int m_nBatchCount = 0;          // captures merged since the last display rebuild
    bool m_bOpenOverBudget = false; // the last open request's picture exceeds the limit
    std::thread m_thread;
};
