#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include "document/Autosaver.h"
#include "document/DisplayLevels.h"
#include "document/DocReceivers.h"
#include "document/DocRect.h"
#include "document/DocState.h"
#include "document/DocWorker.h"
#include "document/Document.h"
#include "document/Georeference.h"
#include "document/MapFileSave.h"
#include "document/RecoveryFile.h"
#include "document/ScaleRatio.h"
#include "document/WriteProgress.h"
#include "raster/MapRaster.h"

class CommandRouter;

// The single map document: it owns the map raster being assembled, its
// decoded image, the display bitmap painted by the view, the scale,
// resolution and zoom, the capture target, the automatic-moving record, the
// request queues and the worker thread that runs every long job.
//
// Threads and locks. Two threads touch a document: the user-interface thread
// (every public operation unless its comment says otherwise) and its worker
// (document/DocWorker.h), started by the constructor. Requests go to the
// worker as queued records plus a signalled event; results come back only as
// DocMessageEvents posted to the view, the main frame and the status bar
// (document/DocMessages.h). The state they share, the sections that guard it
// and the order in which the sections nest are in document/DocState.h. A
// caller holding the display lock must not call anything that takes csImage.

// Native handle of the capture target window; 0 is the whole screen.
using TargetWindow = quint64;

// The automatic-moving record. Drag points, area size, offsets and limits
// are screen pixels, the units the pointer moves by; the hint is in map
// pixels, which at the viewer's 100 % are the same. Owned and used by the
// user-interface thread only (automatic moving runs on the view's timer).
struct AutoMoveState
{
    int m_nUpLimit = 0;
    int m_nLeftLimit = 0;
    int m_nRightLimit = 0;
    int m_nDownLimit = 0;
    int m_nDelay = 0; // seconds between steps
    int m_nOffsetX = 0;
    int m_nOffsetY = 0;
    int m_nAreaW = 0;
    int m_nAreaH = 0;
    int m_nDirX = 1;
    QPoint m_ptTop;
    QPoint m_ptLeft;
    QPoint m_ptRight;
    QPoint m_ptBottom;
    int m_nHintX = 0; // expected displacement of the next capture, px
    int m_nHintY = 0;
    bool m_bLeftDone = false;
    bool m_bUpDone = false;
};

// The screen's pixel format as a 1 x 1 image: what the view hands to
// ReplaceDisplayFormat / SetDisplayFormat. 32-bit screens (and the offscreen
// platform) give Format_RGB32, 16-bit ones Format_RGB16. Needs a
// QGuiApplication; user-interface thread.
QImage CreateScreenFormatBitmap();

class CTessalyDoc : public CDocument, private DocWorker::Owner
{
    Q_OBJECT

public:
    // The only values the zoom factor takes, in increasing order.
    static constexpr std::array<double, 18> kZoomLadder = {
        0.01, 0.02, 0.03, 0.05, 0.07, 0.1, 0.15, 0.2, 0.3, 0.5, 0.7, 1, 1.5, 2, 3, 5, 7, 10};
    // GetLastPos() when the last capture could not be located.
    static constexpr int kUnknownPos = DocState::kUnknownPos;

    // Reads the scale from the settings ("MapSettings"), sets Qt's image
    // allocation limit from the machine's memory (once per process) and
    // starts the worker thread.
    explicit CTessalyDoc(QObject* parent = nullptr);
    // Ends the worker (signalling the quit event if OnCloseDocument did not)
    // and waits for it, then frees everything.
    ~CTessalyDoc() override;

    // ---- Receivers of the posted messages (set by the application) ----
    // The view receives 0x472..0x476, 0x47a, 0x47b and WM_AUTOMOVE_STOPPED;
    // the main frame receives WM_COMMAND_MESSAGE (32792); the status bar
    // receives 0x477 progress and 0x478 phase. Guarded by their own lock, so
    // they may be changed while the worker runs; a destroyed receiver is
    // simply skipped.
    void SetView(QObject* view);
    void SetMainFrame(QObject* mainFrame);
    void SetStatusBar(QObject* statusBar);

