#include "document/TessalyDoc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImageReader>
#include <QMetaObject>
#include <QScreen>

#include "document/CommandIds.h"
#include "document/CommandRouter.h"
#include "document/DocMessages.h"
#include "document/GeoreferenceFiles.h"
#include "document/GeoreferenceSettings.h"
#include "document/MapFiles.h"
#include "document/ProgramSettings.h"
#include "document/UndoStep.h"
#include "document/UserPrompts.h"

namespace {

const QString kSaveError =
    QStringLiteral("Une erreur est survenue lors de l'enregistrement de la carte");
const QString kDiskFullError =
    kSaveError + QStringLiteral("\nLe disque est plein : libérez de la place ou enregistrez la "
                                "carte sur un autre disque.");
constexpr std::int64_t kSaveProgressSteps = 1000;

std::atomic<std::int64_t> g_imageMemoryLimit{0};

std::int64_t DefaultImageMemoryLimit()
{
    return PhysicalMemoryBytes() / 4;
}

void ApplyImageMemoryLimit(std::int64_t bytes)
{
    g_imageMemoryLimit.store(bytes);
    const std::int64_t mb = std::clamp<std::int64_t>(bytes >> 20, 1, INT32_MAX);
    QImageReader::setAllocationLimit(static_cast<int>(mb));
}

ScaleRatio ScaleFromSettings()
{
    QSettings settings = ProgramSettings();
    settings.beginGroup(QStringLiteral("MapSettings"));
    return {settings.value(QStringLiteral("LastScaleNumerator"), 1).toInt(),
            settings.value(QStringLiteral("LastScaleDenominator"), 25000).toInt()};
}

void WriteMapSetting(const QString& key, int value)
{
    QSettings settings = ProgramSettings();
    settings.beginGroup(QStringLiteral("MapSettings"));
    settings.setValue(key, value);
}

class WaitCursor
{
public:
    WaitCursor()
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            m_bActive = true;
        }
    }
    ~WaitCursor()
    {
        if (m_bActive) {
            QGuiApplication::restoreOverrideCursor();
        }
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool m_bActive = false;
};

// Ends a local event loop from another thread: QEventLoop quits on a posted
// QEvent::Quit. Marked like the document's own messages, so that the thread
// sanitizer sees the hand-over that Qt's posting lock makes.
class QuitLoopEvent : public QEvent
{
public:
    QuitLoopEvent() : QEvent(QEvent::Quit) { MarkEventPosted(this); }
    ~QuitLoopEvent() override { MarkEventReceived(this); }
    QuitLoopEvent(const QuitLoopEvent&) = delete;
    QuitLoopEvent& operator=(const QuitLoopEvent&) = delete;
};

} // namespace

QImage CreateScreenFormatBitmap()
{
    int depth = 32;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        depth = screen->depth();
    }
    QImage::Format format = QImage::Format_RGB32;
    if (depth == 16) {
        format = QImage::Format_RGB16;
    } else if (depth == 15) {
        format = QImage::Format_RGB555;
    }
    QImage bitmap(1, 1, format);
    bitmap.fill(Qt::black);
    return bitmap;
}

CTessalyDoc::CTessalyDoc(QObject* parent)
    : CDocument({QStringLiteral("Fichiers bitmap (*.bmp)")}, QStringLiteral("bmp"), parent)
{
    static std::once_flag limitOnce;
    std::call_once(limitOnce, [] {
        if (g_imageMemoryLimit.load() == 0) {
            ApplyImageMemoryLimit(DefaultImageMemoryLimit());
        }
    });
    const ScaleRatio scale = ScaleFromSettings();
    {
        MutexLock lock(m_state.csSettings);
        m_state.settings.m_nScaleNum = m_state.settings.m_nPrintScaleNum = scale.numerator;
        m_state.settings.m_nScaleDen = m_state.settings.m_nPrintScaleDen = scale.denominator;
    }
    m_worker.Start();
    const auto identify = [this] { m_autosaver.SetIdentity(GetTitle(), GetPathName()); };
    connect(this, &CDocument::titleChanged, this, identify);
    connect(this, &CDocument::pathNameChanged, this, identify);
    m_autosaver.Start();
}

CTessalyDoc::~CTessalyDoc()
{
    m_autosaver.Stop();
    m_worker.Stop();
}

void CTessalyDoc::SetImageMemoryLimit(std::int64_t bytes)
{
    ApplyImageMemoryLimit(bytes > 0 ? bytes : DefaultImageMemoryLimit());
}

std::int64_t CTessalyDoc::ImageMemoryLimit()
{
    const std::int64_t limit = g_imageMemoryLimit.load();
    return limit > 0 ? limit : DefaultImageMemoryLimit();
}

void CTessalyDoc::SetDisplayMemoryBudget(std::int64_t bytes)
{
    m_state.m_nDisplayBudget.store(bytes);
}

// ---- Receivers ----

