#include "document/TessalyDoc.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QMetaObject>
#include <QSaveFile>
#include <QScreen>
#include <QThread>

#include "document/CommandIds.h"
#include "document/CommandRouter.h"
#include "document/DocMessages.h"
#include "document/MapFiles.h"
#include "document/ProgramSettings.h"
#include "document/UserPrompts.h"
#include "raster/Fusion.h"

namespace {

const QString kSaveError =
    QStringLiteral("Une erreur est survenue lors de l'enregistrement de la carte");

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

QSize Zoomed(double zoom, int width, int height)
{
    auto z = [zoom](int v) { return static_cast<int>(zoom * static_cast<unsigned>(v) + 0.5); };
    return {z(width), z(height)};
}

bool OnUiThread(const QObject* object)
{
    return QThread::currentThread() == object->thread();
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

} // namespace

// Progress of the engine and the jobs, posted to the status bar.
class CTessalyDoc::StatusProgress final : public ProgressSink
{
public:
    explicit StatusProgress(const CTessalyDoc& doc) : m_doc(doc) {}
    void PostProgress(int total, int done) override { m_doc.PostProgress(total, done); }

private:
    const CTessalyDoc& m_doc;
};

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
    : CDocument({QStringLiteral("Fichiers bitmap (*.bmp)")}, QStringLiteral("bmp"), parent),
      m_pProgress(std::make_unique<StatusProgress>(*this))
{
    static std::once_flag limitOnce;
    std::call_once(limitOnce, [] {
        if (g_imageMemoryLimit.load() == 0) {
            ApplyImageMemoryLimit(DefaultImageMemoryLimit());
        }
    });
    const ScaleRatio scale = ScaleFromSettings();
    m_nScaleNum = m_nPrintScaleNum = scale.numerator;
    m_nScaleDen = m_nPrintScaleDen = scale.denominator;
    m_worker = std::thread([this] { WorkerMain(); });
}

CTessalyDoc::~CTessalyDoc()
{
    m_events[evQuit].Set();
    if (m_worker.joinable()) {
        m_worker.join();
    }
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
    m_nDisplayBudget.store(bytes);
}

std::int64_t CTessalyDoc::DisplayBudget() const
{
    const std::int64_t budget = m_nDisplayBudget.load();
    return budget > 0 ? budget : PhysicalMemoryBytes() / 4;
}

// ---- Receivers and messages ----

void CTessalyDoc::SetView(QObject* view)
{
    std::lock_guard lock(m_csReceivers);
    m_pView = view;
}

void CTessalyDoc::SetMainFrame(QObject* mainFrame)
{
    std::lock_guard lock(m_csReceivers);
    m_pMainFrame = mainFrame;
}

void CTessalyDoc::SetStatusBar(QObject* statusBar)
{
    std::lock_guard lock(m_csReceivers);
    m_pStatusBar = statusBar;
}

void CTessalyDoc::PostToView(int message, qintptr wParam, qintptr lParam) const
{
    QPointer<QObject> view;
    {
        std::lock_guard lock(m_csReceivers);
        view = m_pView;
    }
    PostDocMessage(view, message, wParam, lParam);
}

void CTessalyDoc::SendToView(int message, qintptr wParam, qintptr lParam) const
{
    QPointer<QObject> view;
    {
        std::lock_guard lock(m_csReceivers);
        view = m_pView;
    }
    if (QObject* target = view.data()) {
        DocMessageEvent event(message, wParam, lParam);
        QCoreApplication::sendEvent(target, &event);
    }
}

void CTessalyDoc::PostCommand(int commandId) const
{
    QPointer<QObject> frame;
    {
        std::lock_guard lock(m_csReceivers);
        frame = m_pMainFrame;
    }
    PostDocMessage(frame, WM_COMMAND_MESSAGE, commandId, 0);
}

void CTessalyDoc::PostPhase(int phase) const
{
    QPointer<QObject> bar;
    {
        std::lock_guard lock(m_csReceivers);
        bar = m_pStatusBar;
    }
    PostDocMessage(bar, WM_PHASE, phase, 0);
}

void CTessalyDoc::PostProgress(int total, int done) const
{
    QPointer<QObject> bar;
    {
        std::lock_guard lock(m_csReceivers);
        bar = m_pStatusBar;
    }
    PostDocMessage(bar, WM_PROGRESS, total, done);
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
    SendToView(WM_MAP_SHOWN, 0, 0);
    SetModifiedFlag(false);
    {
        std::lock_guard lock(csRaster);
        m_ptLastPos = QPoint(0, 0);
    }
    // Marked started before the worker can see the request, so that a quick
    // failure's clearing of the flag is not undone afterwards.
    m_bMapStarted.store(true);
    {
        std::lock_guard lock(csSettings);
        m_strSourcePath = path;
    }
    {
        std::lock_guard lock(csOpenQueue);
        MapOpenStruct request;
        request.strPath = path;
        m_aOpenQueue.push_back(std::move(request));
        ++m_nRequestSerial;
    }
    m_events[evCancel].Reset();
    m_events[evOpen].Set();
    return true;
}

void CTessalyDoc::OnCloseDocument()
{
    m_events[evQuit].Set();
    if (m_worker.joinable()) {
        m_worker.join();
    }
    ResetMap(false);
    SendToView(WM_MAP_SHOWN, 0, 0);
    SetModifiedFlag(false);
    CDocument::OnCloseDocument();
}

bool CTessalyDoc::OnSaveDocument(const QString& path)
{
    WaitCursor wait;
    const QString lower = path.toLower();
    const qsizetype dot = lower.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot >= 0 ? lower.mid(dot) : QString();
    bool saved;
    if (extension.startsWith(QLatin1String(".png"))) {
        if (!QImageWriter::supportedImageFormats().contains("png")) {
            Prompts().Error(QStringLiteral("Erreur : Encodeur PNG non trouvé !"));
            return false;
        }
        saved = SaveImageFile(path, false);
    } else if (extension.startsWith(QLatin1String(".jpg")) ||
               extension.startsWith(QLatin1String(".jpeg"))) {
        saved = SaveImageFile(path, true);
    } else {
        {
            std::lock_guard lock(csRaster);
            if (!m_pRaster) {
                return false;
            }
        }
        saved = SaveRasterFile(path);
    }
    if (!saved) {
        Prompts().Error(kSaveError);
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

bool CTessalyDoc::SaveImageFile(const QString& path, bool jpeg)
{
    std::lock_guard lock(csImage);
    if (!m_bImageValid.load() || m_image.isNull()) {
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    bool written;
    if (jpeg) {
        written = WriteJpeg(m_image, &file, 75, "Quarvel Tessaly");
    } else {
        QImageWriter writer(&file, "png");
        written = writer.write(m_image);
    }
    if (!written) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool CTessalyDoc::SaveRasterFile(const QString& path)
{
    std::lock_guard lock(csRaster);
    if (!m_pRaster) {
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    if (!WriteRasterBmp(m_pRaster.get(), &file)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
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

void CTessalyDoc::RegisterCommands(CommandRouter& router)
{
    using Target = CommandRouter::Target;
    router.SetHandler(Target::Document, ID_FILE_SAVE, [this] { OnFileSave(); });
    router.SetHandler(Target::Document, ID_FILE_SAVE_AS, [this] { OnFileSaveAs(); });
    router.SetHandler(Target::Document, ID_FILE_SAVE_PNG, [this] { OnFileSavePng(); });
    router.SetHandler(Target::Document, ID_FILE_SAVE_JPEG, [this] { OnFileSaveJpeg(); });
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
    ResetMapState(keepSettings, !keepSettings);
}

void CTessalyDoc::ResetMapState(bool keepSettings, bool signalCancel)
{
    // Stop the running job first, so the sections below are free soon.
    if (signalCancel) {
        m_events[evCancel].Set();
    }
    {
        std::lock_guard lock(csDisplay);
        m_bDisplayValid.store(false);
        m_displayBitmap = QImage();
    }
    {
        std::lock_guard lock(csImage);
        m_bImageValid.store(false);
        m_image = QImage();
        m_nImageWidth = m_nImageHeight = 0;
    }
    if (keepSettings) {
        return;
    }
    m_bMapStarted.store(false);
    const ScaleRatio scale = ScaleFromSettings();
    {
        std::lock_guard lock(csSettings);
        m_dZoom = 1.0;
        m_dDpi = 0;
        m_bAutoMove.store(false);
        m_nMapWidth = m_nMapHeight = 0;
        m_nDisplayWidth = m_nDisplayHeight = 0;
        m_bReducedDisplay.store(false);
        m_nScaleNum = m_nPrintScaleNum = scale.numerator;
        m_nScaleDen = m_nPrintScaleDen = scale.denominator;
        m_strSourcePath.clear();
        m_bMapShown.store(false);
    }
    if (OnUiThread(this)) {
        ClearPathName();
    } else {
        // The path belongs to the user-interface thread; a request queued
        // meanwhile has a path of its own, which must stay.
        const int serial = m_nRequestSerial;
        QMetaObject::invokeMethod(
            this,
            [this, serial] {
                std::lock_guard lock(csOpenQueue);
                if (m_nRequestSerial == serial) {
                    ClearPathName();
                }
            },
            Qt::QueuedConnection);
    }
    {
        std::lock_guard lock(csRaster);
        m_pRaster.reset();
        m_ptLastPos = QPoint(0, 0);
    }
    if (!m_events[evQuit].IsSignalled()) {
        PostToView(WM_MAP_OPEN_FAILED, 2, 0);
    }
}

int CTessalyDoc::GetMapWidth() const
{
    std::lock_guard lock(csSettings);
    return m_nMapWidth;
}

int CTessalyDoc::GetMapHeight() const
{
    std::lock_guard lock(csSettings);
    return m_nMapHeight;
}

QSize CTessalyDoc::GetZoomedSize() const
{
    std::lock_guard lock(csSettings);
    return Zoomed(m_dZoom, m_nMapWidth, m_nMapHeight);
}

QPoint CTessalyDoc::ToZoomed(int x, int y) const
{
    std::lock_guard lock(csSettings);
    return {static_cast<int>(x * m_dZoom + 0.5), static_cast<int>(y * m_dZoom + 0.5)};
}

unsigned CTessalyDoc::GetDisplayWidth() const
{
    std::lock_guard lock(csSettings);
    return m_nDisplayWidth;
}

unsigned CTessalyDoc::GetDisplayHeight() const
{
    std::lock_guard lock(csSettings);
    return m_nDisplayHeight;
}

const QImage* CTessalyDoc::LockDisplayBitmap() const
{
    csDisplay.lock();
    if (!m_bImageValid.load() || !m_bDisplayValid.load() || m_displayBitmap.isNull()) {
        csDisplay.unlock();
        return nullptr;
    }
    return &m_displayBitmap;
}

void CTessalyDoc::UnlockDisplayBitmap() const
{
    csDisplay.unlock();
}

const QImage* CTessalyDoc::LockImage() const
{
    csImage.lock();
    return m_bImageValid.load() && !m_image.isNull() ? &m_image : nullptr;
}

void CTessalyDoc::UnlockImage() const
{
    csImage.unlock();
}

const unsigned char* CTessalyDoc::LockRaster() const
{
    csRaster.lock();
    return m_pRaster.get();
}

void CTessalyDoc::UnlockRaster() const
{
    csRaster.unlock();
}

bool CTessalyDoc::IsWorkerBusy() const
{
    return m_bOpenBusy.load() || m_bEditBusy.load() || m_bDisplayBusy.load();
}

// ---- Display format ----

void CTessalyDoc::ReplaceDisplayFormat(const QImage& format)
{
    std::lock_guard lock(csFormat);
    m_bDisplayValid.store(false);
    m_bFormatValid.store(false);
    m_formatBitmap = format;
    m_bFormatValid.store(!format.isNull());
}

void CTessalyDoc::SetDisplayFormat(const QImage& format)
{
    {
        std::lock_guard lock(csFormat);
        if (m_bFormatValid.load() && format.depth() == m_formatBitmap.depth()) {
            return;
        }
    }
    ReplaceDisplayFormat(format);
    RequestDisplay();
}

void CTessalyDoc::RequestDisplay()
{
    {
        std::lock_guard lock(csDisplayQueue);
        m_aDisplayQueue.push_back(4);
    }
    m_events[evCancel].Reset();
    m_events[evDisplay].Set();
}

// ---- Zoom ----

double CTessalyDoc::GetZoom() const
{
    std::lock_guard lock(csSettings);
    return m_dZoom;
}

QSize CTessalyDoc::ZoomIn()
{
    std::lock_guard lock(csSettings);
    for (std::size_t i = 0; i + 1 < kZoomLadder.size(); ++i) {
        if (m_dZoom == kZoomLadder[i]) {
            if (!(m_bReducedDisplay.load() && m_dZoom >= 3)) {
                m_dZoom = kZoomLadder[i + 1];
            }
            break;
        }
    }
    return Zoomed(m_dZoom, m_nMapWidth, m_nMapHeight);
}

QSize CTessalyDoc::ZoomOut()
{
    std::lock_guard lock(csSettings);
    for (std::size_t i = 1; i < kZoomLadder.size(); ++i) {
        if (m_dZoom == kZoomLadder[i]) {
            m_dZoom = kZoomLadder[i - 1];
            break;
        }
    }
    return Zoomed(m_dZoom, m_nMapWidth, m_nMapHeight);
}

// ---- Scale and resolution ----

double CTessalyDoc::GetResolution() const
{
    std::lock_guard lock(csSettings);
    return m_dDpi;
}

ScaleRatio CTessalyDoc::GetScale() const
{
    std::lock_guard lock(csSettings);
    return {m_nScaleNum, m_nScaleDen};
}

void CTessalyDoc::SetScale(int numerator, int denominator)
{
    if (!m_bMapShown.load()) {
        return;
    }
    const ScaleRatio reduced = ReduceRatio(numerator, denominator);
    if (reduced.numerator == 0 || reduced.denominator == 0) {
        return;
    }
    bool changed = false;
    {
        std::lock_guard lock(csSettings);
        if (reduced.denominator != m_nScaleDen) {
            m_nScaleDen = m_nPrintScaleDen = reduced.denominator;
            changed = true;
        }
        if (reduced.numerator != m_nScaleNum) {
            m_nScaleNum = m_nPrintScaleNum = reduced.numerator;
            changed = true;
        }
    }
    if (changed) {
        WriteMapSetting(QStringLiteral("LastScaleNumerator"), reduced.numerator);
        WriteMapSetting(QStringLiteral("LastScaleDenominator"), reduced.denominator);
        UpdateAllViews();
    }
}

void CTessalyDoc::SetResolution(double dpi)
{
    if (!m_bMapShown.load() || !(dpi > 0.5)) {
        return;
    }
    bool changed = false;
    {
        std::lock_guard lock(csSettings);
        if (dpi != m_dDpi) {
            m_dDpi = dpi;
            changed = true;
        }
    }
    const std::int32_t pels = DpiToPelsPerMeter(dpi);
    {
        std::lock_guard lock(csRaster);
        if (m_pRaster) {
            RasterSetInt(m_pRaster.get(), RasterField::kXPelsPerMeter, pels);
            RasterSetInt(m_pRaster.get(), RasterField::kYPelsPerMeter, pels);
        }
    }
    {
        // The PNG and JPEG exports write the decoded image's resolution.
        std::lock_guard lock(csImage);
        if (!m_image.isNull()) {
            m_image.setDotsPerMeterX(pels);
            m_image.setDotsPerMeterY(pels);
        }
    }
    if (changed) {
        WriteMapSetting(QStringLiteral("LastDPI"), static_cast<int>(dpi));
        SetModifiedFlag(true);
        UpdateAllViews();
    }
}

ScaleRatio CTessalyDoc::GetPrintScale() const
{
    std::lock_guard lock(csSettings);
    return {m_nPrintScaleNum, m_nPrintScaleDen};
}

void CTessalyDoc::SetPrintScale(int numerator, int denominator)
{
    const ScaleRatio reduced = ReduceRatio(numerator, denominator);
    std::lock_guard lock(csSettings);
    m_nPrintScaleNum = reduced.numerator;
    m_nPrintScaleDen = reduced.denominator;
}

// ---- Edits ----

void CTessalyDoc::CropMap(const DocRect& rect)
{
    {
        std::lock_guard lock(csRaster);
        if (!m_pRaster ||
            !CropInPlace(m_pRaster.get(), rect.left, rect.top, rect.right, rect.bottom)) {
            return;
        }
    }
    m_events[evCancel].Reset();
    m_events[evEdit].Set();
}

void CTessalyDoc::EraseZone(const DocRect& rect)
{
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
        std::lock_guard lock(csRaster);
        unsigned char* result = nullptr;
        if (!m_pRaster ||
            !FuseImages(m_pRaster.get(), patch.get(), rect.left, rect.top, &result, nullptr)) {
            return;
        }
        if (result != m_pRaster.get()) {
            m_pRaster.reset(result);
        }
    }
    m_events[evCancel].Reset();
    m_events[evEdit].Set();
}

void CTessalyDoc::RequestStop()
{
    m_events[evCancel].Set();
}

// ---- Capture ----

void CTessalyDoc::SetCaptureTarget(TargetWindow window, const DocRect& area)
{
    m_hTargetWnd = window;
    m_rcCapture = area;
}

bool CTessalyDoc::QueueCapture(RasterPtr grab)
{
    if (!grab || !CropInPlace(grab.get(), m_rcCapture.left, m_rcCapture.top, m_rcCapture.right,
                              m_rcCapture.bottom)) {
        return false;
    }
    const bool moving = m_bAutoMove.load();
    QueueCaptureImage(std::move(grab), moving ? m_autoMove.m_nHintX : 0,
                      moving ? m_autoMove.m_nHintY : 0);
    return true;
}

void CTessalyDoc::QueueCaptureImage(RasterPtr image, int hintX, int hintY)
{
    if (!image) {
        return;
    }
    MapOpenStruct request;
    request.nSize = RasterFileSize(image.get());
    request.pData = std::move(image);
    if (!m_bMapStarted.load()) {
        m_bMapStarted.store(true);
        {
            std::lock_guard lock(csOpenQueue);
            m_aOpenQueue.push_back(std::move(request));
            ++m_nRequestSerial;
        }
        m_events[evCancel].Reset();
        m_events[evOpen].Set();
        return;
    }
    request.nHintX = hintX;
    request.nHintY = hintY;
    {
        std::lock_guard lock(csCaptureQueue);
        m_aCaptureQueue.push_back(std::move(request));
    }
    m_events[evCancel].Reset();
    m_events[evCapture].Set();
}

QPoint CTessalyDoc::GetLastPos() const
{
    std::lock_guard lock(csRaster);
    return m_ptLastPos;
}

void CTessalyDoc::StopAutoMove()
{
    m_bAutoMove.store(false);
    m_autoMove.m_nDelay = 0;
}