    // ---- Document overrides ----
    // Base behaviour, title "Quarvel", ResetMap(false).
    bool OnNewDocument() override;
    // ResetMap(false); sends 0x472 (0, 0) to the view; queues the open
    // request and signals the open event. Returns true at once: the outcome
    // arrives as 0x472 (opened) or 0x473 (0 not an image, 1 out of memory,
    // 2 stopped: MapOpenFailure).
    bool OnOpenDocument(const QString& path) override;
    // Saves by extension, ignoring case: ".png" PNG, ".jpg"/".jpeg" JPEG
    // (quality 75, EXIF Software "Quarvel Tessaly"), anything else the map
    // raster as a bottom-up 24-bit BMP. Writes a temporary file beside path
    // and renames it over path only when complete, so a failure leaves the
    // previous file untouched; failures show "Une erreur est survenue lors de
    // l'enregistrement de la carte" (with a second line when the disk is
    // full) and keep the modified flag. The file is written on a thread of
    // its own that takes csImage (PNG, JPEG) or csRaster (BMP), so it waits
    // for a running search; meanwhile this thread handles events (RunSave)
    // and the status bar shows the phase PHASE_SAVE and the progress. False
    // at once when a save already runs.
    bool OnSaveDocument(const QString& path) override;
    // Signals the quit event and waits for the worker to end, ResetMap(false),
    // sends 0x472 (0, 0) to the view, clears the modified flag. The document
    // runs no further jobs afterwards.
    void OnCloseDocument() override;

    // ---- Commands of the document ----
    // Save (57603), Save as (57604), "Enregistrer au format PNG..." (32789),
    // "Enregistrer au format JPEG..." (32810). Each asks for a name through
    // Prompts().AskSavePath when needed and then sets the title from the path.
    void OnFileSave();
    void OnFileSaveAs();
    void OnFileSavePng();
    void OnFileSaveJpeg();
    // "Annuler" (57643) and "Rétablir" (57644): take back the last step done
    // (a capture merged, a crop, an erased zone, a resolution or a scale) or
    // do again the last one taken back. A step on the map's pixels is applied
    // under csRaster and rebuilt by the edit job (0x474), as a crop is;
    // resolution and scale change at once. Enabled only while no map job is
    // running or queued and automatic moving is off, so that a step always
    // applies to the map it was recorded on.
    void OnEditUndo();
    void OnEditRedo();
    bool CanUndo() const;
    bool CanRedo() const;
    // Registers the commands above in router (the document target).
    void RegisterCommands(CommandRouter& router);

    // Makes the recovered map the document's: its scales, resolution, last
    // position, title and file, queued like an open (0x472). The map is
    // modified (no saved state is reachable) and the recovery file is this
    // instance's from now on.
    void RestoreRecovered(const RecoveryData& data);
    Autosaver& Autosave() { return m_autosaver; }

    // With false, the current map is the one saved (the base behaviour)
    // and the recovery file of its changes is removed; with true, the
    // changes are autosaved.
    void SetModifiedFlag(bool modified = true) override;
    // Modified exactly when the map differs from the one last saved (as its
    // history tells: undoing back to the saved map makes it unmodified);
    // autosaves or removes the recovery file accordingly.
    void SyncModifiedFlag();

    // Sets the title from the current path by the title rule.
    void UpdateTitle();
    // Title rule: "Carte non enregistrée" for an empty path, otherwise the
    // part after the last '/' (or, without one, after the last '\'); the
    // whole path when there is no separator or it is the last character.
    static QString TitleFromPath(const QString& path);

    // ---- Map state ----
    // Frees the display bitmap and the decoded image; unless keepSettings,
    // also signals the cancel event, resets zoom, resolution, sizes, scales
    // (from the settings), paths and flags, frees the raster and posts 0x473
    // (OPEN_STOPPED) to the view (unless the document is closing).
    void ResetMap(bool keepSettings);