void CTessalyDoc::SetView(QObject* view)
{
    m_receivers.SetView(view);
}

void CTessalyDoc::SetMainFrame(QObject* mainFrame)
{
    m_receivers.SetMainFrame(mainFrame);
}

void CTessalyDoc::SetStatusBar(QObject* statusBar)
{
    m_receivers.SetStatusBar(statusBar);
}

// ---- Document overrides ----

bool CTessalyDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument()) {
        return false;
    }
    SetTitle(QStringLiteral("Quarvel"));
    ResetMap(false);
    return true;
}

bool CTessalyDoc::OnOpenDocument(const QString& path)
{
    ResetMap(false);
    m_receivers.SendToView(WM_MAP_SHOWN, 0, 0);
    SetModifiedFlag(false);
    {
        MutexLock lock(m_state.csRaster);
        m_state.m_ptLastPos = QPoint(0, 0);
    }
    // Marked started before the worker can see the request, so that a quick
    // failure's clearing of the flag is not undone afterwards.
    m_state.m_bMapStarted.store(true);
    const MapGeoreference georeference = LoadGeoreference(path);
    {
        MutexLock lock(m_state.csSettings);
        m_state.settings.m_strSourcePath = path;
        m_state.settings.m_georeference = georeference;
    }
    MapOpenStruct request;
    request.strPath = path;
    QueueOpenRequest(std::move(request));
    return true;
}

void CTessalyDoc::QueueOpenRequest(MapOpenStruct request)
{
    {
        MutexLock lock(m_state.csOpenQueue);
        m_state.m_aOpenQueue.push_back(std::move(request));
        ++m_state.m_nRequestSerial;
    }
    m_state.m_events[evCancel].Reset();
    m_state.m_events[evOpen].Set();
}

void CTessalyDoc::OnCloseDocument()
{
    m_worker.Stop();
    ResetMap(false);
    m_receivers.SendToView(WM_MAP_SHOWN, 0, 0);
    SetModifiedFlag(false);
    CDocument::OnCloseDocument();
}

bool CTessalyDoc::OnSaveDocument(const QString& path)
{
    if (m_bSaving) {
        return false;
    }
    WaitCursor wait;
    const MapFileFormat format = MapFileFormatOf(path);
    // The map's identity as written: a capture merged meanwhile keeps it modified.
    std::uint64_t savedId = m_state.m_nContentId.load();
    if (format == MapFileFormat::Bmp) {
        MutexLock lock(m_state.csRaster);
        if (!m_state.m_pRaster) {
            return false;
        }
    }
    const MapSaveResult result = RunSave([&](const WriteProgress& progress) {
        return format != MapFileFormat::Bmp ? SaveImageFile(path, format, progress)
                                            : SaveRasterFile(path, savedId, progress);
    });
    if (result != MapSaveResult::Saved) {
        Prompts().Error(result == MapSaveResult::DiskFull ? kDiskFullError : kSaveError);
        return false;
    }
    m_nSavedContentId = savedId;
    SyncModifiedFlag();
    const MapGeoreference georeference = GetGeoreference();
    StoreGeoreference(path, georeference);
    if (georeference.IsSet() && !WriteGeoreferenceFiles(path, georeference)) {
        Prompts().Error(
            QStringLiteral("La carte est enregistrée, mais une erreur est survenue lors "
                           "de l'enregistrement de son géoréférencement"));
    }
    return true;
}

MapGeoreference CTessalyDoc::GetGeoreference() const
{
    MutexLock lock(m_state.csSettings);
    return m_state.settings.m_georeference;
}

void CTessalyDoc::SetGeoreference(const MapGeoreference& georeference)
{
    if (m_bSaving) {
        return;
    }
    {
        MutexLock lock(m_state.csSettings);
        m_state.settings.m_georeference = georeference;
    }
    StoreGeoreference(GetPathName(), georeference);
    UpdateAllViews();
}

MapSaveResult CTessalyDoc::SaveImageFile(const QString& path, MapFileFormat format,
                                         const WriteProgress& progress)
{
    MutexLock lock(m_state.csImage);
    if (!m_state.m_bImageValid.load() || m_state.m_image.isNull()) {
        return MapSaveResult::Failed;
    }
    return SaveMapImage(path, m_state.m_image, format, progress);
}

MapSaveResult CTessalyDoc::SaveRasterFile(const QString& path, std::uint64_t& savedId,
                                          const WriteProgress& progress)
{
    MutexLock lock(m_state.csRaster);
    if (!m_state.m_pRaster) {
        return MapSaveResult::Failed;
    }
    savedId = m_state.m_history.ContentId();
    return SaveMapRaster(path, m_state.m_pRaster.get(), progress);
}

