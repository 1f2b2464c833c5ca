#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

#include "document/CaptureLog.h"
#include "document/DisplayLevels.h"
#include "document/Georeference.h"
#include "document/LevelFileState.h"
#include "document/ManualResetEvents.h"
#include "document/MapChange.h"
#include "document/Mutex.h"
#include "document/PixelMapping.h"
#include "document/ThreadSafety.h"
#include "document/UndoHistory.h"
#include "raster/CaptureMasks.h"
#include "raster/Fusion.h"
#include "raster/MapRaster.h"

// The worker's events, in the order of their priority where it waits.
enum DocEvent : std::size_t
{
    evQuit,
    evOpen,
    evDisplay,
    evEdit,
    evCapture,
    evCancel,
    kDocEventCount
};
using DocEvents = ManualResetEvents<DocEvent, kDocEventCount>;

// What a display request asks the display job for; the queued requests are
// or-ed together.
enum DisplayRequest : int
{
    DISPLAY_ZOOM = 1,      // the zoom changed: rebuild unless the display already fits it
    DISPLAY_RECOMPUTE = 4, // the screen's pixel format changed: rebuild
};

// A queued request: an open (a file path) or a capture (an in-memory 24-bit
// BMP file image with its expected displacement).
struct MapOpenStruct
{
    QString strPath;       // file path; empty for a capture
    std::size_t nSize = 0; // byte size of pData
    RasterPtr pData;       // owned capture image, or null for a file request
    int nHintX = 0;        // expected displacement from the previous capture, px
    int nHintY = 0;
    std::vector<MaskRect> masks; // a capture's masks, in its pixels
    QPoint ptLastPos;            // an open's last position (a restored map's)
};

// The part of the document that its user-interface thread and its worker
// share, each group of fields next to the lock that guards it. clang's
// thread-safety analysis (the tsa preset) refuses any access to a guarded
// field without its lock.
//
// Lock order. The sections nest only in the order they are declared here,
// outermost first: a thread holding one takes only sections declared after
// it (each names its predecessor in ACQUIRED_AFTER, which the analysis checks
// wherever one function takes both). Two more locks are innermost and never
// held while anything else is taken: the events' own mutex and the message
// receivers' lock (DocReceivers).
struct DocState
{
    // m_ptLastPos when the last capture could not be located.
    static constexpr int kUnknownPos = 2147483647;

    // The open queue, and how many open requests were queued so far.
    mutable Mutex csOpenQueue;
    std::deque<MapOpenStruct> m_aOpenQueue GUARDED_BY(csOpenQueue);
    int m_nRequestSerial GUARDED_BY(csOpenQueue) = 0;

    // The map raster, where the last capture lies in it, the steps that led
    // to it and what of it the display bitmap does not show yet. Recursive:
    // the user-interface thread may hold it (LockRaster) while it queues a
    // request. The raster's pixel rows are also the decoded image's (below).
    mutable RecursiveMutex csRaster ACQUIRED_AFTER(csOpenQueue);
    RasterPtr m_pRaster GUARDED_BY(csRaster);
    QPoint m_ptLastPos GUARDED_BY(csRaster){0, 0};
    UndoHistory m_history GUARDED_BY(csRaster);
    // What the reduced level files show of m_pRaster. Whoever changes the
    // raster's pixels in place says where; whoever replaces the block or
    // changes its size, Forget().
    LevelFileState m_levelFiles GUARDED_BY(csRaster);
    MapChange m_displayPending GUARDED_BY(csRaster);

    mutable Mutex csCaptureQueue ACQUIRED_AFTER(csRaster);
    std::deque<MapOpenStruct> m_aCaptureQueue GUARDED_BY(csCaptureQueue);

    // The decoded map image: once the map has its raster, a Format_BGR888
    // image over the raster's own pixel rows (RasterImage), not a copy; only
    // while an open converts a file that is not a 24-bit BMP does it hold
    // pixels of its own. A display at full size shows these same rows (see
    // m_bDisplayShared). The pixel memory the raster and the image share is
    // therefore written only with csRaster, csImage and csDisplay held
    // (fusion, erase, crop, undo, a growth) and may be read with any one of
    // them: a search or the reduced levels read it under csRaster, a save, a
    // print or the display build under csImage, the view's paint under
    // csDisplay. Whenever the block it shows is freed, grows (and may move)
    // or changes its geometry, the image and a display that shares it are
    // pointed at the raster again, or cleared, before those locks are
    // released (ShareRasterWithImage, ForgetImage).
    mutable Mutex csImage ACQUIRED_AFTER(csCaptureQueue);
    QImage m_image GUARDED_BY(csImage);

    // The screen's pixel format as a 1 x 1 image.
    mutable Mutex csFormat ACQUIRED_AFTER(csImage);
    QImage m_formatBitmap GUARDED_BY(csFormat);