    int GetMapWidth() const;  // csSettings
    int GetMapHeight() const; // csSettings
    // (trunc(zoom x map width + 0.5), trunc(zoom x map height + 0.5)); csSettings.
    QSize GetZoomedSize() const;
    // (trunc(x x zoom + 0.5), trunc(y x zoom + 0.5)); csSettings.
    QPoint ToZoomed(int x, int y) const;
    unsigned GetDisplayWidth() const;  // csSettings
    unsigned GetDisplayHeight() const; // csSettings

    // Takes csDisplay and returns the display bitmap, or returns null (and
    // takes nothing) when there is no valid image or display bitmap. A
    // non-null result must be released with UnlockDisplayBitmap().
    const QImage* LockDisplayBitmap() const TRY_ACQUIRE(true, m_state.csDisplay);
    void UnlockDisplayBitmap() const RELEASE(m_state.csDisplay);
    // The display bitmap's reductions (DisplayLevels), while it is locked.
    const DisplayLevels& GetDisplayLevels() const REQUIRES(m_state.csDisplay);
    // Takes csImage and returns the decoded map image (null when there is
    // none); always release with UnlockImage(). The image is Format_BGR888
    // and carries the map's resolution in its dots-per-metre fields. It
    // shows the raster's own rows (top-down, the raster's stride): they
    // stay as they are while the lock is held, and neither the image nor a
    // shallow copy of it may be used once it is released (copy() what must
    // be kept). This is how the map's rows are read without waiting for a
    // search, which holds csRaster only.
    const QImage* LockImage() const ACQUIRE(m_state.csImage);
    void UnlockImage() const RELEASE(m_state.csImage);
    // Takes csRaster (waiting for a running search or fusion) and returns the
    // map raster, top-down once a map is loaded, or null; always release with
    // UnlockRaster(). Only for reading: edits go through CropMap / EraseZone.
    const unsigned char* LockRaster() const ACQUIRE(m_state.csRaster);
    void UnlockRaster() const RELEASE(m_state.csRaster);

    bool IsImageValid() const { return m_state.m_bImageValid.load(); }
    bool IsDisplayValid() const { return m_state.m_bDisplayValid.load(); }
    bool IsFormatValid() const { return m_state.m_bFormatValid.load(); }
    bool IsMapShown() const { return m_state.m_bMapShown.load(); }
    bool IsMapStarted() const { return m_state.m_bMapStarted.load(); }
    bool IsReducedDisplay() const { return m_state.m_bReducedDisplay.load(); }
    // True while the open, edit (capture batch, crop, erase) or display job runs.
    bool IsWorkerBusy() const;
    bool IsOpenBusy() const { return m_state.m_bOpenBusy.load(); }
    bool IsEditBusy() const { return m_state.m_bEditBusy.load(); }
    bool IsDisplayBusy() const { return m_state.m_bDisplayBusy.load(); }
    // True while OnSaveDocument writes the map. Meanwhile the edits, the
    // scale, resolution and georeference changes, undo and redo are refused,
    // and the router refuses every command but those that only show things
    // (CommandAllowedWhileSaving).
    bool IsSaving() const { return m_bSaving; }
    static bool CommandAllowedWhileSaving(int id);

    // ---- Display format ----
    // Stores the display format bitmap as it is (csFormat), clearing the
    // display flag first; a null image clears the format.
    void ReplaceDisplayFormat(const QImage& format);
    // Keeps the current format when the new one has the same bits per pixel;
    // otherwise replaces it and calls RequestDisplay().
    void SetDisplayFormat(const QImage& format);
    // Queues a display rebuild (DISPLAY_RECOMPUTE, csDisplayQueue), resets the cancel
    // event and signals the display event.
    void RequestDisplay();

    // ---- Zoom ----
    double GetZoom() const; // csSettings
    // Step one rung of kZoomLadder up / down (a factor off the ladder stays);
    // ZoomIn stops at 3 while the display is reduced, at 10 otherwise.
    // Return the new zoomed size. csSettings.
    QSize ZoomIn();
    QSize ZoomOut();