MapSaveResult CTessalyDoc::RunSave(const std::function<MapSaveResult(const WriteProgress&)>& save)
{
    m_bSaving = true;
    m_receivers.PostPhase(PHASE_SAVE);
    // In thousandths, each posted once: a file's rows or bytes may not fit
    // the message, and the bar needs no finer steps.
    std::int64_t shown = -1;
    const WriteProgress progress = [this, &shown](std::int64_t done, std::int64_t total) {
        const std::int64_t steps = total > 0 ? done * kSaveProgressSteps / total : 0;
        if (steps != shown && steps < kSaveProgressSteps) {
            shown = steps;
            m_receivers.PostProgress(kSaveProgressSteps, static_cast<int>(steps));
        }
    };
    MapSaveResult result = MapSaveResult::Failed;
    QEventLoop loop;
    try {
        std::thread writer([&] {
            try {
                result = save(progress);
            } catch (const std::bad_alloc&) {
                result = MapSaveResult::Failed;
            }
            QCoreApplication::postEvent(&loop, new QuitLoopEvent);
        });
        loop.exec();
        writer.join();
    } catch (const std::system_error&) {
        result = save(progress); // no thread to spare: written here, the window waiting
    }
    m_receivers.PostProgress(0, 0);
    m_bSaving = false;
    return result;
}

bool CTessalyDoc::CommandAllowedWhileSaving(int id)
{
    switch (id) {
    case ID_APP_ABOUT:
    case ID_HELP_START:
    case ID_HELP_TOOLS:
    case ID_HELP_PRINCIPLE:
    case ID_CAPTURE_LIST:
    case ID_TOOL_MOVE:
    case ID_TOOL_ZOOM:
        return true;
    default:
        return false;
    }
}

// ---- Commands ----

void CTessalyDoc::OnFileSave()
{
    DoFileSave();
    UpdateTitle();
}

void CTessalyDoc::OnFileSaveAs()
{
    DoSave(QString());
    UpdateTitle();
}

QString CTessalyDoc::AskExportPath(const QString& filter, const QString& suffix)
{
    return Prompts().AskSavePath(QStringLiteral("Enregistrer sous"), GetTitle(),
                                 {filter, QStringLiteral("Images (*.jpg *.jpeg *.gif *.png *.bmp)"),
                                  QStringLiteral("Tous les fichiers (*.*)")},
                                 suffix);
}

void CTessalyDoc::OnFileSavePng()
{
    const QString path =
        AskExportPath(QStringLiteral("Fichiers Png (*.png)"), QStringLiteral("png"));
    if (!path.isEmpty()) {
        DoSave(path, true);
        UpdateTitle();
    }
}

void CTessalyDoc::OnFileSaveJpeg()
{
    const QString path =
        AskExportPath(QStringLiteral("Fichiers jpeg (*.jpeg *.jpg)"), QStringLiteral("jpeg"));
    if (!path.isEmpty()) {
        DoSave(path, true);
        UpdateTitle();
    }
}

bool CTessalyDoc::MapIdle() const
{
    if (!m_state.m_bMapShown.load() || m_bSaving || m_state.m_bAutoMove.load() || IsWorkerBusy() ||
        m_state.m_events.AnySignalled({evOpen, evCapture})) {
        return false;
    }
    MutexLock lock(m_state.csCaptureQueue);
    return m_state.m_aCaptureQueue.empty();
}

bool CTessalyDoc::CanUndo() const
{
    return m_state.m_bCanUndo.load() && MapIdle();
}

bool CTessalyDoc::CanRedo() const
{
    return m_state.m_bCanRedo.load() && MapIdle();
}

void CTessalyDoc::OnEditUndo()
{
    StepHistory(true);
}

void CTessalyDoc::OnEditRedo()
{
    StepHistory(false);
}

void CTessalyDoc::StepHistory(bool undo)
{
    if (!(undo ? CanUndo() : CanRedo())) {
        return;
    }
    bool applied = false;
    bool pixels = false;
    {
        MutexLock lock(m_state.csRaster);
        UndoStep* step = undo ? m_state.m_history.NextUndo() : m_state.m_history.NextRedo();
        if (step != nullptr && m_state.m_pRaster) {
            switch (step->kind) {
            case UndoStep::Kind::Merge:
            case UndoStep::Kind::Crop:
                pixels = true;
                applied = ApplyRasterStep(*step, undo);
                break;
            case UndoStep::Kind::Resolution:
                SwapResolution(*step);
                applied = true;
                break;
            case UndoStep::Kind::Scale:
                SwapScale(*step);
                applied = true;
                break;
            }
            if (applied) {
                std::swap(step->otherLastPos, m_state.m_ptLastPos);
                undo ? m_state.m_history.StepUndone() : m_state.m_history.StepRedone();
            }
        }
        m_state.PublishHistory();
    }
    if (!applied) {
        // Short of memory, or a step's file could not be read back.
        Prompts().Error(undo ? QStringLiteral("La dernière action n'a pas pu être annulée")
                             : QStringLiteral("L'action annulée n'a pas pu être rétablie"));
        return;
    }
    if (pixels) {
        m_state.m_events[evCancel].Reset();
        m_state.m_events[evEdit].Set();
    } else {
        SyncModifiedFlag();
        UpdateAllViews();
    }
}