    // The display bitmap and its reductions, held by the view while it
    // paints. At full size on a screen of 32-bit pixels, the display bitmap
    // is a read-only view of the decoded image's rows (m_bDisplayShared),
    // which the view converts as it paints, and only its reductions have
    // pixels of their own, in the screen's format. Otherwise (a reduced
    // display, another screen format) it is a bitmap of its own in the
    // screen's format, whose pixels the worker writes in place, a band or a
    // changed rectangle at a time, under this lock; the reductions follow it.
    mutable Mutex csDisplay ACQUIRED_AFTER(csFormat);
    QImage m_displayBitmap GUARDED_BY(csDisplay);
    DisplayLevels m_displayLevels GUARDED_BY(csDisplay);
    bool m_bDisplayShared GUARDED_BY(csDisplay) = false;
    // The memory of a large display bitmap of its own, which is then a view
    // of it, so that the bitmap can grow in place with the map.
    PixelMapping m_displayPixels GUARDED_BY(csDisplay);

    // Scales, resolution, zoom, sizes, source path and georeference.
    struct Settings
    {
        double m_dZoom = 1.0;
        double m_dDpi = 0; // 0 until a map image sets it
        int m_nScaleNum = 1;
        int m_nScaleDen = 25000;
        int m_nPrintScaleNum = 1;
        int m_nPrintScaleDen = 25000;
        int m_nMapWidth = 0;
        int m_nMapHeight = 0;
        unsigned m_nDisplayWidth = 0;
        unsigned m_nDisplayHeight = 0;
        QString m_strSourcePath;
        MapGeoreference m_georeference; // unset while the map is not georeferenced
    };
    mutable Mutex csSettings ACQUIRED_AFTER(csDisplay);
    Settings settings GUARDED_BY(csSettings);

    // Queued DisplayRequest codes.
    mutable Mutex csDisplayQueue ACQUIRED_AFTER(csSettings);
    std::vector<int> m_aDisplayQueue GUARDED_BY(csDisplayQueue);

    // Flags read without a lock. A flag that tells whether a guarded field
    // may be used is set after the field is written and cleared before.
    std::atomic<bool> m_bMapStarted{false};
    std::atomic<bool> m_bImageValid{false};
    std::atomic<bool> m_bMapShown{false};
    std::atomic<bool> m_bDisplayValid{false};
    std::atomic<bool> m_bFormatValid{false};
    std::atomic<bool> m_bReducedDisplay{false};
    std::atomic<bool> m_bAutoMove{false};
    std::atomic<bool> m_bOpenBusy{false};
    std::atomic<bool> m_bDisplayBusy{false};
    std::atomic<bool> m_bEditBusy{false};
    std::atomic<std::int64_t> m_nDisplayBudget{0}; // bytes; 0 for the default
    // What the history allows and the map's content identity, as of the last
    // PublishHistory: the user-interface thread reads them without waiting
    // for a search that holds csRaster.
    std::atomic<bool> m_bCanUndo{false};
    std::atomic<bool> m_bCanRedo{false};
    std::atomic<std::uint64_t> m_nContentId{0};

    DocEvents m_events;

    // What became of each capture since the map was started; its own lock,
    // innermost like the events'.
    CaptureLog m_captureLog;

    // (trunc(zoom x map width + 0.5), trunc(zoom x map height + 0.5)).
    QSize ZoomedSize() const EXCLUDES(csSettings);
    static QSize Zoomed(double zoom, int width, int height);
    // Records a step just done on the raster (or, with a null step, a change
    // no step records) and publishes the history's flags.
    void RecordStep(std::optional<UndoStep> step, bool changesContent = true) REQUIRES(csRaster);
    void PublishHistory() REQUIRES(csRaster);
    // Makes m_pRaster the map (freeing the previous one) with the decoded
    // image cleared, and the whole map pending for the display.
    void InstallRaster(RasterPtr raster) REQUIRES(csRaster) EXCLUDES(csImage);
    // Points the decoded image at m_pRaster's pixels (made top-down first,
    // the image carrying the raster's resolution), or clears it when there is
    // no raster; sets m_bImageValid accordingly. A display that shares the
    // image follows it (PointDisplayAtImage).
    void ShareRasterWithImage() REQUIRES(csRaster, csImage, csDisplay);
    // Clears the decoded image and m_bImageValid, and drops a display that
    // shares it (the pixels it shows may be freed once the lock is released).
    void ForgetImage() REQUIRES(csImage) EXCLUDES(csDisplay);
    // Makes a display that shares the decoded image a view of the image as it
    // is now, or drops it (invalid, with no levels) when the image is no
    // longer a Format_BGR888 picture. Its levels are left as they are: the
    // view uses them only while they are the display's size, and the worker
    // rebuilds them after any change.
    void PointDisplayAtImage() REQUIRES(csImage, csDisplay);
    // Whether the display bitmap is a valid view of the whole decoded image
    // as it is now.
    bool DisplaySharesImage() const REQUIRES(csImage, csDisplay);
    // FuseImages of patch at (dx, dy) into m_pRaster, with csImage and
    // csDisplay held: a fusion inside the map leaves its rectangle pending
    // for the display; a map that grows does so in its own block (which may
    // move), the image and a display that shares it pointed at it again, and
    // leaves its growth pending. position (may be null) receives
    // the patch's place in the result. False, with nothing changed, when the
    // fusion fails.
    bool FuseIntoMap(unsigned char* patch, int dx, int dy, int* position,
                     const MaskList& masks = {}) REQUIRES(csRaster) EXCLUDES(csImage, csDisplay);
    // Bytes the display bitmap may take (m_nDisplayBudget or a share of the
    // machine's memory).
    std::int64_t DisplayBudget() const;
};