    // ---- Scale and resolution ----
    double GetResolution() const; // csSettings; 0 until a map image sets it
    ScaleRatio GetScale() const;  // csSettings
    // Ignored unless a map is shown; reduces the fraction; ignored when a
    // term is 0; stores it as the scale and the print scale; when it changed,
    // writes "MapSettings/LastScaleNumerator" and "LastScaleDenominator" and
    // asks the views to update. csSettings.
    void SetScale(int numerator, int denominator);
    // Ignored unless a map is shown and dpi > 0.5; stores it; writes
    // trunc(dpi x 100 / 2.54) into the raster's two pixels-per-metre fields
    // (csRaster) and into the decoded image (csImage); when it changed,
    // writes "MapSettings/LastDPI" = trunc(dpi), sets the modified flag and
    // asks the views to update.
    void SetResolution(double dpi);
    ScaleRatio GetPrintScale() const;                   // csSettings
    void SetPrintScale(int numerator, int denominator); // reduced; csSettings

    // ---- Georeference ----
    // Where the map lies on the ground; unset while it is not georeferenced.
    // Cleared with the map, moved along with a crop, read back from the
    // settings when a map file is opened and written beside the image when
    // the map is saved (document/GeoreferenceFiles.h). csSettings.
    MapGeoreference GetGeoreference() const;
    // Stores it, keeps it with the settings of the map's file when it has
    // one, and asks the views to update.
    void SetGeoreference(const MapGeoreference& georeference);

    // ---- Edits (view tools) ----
    // Crops the map raster in place to rect (csRaster); on success resets the
    // cancel event and signals the edit event, whose job rebuilds the image
    // and the display and posts 0x474. A failed crop does nothing.
    void CropMap(const DocRect& rect);
    // Paints rect white (a white patch fused into the map, csRaster); on
    // success as CropMap.
    void EraseZone(const DocRect& rect);

    // Stop: signals the cancel event; the running job ends at its next poll.
    void RequestStop();

    // ---- Capture ----
    // The target chosen by the capture configuration: window (0 = whole
    // screen), capture area relative to its top-left corner, and the masks
    // of the area (rectangles relative to the area's top-left corner whose
    // pixels are not part of the map: they neither locate a capture nor
    // reach the map).
    void SetCaptureTarget(TargetWindow window, const DocRect& area,
                          std::vector<MaskRect> masks = {});
    TargetWindow GetTargetWindow() const { return m_hTargetWnd; }
    const DocRect& GetCaptureRect() const { return m_rcCapture; }
    const std::vector<MaskRect>& GetCaptureMasks() const { return m_captureMasks; }
    int GetCaptureWidth() const { return m_rcCapture.Width(); }
    int GetCaptureHeight() const { return m_rcCapture.Height(); }

    // Takes a grab of the target (a top-down capture image, width a multiple
    // of 4), cuts the capture area out of it and queues it with the
    // automatic-moving hint while automatic moving runs, else (0, 0), and the
    // capture masks.
    // Returns false (and drops the grab, silently) when the area cannot be
    // cut out of it.
    bool QueueCapture(RasterPtr grab);
    // Queues an already cut capture: the first capture of a map goes to the
    // open queue and becomes the map as it is (0x472); later ones go to the
    // capture queue with their expected displacement (hintX, hintY) from the
    // previous capture, in map pixels, and its masks. The first capture's
    // masked pixels become canvas white. csOpenQueue / csCaptureQueue.
    void QueueCaptureImage(RasterPtr image, int hintX, int hintY, std::vector<MaskRect> masks = {});
    // Where the last capture lies in the map; (kUnknownPos, kUnknownPos)
    // after a failed search. csRaster (waits for a running search).
    QPoint GetLastPos() const;

    // What became of each capture searched since the map was started. Any
    // thread; capturesChanged is emitted from the worker after each change.
    const CaptureLog& Captures() const { return m_state.m_captureLog; }

    // ---- Automatic moving ----
    AutoMoveState& AutoMove() { return m_autoMove; }
    const AutoMoveState& AutoMove() const { return m_autoMove; }
    bool IsAutoMove() const { return m_state.m_bAutoMove.load(); }
    void SetAutoMove(bool running) { m_state.m_bAutoMove.store(running); }
    // Ends automatic moving: clears the running flag and the delay. The view
    // also kills its timer 42005 and brings the main window back.
    void StopAutoMove();
    bool IsAutoMoveStep() const { return m_bAutoMoveStep; }
    void SetAutoMoveStep(bool inStep) { m_bAutoMoveStep = inStep; }