bool CTessalyDoc::ApplyRasterStep(UndoStep& step, bool undo)
{
    const unsigned char* before = m_state.m_pRaster.get();
    const QSize size(RasterWidth(before), RasterRows(before));
    // The rows are the decoded image's and perhaps the display's.
    MutexLock imageLock(m_state.csImage);
    MutexLock displayLock(m_state.csDisplay);
    bool applied = false;
    try {
        applied = undo ? UndoRasterStep(step, m_state.m_pRaster)
                       : RedoRasterStep(step, m_state.m_pRaster);
    } catch (const std::bad_alloc&) {
        applied = false;
    }
    // The raster may be a new block, or the same one cropped.
    m_state.ShareRasterWithImage();
    const unsigned char* after = m_state.m_pRaster.get();
    // A merge inside the map changes its patch's pixels only.
    if (step.kind == UndoStep::Kind::Merge && after == before &&
        size == QSize(RasterWidth(after), RasterRows(after))) {
        m_state.m_displayPending.Add(QRect(step.left, step.top, step.width, step.height));
        if (applied) {
            m_state.m_levelFiles.Changed(
                after, {step.left, step.top, step.left + step.width, step.top + step.height});
        }
    } else {
        m_state.m_displayPending.AddWhole();
        if (applied) {
            m_state.m_levelFiles.Forget();
        }
    }
    return applied;
}

void CTessalyDoc::SwapScale(UndoStep& step)
{
    MutexLock lock(m_state.csSettings);
    const ScaleRatio scale{m_state.settings.m_nScaleNum, m_state.settings.m_nScaleDen};
    const ScaleRatio print{m_state.settings.m_nPrintScaleNum, m_state.settings.m_nPrintScaleDen};
    m_state.settings.m_nScaleNum = step.otherScale.numerator;
    m_state.settings.m_nScaleDen = step.otherScale.denominator;
    m_state.settings.m_nPrintScaleNum = step.otherPrintScale.numerator;
    m_state.settings.m_nPrintScaleDen = step.otherPrintScale.denominator;
    step.otherScale = scale;
    step.otherPrintScale = print;
}

void CTessalyDoc::SetModifiedFlag(bool modified)
{
    if (!modified) {
        m_nSavedContentId = m_state.m_nContentId.load();
    }
    CDocument::SetModifiedFlag(modified);
    modified ? m_autosaver.Request() : m_autosaver.Discard();
}

void CTessalyDoc::SyncModifiedFlag()
{
    const bool modified = m_state.m_nContentId.load() != m_nSavedContentId;
    CDocument::SetModifiedFlag(modified);
    modified ? m_autosaver.Request() : m_autosaver.Discard();
}

void CTessalyDoc::RestoreRecovered(const RecoveryData& data)
{
    ResetMap(false);
    m_receivers.SendToView(WM_MAP_SHOWN, 0, 0);
    MapOpenStruct request;
    request.nSize = data.raster.size();
    request.pData.reset(AllocateRaster(request.nSize));
    std::memcpy(request.pData.get(), data.raster.data(), request.nSize);
    request.ptLastPos = data.lastPos;
    {
        MutexLock lock(m_state.csSettings);
        m_state.settings.m_nScaleNum = data.scale.numerator;
        m_state.settings.m_nScaleDen = data.scale.denominator;
        m_state.settings.m_nPrintScaleNum = data.printScale.numerator;
        m_state.settings.m_nPrintScaleDen = data.printScale.denominator;
        m_state.settings.m_dDpi = data.dpi;
    }
    if (!data.path.isEmpty()) {
        SetPathName(data.path);
    }
    UpdateTitle();
    m_state.m_bMapStarted.store(true);
    QueueOpenRequest(std::move(request));
    // No state of this map was ever saved.
    m_nSavedContentId = ~std::uint64_t{0};
    m_autosaver.TakeOver();
    CDocument::SetModifiedFlag(true);
}

void CTessalyDoc::RegisterCommands(CommandRouter& router)
{
    using Target = CommandRouter::Target;
    router.SetHandler(Target::Document, ID_EDIT_UNDO, [this] { OnEditUndo(); });
    router.SetHandler(Target::Document, ID_EDIT_REDO, [this] { OnEditRedo(); });
    router.SetUpdateHandler(Target::Document, ID_EDIT_UNDO,
                            [this](CommandRouter::CommandState& state) {
                                state.bEnabled = CanUndo();
                                return true;
                            });
    router.SetUpdateHandler(Target::Document, ID_EDIT_REDO,
                            [this](CommandRouter::CommandState& state) {
                                state.bEnabled = CanRedo();
                                return true;
                            });
    router.SetHandler(Target::Document, ID_FILE_SAVE, [this] { OnFileSave(); });
    router.SetHandler(Target::Document, ID_FILE_SAVE_AS, [this] { OnFileSaveAs(); });
    router.SetHandler(Target::Document, ID_FILE_SAVE_PNG, [this] { OnFileSavePng(); });
    router.SetHandler(Target::Document, ID_FILE_SAVE_JPEG, [this] { OnFileSaveJpeg(); });
    router.SetGate([this](int id) { return !m_bSaving || CommandAllowedWhileSaving(id); });
}

void CTessalyDoc::UpdateTitle()
{
    SetTitle(TitleFromPath(GetPathName()));
}

QString CTessalyDoc::TitleFromPath(const QString& path)
{
    if (path.isEmpty()) {
        return QStringLiteral("Carte non enregistrée");
    }
    qsizetype separator = path.lastIndexOf(QLatin1Char('/'));
    if (separator < 0) {
        separator = path.lastIndexOf(QLatin1Char('\\'));
    }
    if (separator < 0 || separator == path.size() - 1) {
        return path;
    }
    return path.mid(separator + 1);
}

// ---- Map state ----

void CTessalyDoc::ResetMap(bool keepSettings)
{
    ResetMapState(keepSettings, !keepSettings, std::nullopt);
}

void CTessalyDoc::CapturesChanged()
{
    emit capturesChanged();
}

namespace {

// A change of the display bitmap handed from the worker to the document's
// own thread, marked for ThreadSanitizer as the messages are.
class DisplayChangeEvent : public QEvent
{
public:
    static QEvent::Type eventType()
    {
        static const int type = QEvent::registerEventType();
        return static_cast<QEvent::Type>(type);
    }

    explicit DisplayChangeEvent(const QRect& rect) : QEvent(eventType()), m_rect(rect) {}
    ~DisplayChangeEvent() override { MarkEventReceived(this); }

    QRect Rect() const
    {
        MarkEventReceived(this);
        return m_rect;
    }

private:
    QRect m_rect;
};

} // namespace

void CTessalyDoc::DisplayBitmapChanged(const QRect& rect)
{
    auto* event = new DisplayChangeEvent(rect);
    MarkEventPosted(event);
    QCoreApplication::postEvent(this, event);
}

bool CTessalyDoc::event(QEvent* event)
{
    if (event->type() == DisplayChangeEvent::eventType()) {
        emit displayBitmapChanged(static_cast<DisplayChangeEvent*>(event)->Rect());
        return true;
    }
    return CDocument::event(event);
}

void CTessalyDoc::ResetStoppedMap(int requestSerial)
{
    ResetMapState(false, false, requestSerial);
}

void CTessalyDoc::ResetMapState(bool keepSettings, bool signalCancel,
                                std::optional<int> workerRequestSerial)
{
    // Stop the running job first, so the sections below are free soon.
    if (signalCancel) {
        m_state.m_events[evCancel].Set();
    }
    {
        // The image first: once it is cleared, no display build can share
        // the raster freed below.
        MutexLock imageLock(m_state.csImage);
        m_state.ForgetImage();
        MutexLock lock(m_state.csDisplay);
        m_state.m_bDisplayValid.store(false);
        m_state.m_displayBitmap = QImage();
        m_state.m_displayLevels.Clear();
    }
    if (keepSettings) {
        return;
    }
    m_state.m_bMapStarted.store(false);
    const ScaleRatio scale = ScaleFromSettings();
    {
        MutexLock lock(m_state.csSettings);
        m_state.settings.m_dZoom = 1.0;
        m_state.settings.m_dDpi = 0;
        m_state.m_bAutoMove.store(false);
        m_state.settings.m_nMapWidth = m_state.settings.m_nMapHeight = 0;
        m_state.settings.m_nDisplayWidth = m_state.settings.m_nDisplayHeight = 0;
        m_state.m_bReducedDisplay.store(false);
        m_state.settings.m_nScaleNum = m_state.settings.m_nPrintScaleNum = scale.numerator;
        m_state.settings.m_nScaleDen = m_state.settings.m_nPrintScaleDen = scale.denominator;
        m_state.settings.m_strSourcePath.clear();
        m_state.settings.m_georeference = MapGeoreference{};
        m_state.m_bMapShown.store(false);
    }
    if (!workerRequestSerial) {
        ClearPathName();
    } else {
        // The path belongs to the user-interface thread; a request queued
        // meanwhile has a path of its own, which must stay.
        QMetaObject::invokeMethod(
            this,
            [this, serial = *workerRequestSerial] {
                MutexLock lock(m_state.csOpenQueue);
                if (m_state.m_nRequestSerial == serial) {
                    ClearPathName();
                }
            },
            Qt::QueuedConnection);
    }
    {
        MutexLock lock(m_state.csRaster);
        m_state.m_pRaster.reset();
        m_state.m_ptLastPos = QPoint(0, 0);
        m_state.m_history.Clear();
        m_state.PublishHistory();
    }
    m_state.m_captureLog.Clear();
    emit capturesChanged();
    if (!m_state.m_events[evQuit].IsSignalled()) {
        m_receivers.PostToView(WM_MAP_OPEN_FAILED, OPEN_STOPPED, 0);
    }
}