    // ---- Memory ----
    // Bytes the display bitmap may take; larger builds fall back to 1/2 ..
    // 1/16. 0 restores the default, a share of the machine's memory. Any
    // thread; read at the start of each display build.
    void SetDisplayMemoryBudget(std::int64_t bytes);
    // Largest decoded image accepted, in bytes (Qt's image reader limit and
    // the check on BMP files used as rasters). Files declaring more are
    // refused with the open error. Set at the first document construction
    // from the machine's memory; 0 restores that default. Any thread.
    static void SetImageMemoryLimit(std::int64_t bytes);
    static std::int64_t ImageMemoryLimit();

signals:
    // The capture log changed (a capture placed or refused, a new map, a
    // crop). Emitted from the worker or the user-interface thread.
    void capturesChanged();
    // rect of the display bitmap (in its own pixels: the map's at full size,
    // a reduced display's otherwise) holds new pixels: a whole build gives
    // the whole bitmap, an update after a capture batch or an edit inside
    // the map only what it converted. Emitted on the user-interface thread,
    // handed over from the worker as a posted event, so it arrives before
    // the message that ends the job (0x472, 0x474, 0x475); the receiver
    // reads the pixels through LockDisplayBitmap.
    void displayBitmapChanged(const QRect& rect);

protected:
    bool event(QEvent* event) override;

private:
    // Frees the display bitmap and the decoded image; unless keepSettings,
    // resets the rest as ResetMap says. The worker resets without signalling
    // the cancel event, which a request queued meanwhile has just reset for
    // itself, and passes the number of open requests queued so far: the
    // path is cleared (on the user-interface thread) only if no request has
    // been queued since.
    void ResetMapState(bool keepSettings, bool signalCancel,
                       std::optional<int> workerRequestSerial);
    void ResetStoppedMap(int requestSerial) override;
    // Queues an open request (a file or a map's first image), counts it and
    // wakes the worker.
    void QueueOpenRequest(MapOpenStruct request);
    void CapturesChanged() override;
    void DisplayBitmapChanged(const QRect& rect) override;

    MapSaveResult SaveImageFile(const QString& path, MapFileFormat format,
                                const WriteProgress& progress);
    MapSaveResult SaveRasterFile(const QString& path, std::uint64_t& savedId,
                                 const WriteProgress& progress);
    // Runs save on a thread of its own while this thread goes on handling
    // events (the window paints, the map may be scrolled), with its progress
    // in the status bar; the commands that would change the map are refused
    // meanwhile (IsSaving).
    MapSaveResult RunSave(const std::function<MapSaveResult(const WriteProgress&)>& save);
    // Steps history in the given direction; see OnEditUndo.
    void StepHistory(bool undo);
    bool MapIdle() const;
    // Undoes or redoes a step on the map's pixels, keeping the decoded image
    // on the raster's rows and the display's pending change up to date.
    bool ApplyRasterStep(UndoStep& step, bool undo) REQUIRES(m_state.csRaster)
        EXCLUDES(m_state.csImage);
    // Exchanges the resolution (settings, raster, image) with the step's.
    void SwapResolution(UndoStep& step) REQUIRES(m_state.csRaster);
    void SwapScale(UndoStep& step);
    QString AskExportPath(const QString& filter, const QString& suffix);

    // Capture target and automatic moving (user-interface thread).
    TargetWindow m_hTargetWnd = 0;
    DocRect m_rcCapture;
    std::vector<MaskRect> m_captureMasks;
    bool m_bAutoMoveStep = false;
    AutoMoveState m_autoMove;

    // The content identity of the map last saved or opened.
    std::uint64_t m_nSavedContentId = 0;
    // A save runs (user-interface thread).
    bool m_bSaving = false;

    DocState m_state;
    DocReceivers m_receivers;
    DocWorker m_worker{m_state, m_receivers, *this};
    Autosaver m_autosaver{m_state};
};