int CTessalyDoc::GetMapWidth() const
{
    MutexLock lock(m_state.csSettings);
    return m_state.settings.m_nMapWidth;
}

int CTessalyDoc::GetMapHeight() const
{
    MutexLock lock(m_state.csSettings);
    return m_state.settings.m_nMapHeight;
}

QSize CTessalyDoc::GetZoomedSize() const
{
    return m_state.ZoomedSize();
}

QPoint CTessalyDoc::ToZoomed(int x, int y) const
{
    MutexLock lock(m_state.csSettings);
    return {static_cast<int>(x * m_state.settings.m_dZoom + 0.5),
            static_cast<int>(y * m_state.settings.m_dZoom + 0.5)};
}

unsigned CTessalyDoc::GetDisplayWidth() const
{
    MutexLock lock(m_state.csSettings);
    return m_state.settings.m_nDisplayWidth;
}

unsigned CTessalyDoc::GetDisplayHeight() const
{
    MutexLock lock(m_state.csSettings);
    return m_state.settings.m_nDisplayHeight;
}

const QImage* CTessalyDoc::LockDisplayBitmap() const
{
    m_state.csDisplay.lock();
    if (!m_state.m_bImageValid.load() || !m_state.m_bDisplayValid.load() ||
        m_state.m_displayBitmap.isNull()) {
        m_state.csDisplay.unlock();
        return nullptr;
    }
    return &m_state.m_displayBitmap;
}

void CTessalyDoc::UnlockDisplayBitmap() const
{
    m_state.csDisplay.unlock();
}

const DisplayLevels& CTessalyDoc::GetDisplayLevels() const
{
    return m_state.m_displayLevels;
}

const QImage* CTessalyDoc::LockImage() const
{
    m_state.csImage.lock();
    return m_state.m_bImageValid.load() && !m_state.m_image.isNull() ? &m_state.m_image : nullptr;
}

void CTessalyDoc::UnlockImage() const
{
    m_state.csImage.unlock();
}

const unsigned char* CTessalyDoc::LockRaster() const
{
    m_state.csRaster.lock();
    return m_state.m_pRaster.get();
}

void CTessalyDoc::UnlockRaster() const
{
    m_state.csRaster.unlock();
}

bool CTessalyDoc::IsWorkerBusy() const
{
    return m_state.m_bOpenBusy.load() || m_state.m_bEditBusy.load() ||
           m_state.m_bDisplayBusy.load();
}

// ---- Display format ----

void CTessalyDoc::ReplaceDisplayFormat(const QImage& format)
{
    MutexLock lock(m_state.csFormat);
    m_state.m_bDisplayValid.store(false);
    m_state.m_bFormatValid.store(false);
    m_state.m_formatBitmap = format;
    m_state.m_bFormatValid.store(!format.isNull());
}

void CTessalyDoc::SetDisplayFormat(const QImage& format)
{
    {
        MutexLock lock(m_state.csFormat);
        if (m_state.m_bFormatValid.load() && format.depth() == m_state.m_formatBitmap.depth()) {
            return;
        }
    }
    ReplaceDisplayFormat(format);
    RequestDisplay();
}

void CTessalyDoc::RequestDisplay()
{
    {
        MutexLock lock(m_state.csDisplayQueue);
        m_state.m_aDisplayQueue.push_back(DISPLAY_RECOMPUTE);
    }
    m_state.m_events[evCancel].Reset();
    m_state.m_events[evDisplay].Set();
}

// ---- Zoom ----

double CTessalyDoc::GetZoom() const
{
    MutexLock lock(m_state.csSettings);
    return m_state.settings.m_dZoom;
}

QSize CTessalyDoc::ZoomIn()
{
    MutexLock lock(m_state.csSettings);
    for (std::size_t i = 0; i + 1 < kZoomLadder.size(); ++i) {
        if (m_state.settings.m_dZoom == kZoomLadder[i]) {
            if (!(m_state.m_bReducedDisplay.load() && m_state.settings.m_dZoom >= 3)) {
                m_state.settings.m_dZoom = kZoomLadder[i + 1];
            }
            break;
        }
    }
    return DocState::Zoomed(m_state.settings.m_dZoom, m_state.settings.m_nMapWidth,
                            m_state.settings.m_nMapHeight);
}

QSize CTessalyDoc::ZoomOut()
{
    MutexLock lock(m_state.csSettings);
    for (std::size_t i = 1; i < kZoomLadder.size(); ++i) {
        if (m_state.settings.m_dZoom == kZoomLadder[i]) {
            m_state.settings.m_dZoom = kZoomLadder[i - 1];
            break;
        }
    }
    return DocState::Zoomed(m_state.settings.m_dZoom, m_state.settings.m_nMapWidth,
                            m_state.settings.m_nMapHeight);
}

// ---- Scale and resolution ----

double CTessalyDoc::GetResolution() const
{
    MutexLock lock(m_state.csSettings);
    return m_state.settings.m_dDpi;
}

ScaleRatio CTessalyDoc::GetScale() const
{
    MutexLock lock(m_state.csSettings);
    return {m_state.settings.m_nScaleNum, m_state.settings.m_nScaleDen};
}

void CTessalyDoc::SetScale(int numerator, int denominator)
{
    if (!m_state.m_bMapShown.load() || m_bSaving) {
        return;
    }
    const ScaleRatio reduced = ReduceRatio(numerator, denominator);
    if (reduced.numerator == 0 || reduced.denominator == 0) {
        return;
    }
    bool changed = false;
    UndoStep step;
    step.kind = UndoStep::Kind::Scale;
    MutexLock rasterLock(m_state.csRaster);
    {
        MutexLock lock(m_state.csSettings);
        step.otherScale = {m_state.settings.m_nScaleNum, m_state.settings.m_nScaleDen};
        step.otherPrintScale = {m_state.settings.m_nPrintScaleNum,
                                m_state.settings.m_nPrintScaleDen};
        if (reduced.denominator != m_state.settings.m_nScaleDen) {
            m_state.settings.m_nScaleDen = m_state.settings.m_nPrintScaleDen = reduced.denominator;
            changed = true;
        }
        if (reduced.numerator != m_state.settings.m_nScaleNum) {
            m_state.settings.m_nScaleNum = m_state.settings.m_nPrintScaleNum = reduced.numerator;
            changed = true;
        }
    }
    if (changed) {
        step.otherLastPos = m_state.m_ptLastPos;
        m_state.RecordStep(std::move(step), false);
    }
    rasterLock.Unlock();
    if (changed) {
        WriteMapSetting(QStringLiteral("LastScaleNumerator"), reduced.numerator);
        WriteMapSetting(QStringLiteral("LastScaleDenominator"), reduced.denominator);
        UpdateAllViews();
    }
}

void CTessalyDoc::SetResolution(double dpi)
{
    if (!m_state.m_bMapShown.load() || m_bSaving || !(dpi > 0.5)) {
        return;
    }
    const std::int32_t pels = DpiToPelsPerMeter(dpi);
    UndoStep step;
    step.kind = UndoStep::Kind::Resolution;
    step.otherDpi = dpi;
    step.otherPelsX = step.otherPelsY = pels;
    bool changed = false;
    {
        MutexLock lock(m_state.csRaster);
        changed = GetResolution() != dpi;
        SwapResolution(step);
        if (changed) {
            step.otherLastPos = m_state.m_ptLastPos;
            m_state.RecordStep(std::move(step));
        }
    }
    if (changed) {
        WriteMapSetting(QStringLiteral("LastDPI"), static_cast<int>(dpi));
        SyncModifiedFlag();
        UpdateAllViews();
    }
}

void CTessalyDoc::SwapResolution(UndoStep& step)
{
    double dpi;
    {
        MutexLock lock(m_state.csSettings);
        dpi = m_state.settings.m_dDpi;
        m_state.settings.m_dDpi = step.otherDpi;
    }
    std::int32_t pelsX = 0;
    std::int32_t pelsY = 0;
    if (unsigned char* raster = m_state.m_pRaster.get()) {
        pelsX = RasterGetInt(raster, RasterField::kXPelsPerMeter);
        pelsY = RasterGetInt(raster, RasterField::kYPelsPerMeter);
        RasterSetInt(raster, RasterField::kXPelsPerMeter, step.otherPelsX);
        RasterSetInt(raster, RasterField::kYPelsPerMeter, step.otherPelsY);
    }
    {
        // The PNG and JPEG exports write the decoded image's resolution.
        MutexLock lock(m_state.csImage);
        if (!m_state.m_image.isNull()) {
            m_state.m_image.setDotsPerMeterX(step.otherPelsX);
            m_state.m_image.setDotsPerMeterY(step.otherPelsY);
        }
    }
    step.otherDpi = dpi;
    step.otherPelsX = pelsX;
    step.otherPelsY = pelsY;
}

ScaleRatio CTessalyDoc::GetPrintScale() const
{
    MutexLock lock(m_state.csSettings);
    return {m_state.settings.m_nPrintScaleNum, m_state.settings.m_nPrintScaleDen};
}

void CTessalyDoc::SetPrintScale(int numerator, int denominator)
{
    const ScaleRatio reduced = ReduceRatio(numerator, denominator);
    MutexLock lock(m_state.csSettings);
    m_state.settings.m_nPrintScaleNum = reduced.numerator;
    m_state.settings.m_nPrintScaleDen = reduced.denominator;
}

// ---- Edits ----

void CTessalyDoc::CropMap(const DocRect& rect)
{
    if (m_bSaving) {
        return;
    }
    {
        MutexLock lock(m_state.csRaster);
        if (!m_state.m_pRaster) {
            return;
        }
        // The crop changes the geometry of the rows the image, and perhaps
        // the display, show.
        MutexLock imageLock(m_state.csImage);
        MutexLock displayLock(m_state.csDisplay);
        try {
            UndoStep step = CropStep(m_state.m_pRaster.get(), rect);
            m_state.ShareRasterWithImage();
            if (step.width == 0) {
                return;
            }
            m_state.m_displayPending.AddWhole();
            step.otherLastPos = m_state.m_ptLastPos;
            m_state.RecordStep(std::move(step));
        } catch (const std::bad_alloc&) {
            // No room to keep the parts cut off: the crop cannot be undone.
            const bool cropped = CropInPlace(m_state.m_pRaster.get(), rect.left, rect.top,
                                             rect.right, rect.bottom) != 0;
            m_state.ShareRasterWithImage();
            if (!cropped) {
                return;
            }
            m_state.m_displayPending.AddWhole();
            m_state.RecordStep(std::nullopt);
        }
        m_state.m_levelFiles.Forget();
    }
    {
        MutexLock lock(m_state.csSettings);
        MapGeoreference& georeference = m_state.settings.m_georeference;
        if (georeference.IsSet()) {
            georeference = georeference.Shifted(rect.left, rect.top);
        }
    }
    m_state.m_captureLog.Shift(-rect.left, -rect.top);
    emit capturesChanged();
    m_state.m_events[evCancel].Reset();
    m_state.m_events[evEdit].Set();
}

void CTessalyDoc::EraseZone(const DocRect& rect)
{
    if (m_bSaving) {
        return;
    }
    unsigned char* patchBlock = nullptr;
    try {
        if (!CreateRaster(rect.Width(), rect.Height(), 0, 255, &patchBlock)) {
            return;
        }
    } catch (const std::bad_alloc&) {
        return;
    }
    const RasterPtr patch(patchBlock);
    {
        MutexLock lock(m_state.csRaster);
        if (!m_state.m_pRaster) {
            return;
        }
        std::optional<UndoStep> step = MergeStepFor(m_state.m_pRaster.get(), patch.get(), rect.left,
                                                    rect.top, m_state.m_ptLastPos);
        if (!m_state.FuseIntoMap(patch.get(), rect.left, rect.top, nullptr)) {
            return;
        }
        m_state.RecordStep(std::move(step));
    }
    m_state.m_events[evCancel].Reset();
    m_state.m_events[evEdit].Set();
}

void CTessalyDoc::RequestStop()
{
    m_state.m_events[evCancel].Set();
}

// ---- Capture ----

void CTessalyDoc::SetCaptureTarget(TargetWindow window, const DocRect& area,
                                   std::vector<MaskRect> masks)
{
    m_hTargetWnd = window;
    m_rcCapture = area;
    m_captureMasks = std::move(masks);
}

bool CTessalyDoc::QueueCapture(RasterPtr grab)
{
    if (!grab || !CropInPlace(grab.get(), m_rcCapture.left, m_rcCapture.top, m_rcCapture.right,
                              m_rcCapture.bottom)) {
        return false;
    }
    const bool moving = m_state.m_bAutoMove.load();
    QueueCaptureImage(std::move(grab), moving ? m_autoMove.m_nHintX : 0,
                      moving ? m_autoMove.m_nHintY : 0, m_captureMasks);
    return true;
}

void CTessalyDoc::QueueCaptureImage(RasterPtr image, int hintX, int hintY,
                                    std::vector<MaskRect> masks)
{
    if (!image) {
        return;
    }
    const bool first = !m_state.m_bMapStarted.load();
    if (first) {
        // The map starts as this capture: what its masks hide is not map.
        WhitenMasks(image.get(), MaskList{masks.data(), static_cast<int>(masks.size())});
    }
    MapOpenStruct request;
    request.nSize = RasterFileSize(image.get());
    request.pData = std::move(image);
    if (first) {
        m_state.m_bMapStarted.store(true);
        QueueOpenRequest(std::move(request));
        return;
    }
    request.nHintX = hintX;
    request.nHintY = hintY;
    request.masks = std::move(masks);
    {
        MutexLock lock(m_state.csCaptureQueue);
        m_state.m_aCaptureQueue.push_back(std::move(request));
    }
    m_state.m_events[evCancel].Reset();
    m_state.m_events[evCapture].Set();
}

QPoint CTessalyDoc::GetLastPos() const
{
    MutexLock lock(m_state.csRaster);
    return m_state.m_ptLastPos;
}

void CTessalyDoc::StopAutoMove()
{
    m_state.m_bAutoMove.store(false);
    m_autoMove.m_nDelay = 0;
}
