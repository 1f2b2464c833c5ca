#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include <QFile>
#include <QPainter>
#include <QRegion>

#include "document/BgrToXrgb.h"
#include "document/CommandIds.h"
#include "document/DisplayProgress.h"
#include "document/DocMessages.h"
#include "document/DocWorker.h"
#include "document/LevelFileReader.h"
#include "document/MapFiles.h"
#include "document/OpenBudget.h"
#include "document/ProgramSettings.h"
#include "document/TessalyDoc.h"
#include "raster/Placement.h"
#include "raster/ReducedLevels.h"
#include "raster/RowMoves.h"

namespace {

constexpr qint64 kReadChunk = 32768;
constexpr int kBandRows = DisplayProgress::kBandRows;
constexpr int kMaxDisplayFactor = 16;

int LastDpiSetting()
{
    QSettings settings = ProgramSettings();
    return settings.value(QStringLiteral("MapSettings/LastDPI"), 96).toInt();
}

std::int64_t BytesPerLine(int width, QImage::Format format)
{
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    return (static_cast<std::int64_t>(width) * depth + 31) / 32 * 4;
}

// Bytes a display of width x height pixels in format holds, with the
// reductions kept beside it.
std::int64_t DisplayBytes(int width, int height, QImage::Format format)
{
    return BytesPerLine(width, format) * height +
           DisplayLevels::BytesFor(QSize(width, height), format);
}

// The reduction (1, 2, 4, 8 or 16) of the largest display of a map of that
// size whose memory fits budget; 0 when none does.
int BudgetFactor(const QSize& map, QImage::Format format, std::int64_t budget)
{
    for (int factor = 1; factor <= kMaxDisplayFactor; factor *= 2) {
        const int width = map.width() / factor;
        const int height = map.height() / factor;
        if (width < 1 || height < 1) {
            return 0;
        }
        if (DisplayBytes(width, height, format) <= budget) {
            return factor;
        }
    }
    return 0;
}

// The index of the level file a display reduced by factor (2 to 16) is
// drawn from: 0 for x2.
int LevelIndex(int factor)
{
    return std::countr_zero(static_cast<unsigned>(factor)) - 1;
}

// The display pixels that show map pixels of rect (inside the map) at
// factor: those whose squares reach it. Pixels of the strips the reduction
// drops at the right and bottom map to pixels past the display's edge.
QRect DisplayRectOf(const QRect& rect, int factor)
{
    if (rect.isEmpty()) {
        return {};
    }
    return QRect(QPoint(rect.left() / factor, rect.top() / factor),
                 QPoint(rect.right() / factor, rect.bottom() / factor));
}

// Whether the level files hold the levels of the map raster as it is now.
bool LevelsCurrent(const DocState& state) REQUIRES(state.csRaster)
{
    const std::optional<LevelRect> stale = state.m_levelFiles.ChangeOf(state.m_pRaster.get());
    return stale && (stale->left >= stale->right || stale->top >= stale->bottom);
}

// A new display bitmap; a large one is a view of pixels, mapped for it.
QImage AllocateDisplay(int width, int height, QImage::Format format, PixelMapping& pixels)
{
    const std::int64_t bytesPerLine = BytesPerLine(width, format);
    const std::int64_t bytes = bytesPerLine * height;
    if (bytes < kImageMappedFrom || bytesPerLine > INT32_MAX) {
        return AllocateImage(width, height, format);
    }
    if (!pixels.Map(static_cast<std::size_t>(bytes))) {
        return {};
    }
    return QImage(pixels.Data(), width, height, static_cast<qsizetype>(bytesPerLine), format);
}

// Copies source into target with its top-left pixel at (x, y), converting
// pixels; source lies inside target.
void CopyPixels(QImage& target, int x, int y, const QImage& source)
{
    const QImage::Format format = target.format();
    const int width = source.width();
    if (source.format() == QImage::Format_BGR888 &&
        (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
         format == QImage::Format_ARGB32_Premultiplied)) {
        for (int r = 0; r < source.height(); ++r) {
            BgrToXrgbRow(source.constScanLine(r),
                         reinterpret_cast<std::uint32_t*>(target.scanLine(y + r)) + x, width);
        }
        return;
    }
    const int depth = target.depth();
    if (source.format() == format && depth % 8 == 0) {
        const std::size_t offset = static_cast<std::size_t>(x) * (depth / 8);
        const std::size_t bytes = static_cast<std::size_t>(width) * (depth / 8);
        for (int r = 0; r < source.height(); ++r) {
            std::memcpy(target.scanLine(y + r) + offset, source.constScanLine(r), bytes);
        }
        return;
    }
    // A window onto the target's rows keeps the painter's coordinates small
    // however tall the display is.
    QImage rows(target.scanLine(y), target.width(), source.height(), target.bytesPerLine(), format);
    QPainter painter(&rows);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(x, 0, source);
}

QImage RowsOf(const QImage& source, int first, int count)
{
    return QImage(source.constScanLine(first), source.width(), count, source.bytesPerLine(),
                  source.format());
}

// The pixels of rect (inside source, whose depth is a whole number of bytes)
// as an image over source's memory.
QImage PartOf(const QImage& source, const QRect& rect)
{
    return QImage(source.constScanLine(rect.top()) + rect.left() * (source.depth() / 8),
                  rect.width(), rect.height(), source.bytesPerLine(), source.format());
}

} // namespace

DocWorker::DocWorker(DocState& state, DocReceivers& receivers, Owner& owner)
    : m_state(state), m_receivers(receivers), m_owner(owner)
{
}

DocWorker::~DocWorker()
{
    Stop();
}

void DocWorker::Start()
{
    m_thread = std::thread([this] { Run(); });
}

void DocWorker::Stop()
{
    m_state.m_events[evQuit].Set();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void DocWorker::Run()
{
    for (;;) {
        const DocEvent which =
            m_state.m_events.WaitForFirst({evQuit, evOpen, evDisplay, evEdit, evCapture});
        if (which == evQuit) {
            break;
        }
        try {
            switch (which) {
            case evOpen:
                OpenJob();
                break;
            case evDisplay:
                DisplayJob();
                break;
            case evEdit:
                EditJob();
                break;
            default:
                CaptureJob();
                break;
            }
        } catch (const std::bad_alloc&) {
            // A job that ran out of memory outside its own checks just ends.
            m_state.m_bOpenBusy.store(false);
            m_state.m_bDisplayBusy.store(false);
            m_state.m_bEditBusy.store(false);
        }
    }
}

QPoint DocWorker::LastPos() const
{
    MutexLock lock(m_state.csRaster);
    return m_state.m_ptLastPos;
}

// ---- Open job ----

void DocWorker::OpenJob()
{
    m_state.m_events[evOpen].Reset();
    m_state.m_bOpenBusy.store(true);
    std::optional<MapOpenFailure> failure;
    QPoint lastPos;
    if (!TakeOpenRequest(lastPos)) {
        failure = m_bOpenOverBudget ? OPEN_OUT_OF_MEMORY : OPEN_NOT_AN_IMAGE;
    } else {
        m_receivers.PostPhase(PHASE_MAP_OPEN);
        // A map without its raster could neither be saved nor grow.
        if (!RasterFromImage()) {
            failure = OPEN_OUT_OF_MEMORY;
        } else {
            {
                MutexLock lock(m_state.csRaster);
                m_state.m_ptLastPos = lastPos;
                // The map as opened is where its history starts.
                m_state.m_history.Clear(true);
                m_state.PublishHistory();
            }
            m_state.m_captureLog.Clear();
            m_owner.CapturesChanged();
            if (BuildDisplayBitmap(true)) {
                m_state.m_bMapShown.store(true);
                const QSize zoomed = m_state.ZoomedSize();
                m_receivers.PostToView(WM_MAP_SHOWN, zoomed.width(), zoomed.height());
            } else if (!m_state.m_bFormatValid.load()) {
                // The view has no display format yet; its first paint asks
                // for the display.
            } else if (m_state.m_events[evDisplay].IsSignalled() &&
                       !m_state.m_events.AnySignalled({evCancel, evQuit})) {
                // A display request cut the build short: the map is open
                // and the display job builds it next.
                const QSize zoomed = m_state.ZoomedSize();
                m_receivers.PostToView(WM_MAP_SHOWN, zoomed.width(), zoomed.height());
            } else {
                failure = OPEN_OUT_OF_MEMORY;
            }
        }
    }
    if (failure) {
        if (!m_state.m_events.AnySignalled({evCancel, evDisplay, evQuit})) {
            // Cleared before the message goes out, so its receiver sees the
            // document without a map.
            m_state.m_bMapStarted.store(false);
            m_receivers.PostToView(WM_MAP_OPEN_FAILED, *failure, 0);
        } else {
            // Stopped. A newer request already reset the map for itself.
            MutexLock lock(m_state.csOpenQueue);
            if (m_state.m_aOpenQueue.empty()) {
                m_owner.ResetStoppedMap(m_state.m_nRequestSerial);
            }
        }
    }
    m_state.m_bOpenBusy.store(false);
}

bool DocWorker::TakeOpenRequest(QPoint& lastPos)
{
    m_bOpenOverBudget = false;
    MapOpenStruct request;
    {
        MutexLock lock(m_state.csOpenQueue);
        while (m_state.m_aOpenQueue.size() > 1) {
            m_state.m_aOpenQueue.pop_front();
        }
        if (m_state.m_aOpenQueue.empty()) {
            return false;
        }
        request = std::move(m_state.m_aOpenQueue.front());
        m_state.m_aOpenQueue.clear();
    }
    lastPos = request.ptLastPos;
    if (request.pData) {
        MutexLock lock(m_state.csRaster);
        m_state.InstallRaster(std::move(request.pData));
        return LoadMapImage(m_state.m_pRaster.get(), request.nSize, true);
    }

    QFile file(request.strPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    m_receivers.PostPhase(PHASE_FILE_READ);
    const qint64 length = file.size();
    // Progress pairs are ints: very large files count in coarser units.
    int shift = 0;
    while ((length >> shift) > INT_MAX) {
        ++shift;
    }
    const int total = static_cast<int>(length >> shift);
    auto progress = [&](qint64 done) {
        m_receivers.PostProgress(total, static_cast<int>(done >> shift));
    };
    // The whole file is held in memory: one larger than any image we accept
    // is refused before anything is allocated for it.
    m_bOpenOverBudget = length > CTessalyDoc::ImageMemoryLimit();
    if (length <= 0 || m_bOpenOverBudget) {
        progress(length);
        return false;
    }
    RasterPtr bytes;
    try {
        bytes.reset(AllocateRaster(static_cast<std::size_t>(length)));
    } catch (const std::bad_alloc&) {
        progress(length);
        return false;
    }
    qint64 done = 0;
    while (done < length) {
        progress(done);
        const qint64 got = file.read(reinterpret_cast<char*>(bytes.get()) + done,
                                     std::min(kReadChunk, length - done));
        if (got <= 0) {
            progress(length);
            return false;
        }
        done += got;
        if (m_state.m_events.AnySignalled({evCancel, evDisplay, evQuit})) {
            progress(length);
            return false;
        }
    }
    file.close();
    const auto size = static_cast<std::size_t>(length);
    m_bOpenOverBudget = !OpenFitsBudget(bytes.get(), size, CTessalyDoc::ImageMemoryLimit());
    bool loaded = false;
    if (!m_bOpenOverBudget && IsUsableRaster(bytes.get(), size)) {
        // A BMP whose rows all lie inside the file is the map raster as it
        // is; anything else is decoded, then converted (RasterFromImage).
        MutexLock lock(m_state.csRaster);
        m_state.InstallRaster(std::move(bytes));
        loaded = LoadMapImage(m_state.m_pRaster.get(), size, true);
    } else if (!m_bOpenOverBudget) {
        MutexLock lock(m_state.csRaster);
        loaded = LoadMapImage(bytes.get(), size, true);
    }
    progress(length);
    return loaded;
}

// ---- Building blocks ----

bool DocWorker::LoadMapImage(unsigned char* bytes, std::size_t size, bool rebuildLevels)
{
    // A usable raster is the map raster itself: the decoded image becomes a
    // view of its rows. Anything else is decoded into a picture of its own.
    const bool usable = IsUsableRaster(bytes, size);
    if (!usable) {
        MutexLock lock(m_state.csImage);
        m_state.ForgetImage();
    }
    if (rebuildLevels) {
        m_receivers.PostPhase(PHASE_REDUCTION);
        // The map changed in place since the levels were built from it:
        // only the part that changed is redone.
        std::optional<LevelRect> change;
        if (bytes == m_state.m_pRaster.get()) {
            change = m_state.m_levelFiles.ChangeOf(bytes);
        }
        bool built = false;
        if (usable) {
            try {
                built = (change ? UpdateReducedLevels(bytes, *change, &m_receivers)
                                : BuildReducedLevels(bytes, size, &m_receivers)) != 0;
            } catch (const std::bad_alloc&) {
                built = false;
            }
        }
        built ? m_state.m_levelFiles.Built(bytes) : m_state.m_levelFiles.Forget();
        // Levels of an earlier map must never stand for this one.
        if (!built) {
            RemoveReducedLevels();
        }
    }
    QImage decoded;
    if (!usable) {
        decoded = DecodeImageBytes(bytes, size, CTessalyDoc::ImageMemoryLimit());
        if (decoded.isNull()) {
            return false;
        }
    }
    const double reported =
        usable ? ReportedVerticalDpi(RasterGetInt(bytes, RasterField::kYPelsPerMeter))
               : ReportedVerticalDpi(decoded);
    const int lastDpi = LastDpiSetting();
    MutexLock imageLock(m_state.csImage);
    {
        MutexLock displayLock(m_state.csDisplay);
        if (usable) {
            m_state.ShareRasterWithImage();
        } else {
            m_state.m_image = std::move(decoded);
            m_state.PointDisplayAtImage();
        }
    }
    MutexLock settingsLock(m_state.csSettings);
    if (m_state.m_image.isNull()) {
        m_state.m_bImageValid.store(false);
        return false;
    }
    if (m_state.settings.m_dDpi == 0) {
        m_state.settings.m_dDpi = InitialDpi(reported, lastDpi);
    }
    m_state.m_bImageValid.store(true);
    return true;
}

bool DocWorker::RasterFromImage()
{
    MutexLock rasterLock(m_state.csRaster);
    if (m_state.m_pRaster) {
        return true;
    }
    MutexLock imageLock(m_state.csImage);
    if (!m_state.m_bImageValid.load() || m_state.m_image.isNull()) {
        return false;
    }
    m_receivers.PostPhase(PHASE_CONVERSION);
    const int width = m_state.m_image.width();
    const int rows = m_state.m_image.height();
    auto pelsFrom = [](int dotsPerMeter, int defaultDotsPerMeter) {
        return dotsPerMeter == defaultDotsPerMeter ? DpiToPelsPerMeter(96) : dotsPerMeter;
    };
    const QImage reference(1, 1, QImage::Format_RGB32);
    unsigned char* block = nullptr;
    try {
        if (!CreateRaster(width, rows,
                          pelsFrom(m_state.m_image.dotsPerMeterY(), reference.dotsPerMeterY()), 0,
                          &block)) {
            return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    RasterPtr raster(block);
    RasterSetInt(block, RasterField::kXPelsPerMeter,
                 pelsFrom(m_state.m_image.dotsPerMeterX(), reference.dotsPerMeterX()));
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    const std::size_t stride = static_cast<std::size_t>(RasterStride(width));
    unsigned char* pixels = RasterPixels(block);
    for (int y = 0; y < rows; ++y) {
        m_receivers.PostProgress(rows, y);
        if (m_state.m_events.AnySignalled({evCancel, evQuit})) {
            m_receivers.PostProgress(rows, rows);
            return false;
        }
        std::memcpy(pixels + static_cast<std::size_t>(y) * stride, m_state.m_image.constScanLine(y),
                    rowBytes);
    }
    m_receivers.PostProgress(rows, rows);
    m_state.m_pRaster = std::move(raster);
    m_state.m_displayPending.AddWhole();
    m_state.m_levelFiles.Forget();
    // The decoded picture gives way to a view of the raster's rows, which
    // keeps the resolution the picture carried.
    const int dotsX = m_state.m_image.dotsPerMeterX();
    const int dotsY = m_state.m_image.dotsPerMeterY();
    MutexLock displayLock(m_state.csDisplay);
    m_state.ShareRasterWithImage();
    m_state.m_image.setDotsPerMeterX(dotsX);
    m_state.m_image.setDotsPerMeterY(dotsY);
    return true;
}

bool DocWorker::BuildDisplayBitmap(bool withDisplayEvent)
{
    bool levelsCurrent = false;
    {
        MutexLock lock(m_state.csRaster);
        m_state.m_displayPending = MapChange();
        levelsCurrent = LevelsCurrent(m_state);
    }
    bool updatable = false;
    const bool built = BuildWholeDisplay(withDisplayEvent, levelsCurrent, updatable);
    if (built && updatable) {
        return true;
    }
    // A failed build, or a display that shows neither the map nor its level
    // file as they are now: no part of it may be brought up to date alone.
    MutexLock lock(m_state.csRaster);
    m_state.m_displayPending.AddWhole();
    return built;
}

std::optional<QImage::Format> DocWorker::DisplayFormat()
{
    if (!m_state.m_bImageValid.load() || m_state.m_image.isNull()) {
        return std::nullopt;
    }
    MutexLock lock(m_state.csFormat);
    if (!m_state.m_bFormatValid.load()) {
        return std::nullopt;
    }
    return m_state.m_formatBitmap.format();
}

bool DocWorker::BuildWholeDisplay(bool withDisplayEvent, bool levelsCurrent, bool& updatable)
{
    updatable = false;
    if (!m_state.m_bImageValid.load() || !m_state.m_bFormatValid.load()) {
        return false;
    }
    MutexLock imageLock(m_state.csImage);
    const std::optional<QImage::Format> validFormat = DisplayFormat();
    if (!validFormat) {
        return false;
    }
    const QImage::Format format = *validFormat;
    // At full size on a screen of 32-bit pixels, the display is the decoded
    // image's own rows: nothing is drawn, only the reductions are built.
    const bool shareable = m_state.m_image.format() == QImage::Format_BGR888 &&
                           DisplayLevels::HalvesBgr888Into(format);
    QSize current;
    {
        MutexLock lock(m_state.csDisplay);
        if (m_state.m_bDisplayValid.load() && !m_state.m_bDisplayShared &&
            m_state.m_displayBitmap.format() == format) {
            current = m_state.m_displayBitmap.size();
        }
    }
    const int width = m_state.m_image.width();
    const int height = m_state.m_image.height();
    const std::int64_t budget = m_state.DisplayBudget();
    QImage display;
    PixelMapping pixels; // the memory of a large new bitmap
    bool inPlace = false;
    int factor = 1;
    for (; factor <= kMaxDisplayFactor; factor *= 2) {
        const int w = width / factor;
        const int h = height / factor;
        if (w < 1 || h < 1) {
            break;
        }
        if (DisplayBytes(w, h, format) > budget) {
            continue;
        }
        if (factor == 1 && shareable) {
            break;
        }
        inPlace = current == QSize(w, h);
        if (inPlace) {
            break;
        }
        display = AllocateDisplay(w, h, format, pixels);
        if (!display.isNull()) {
            break;
        }
    }
    const bool shared = factor == 1 && shareable;
    if (display.isNull() && !inPlace && !shared) {
        return false;
    }
    if (factor == 1) {
        m_state.m_bReducedDisplay.store(false);
    } else if (!m_state.m_bReducedDisplay.exchange(true)) {
        m_receivers.PostCommand(ID_REDUCED_DISPLAY);
    }
    const QSize size = shared ? m_state.m_image.size() : inPlace ? current : display.size();

    QImage level;
    if (factor > 1) {
        LevelFileReader reader;
        if (reader.Open(LevelIndex(factor), size)) {
            level = reader.Read(QRect(QPoint(0, 0), size), CTessalyDoc::ImageMemoryLimit());
        }
    }
    QImage* fresh = inPlace ? nullptr : &display;
    DisplayProgress progress(m_receivers, size.height(), size.height());
    const bool drawn =
        shared ||
        (level.isNull() ? DrawDisplay(fresh, m_state.m_image, factor, withDisplayEvent, progress)
                        : DrawDisplay(fresh, level, 1, withDisplayEvent, progress));
    if (!drawn) {
        m_receivers.PostProgress(size.height(), size.height());
        return false;
    }
    progress.Finish();
    auto storeSizes = [this, width, height, size] {
        MutexLock lock(m_state.csSettings);
        m_state.settings.m_nMapWidth = width;
        m_state.settings.m_nMapHeight = height;
        m_state.settings.m_nDisplayWidth = static_cast<unsigned>(size.width());
        m_state.settings.m_nDisplayHeight = static_cast<unsigned>(size.height());
    };
    if (inPlace) {
        MutexLock displayLock(m_state.csDisplay);
        m_state.m_displayLevels.Rebuild(m_state.m_displayBitmap);
        storeSizes();
    } else {
        MutexLock displayLock(m_state.csDisplay);
        m_state.m_bDisplayValid.store(false);
        // The bitmap it replaces is freed before the levels are rebuilt.
        m_state.m_displayBitmap = std::move(display);
        m_state.m_displayPixels = std::move(pixels);
        m_state.m_bDisplayShared = shared;
        m_state.PointDisplayAtImage();
        m_state.m_displayLevels.Rebuild(m_state.m_displayBitmap, format);
        storeSizes();
        m_state.m_bDisplayValid.store(true);
    }
    imageLock.Unlock();
    updatable = factor == 1 || (!level.isNull() && levelsCurrent);
    m_owner.DisplayBitmapChanged(QRect(QPoint(0, 0), size));
    return true;
}

bool DocWorker::DrawDisplay(QImage* fresh, const QImage& source, int factor, bool withDisplayEvent,
                            DisplayProgress& progress)
{
    auto copyBand = [this, fresh](int y, const QImage& band) {
        if (fresh != nullptr) {
            CopyPixels(*fresh, 0, y, band);
        } else {
            MutexLock lock(m_state.csDisplay);
            CopyPixels(m_state.m_displayBitmap, 0, y, band);
        }
    };
    int height = 0;
    int width = 0;
    if (fresh != nullptr) {
        height = fresh->height();
        width = fresh->width();
    } else {
        MutexLock lock(m_state.csDisplay);
        height = m_state.m_displayBitmap.height();
        width = m_state.m_displayBitmap.width();
    }
    Qt::TransformationMode mode = Qt::SmoothTransformation;
    for (int y = 0; y < height;) {
        progress.Reached(y);
        if (m_state.m_events.AnySignalled({evCancel, evQuit}) ||
            (withDisplayEvent && m_state.m_events[evDisplay].IsSignalled())) {
            return false;
        }
        const int rows = std::min(kBandRows, height - y);
        if (factor == 1) {
            copyBand(y, RowsOf(source, y, rows));
        } else {
            const int first = y * factor;
            const int count = std::min(rows * factor, source.height() - first);
            const QImage band =
                RowsOf(source, first, count).scaled(width, rows, Qt::IgnoreAspectRatio, mode);
            if (band.isNull()) {
                // Short of memory for the first band: once, draw coarser.
                if (y == 0 && mode == Qt::SmoothTransformation) {
                    mode = Qt::FastTransformation;
                    continue;
                }
                return false;
            }
            copyBand(y, band);
        }
        y += rows;
    }
    return true;
}

bool DocWorker::UpdateDisplay()
{
    MapChange change;
    bool levelsCurrent = false;
    {
        MutexLock lock(m_state.csRaster);
        change = std::exchange(m_state.m_displayPending, MapChange());
        levelsCurrent = LevelsCurrent(m_state);
    }
    if (!change.IsWhole() &&
        (change.Grown() ? GrowDisplay(*change.Grown(), change.Rect(), levelsCurrent)
                        : UpdateDisplayRect(change.Rect(), levelsCurrent))) {
        return true;
    }
    return BuildDisplayBitmap(false);
}

std::optional<int> DocWorker::PartialFactor(QImage::Format format, bool levelsCurrent)
{
    const int factor = BudgetFactor(m_state.m_image.size(), format, m_state.DisplayBudget());
    if (factor == 0 || (factor > 1 && !levelsCurrent)) {
        return std::nullopt;
    }
    return factor;
}

std::optional<std::vector<QImage>> DocWorker::DisplaySource(int factor, const QSize& display,
                                                            const std::vector<QRect>& parts)
{
    std::vector<QImage> sources;
    sources.reserve(parts.size());
    if (factor == 1) {
        for (const QRect& part : parts) {
            sources.push_back(PartOf(m_state.m_image, part));
        }
        return sources;
    }
    LevelFileReader reader;
    if (!reader.Open(LevelIndex(factor), display)) {
        return std::nullopt;
    }
    for (const QRect& part : parts) {
        sources.push_back(reader.Read(part, CTessalyDoc::ImageMemoryLimit()));
        if (sources.back().isNull()) {
            return std::nullopt;
        }
    }
    return sources;
}

bool DocWorker::UpdateDisplayRect(const QRect& rect, bool levelsCurrent)
{
    if (!m_state.m_bImageValid.load() || !m_state.m_bFormatValid.load()) {
        return false;
    }
    MutexLock imageLock(m_state.csImage);
    const std::optional<QImage::Format> validFormat = DisplayFormat();
    if (!validFormat) {
        return false;
    }
    const QImage::Format format = *validFormat;
    const std::optional<int> factor = PartialFactor(format, levelsCurrent);
    if (!factor) {
        return false;
    }
    const QSize size(m_state.m_image.width() / *factor, m_state.m_image.height() / *factor);
    const QRect changed =
        DisplayRectOf(rect & m_state.m_image.rect(), *factor) & QRect(QPoint(0, 0), size);
    std::vector<QImage> source;
    if (!changed.isEmpty()) {
        std::optional<std::vector<QImage>> read = DisplaySource(*factor, size, {changed});
        if (!read) {
            return false;
        }
        source = std::move(*read);
    }
    {
        MutexLock displayLock(m_state.csDisplay);
        // A display that shares the image shows the change already.
        const bool shared = m_state.m_bDisplayShared;
        if (shared ? *factor != 1 || !m_state.DisplaySharesImage()
                   : !m_state.m_bDisplayValid.load() || m_state.m_displayBitmap.size() != size ||
                         m_state.m_displayBitmap.format() != format) {
            return false;
        }
        DisplayProgress progress(m_receivers, size.height(), changed.height());
        for (int y = changed.top(); y <= changed.bottom(); y += kBandRows) {
            progress.Reached(y - changed.top());
            if (!shared) {
                const int rows = std::min(kBandRows, changed.bottom() + 1 - y);
                CopyPixels(m_state.m_displayBitmap, changed.left(), y,
                           RowsOf(source.front(), y - changed.top(), rows));
            }
        }
        if (!changed.isEmpty()) {
            m_state.m_displayLevels.Update(m_state.m_displayBitmap, changed, format);
        }
        progress.Finish();
    }
    imageLock.Unlock();
    if (!changed.isEmpty()) {
        m_owner.DisplayBitmapChanged(changed);
    }
    return true;
}

bool DocWorker::GrowDisplay(const MapChange::Growth& growth, const QRect& rect, bool levelsCurrent)
{
    if (!m_state.m_bImageValid.load() || !m_state.m_bFormatValid.load()) {
        return false;
    }
    MutexLock imageLock(m_state.csImage);
    const std::optional<QImage::Format> validFormat = DisplayFormat();
    if (!validFormat) {
        return false;
    }
    const QImage::Format format = *validFormat;
    const std::optional<int> factor = PartialFactor(format, levelsCurrent);
    // The old picture keeps its pixels only where the squares they average
    // are the same squares of the grown map.
    if (!factor || !m_state.m_image.rect().contains(QRect(growth.shift, growth.from)) ||
        growth.shift.x() % *factor != 0 || growth.shift.y() % *factor != 0) {
        return false;
    }
    const QSize size(m_state.m_image.width() / *factor, m_state.m_image.height() / *factor);
    const QSize from(growth.from.width() / *factor, growth.from.height() / *factor);
    const QRect whole(QPoint(0, 0), size);
    const QRect shown(growth.shift / *factor, from);
    const std::int64_t bytesPerLine = BytesPerLine(size.width(), format);
    if (bytesPerLine > INT32_MAX) {
        return false;
    }
    // The rows and columns the map grew by, then what changed since.
    const QRegion freshRegion =
        QRegion(whole)
            .subtracted(QRegion(shown))
            .united(DisplayRectOf(rect & m_state.m_image.rect(), *factor) & whole);
    const std::vector<QRect> fresh(freshRegion.begin(), freshRegion.end());
    std::optional<std::vector<QImage>> sources = DisplaySource(*factor, size, fresh);
    if (!sources) {
        return false;
    }
    std::int64_t work = 0;
    for (const QRect& part : fresh) {
        work += static_cast<std::int64_t>(part.width()) * part.height();
    }
    DisplayProgress progress(m_receivers, size.height(), work);
    auto storeSizes = [this, map = m_state.m_image.size(), size] {
        MutexLock lock(m_state.csSettings);
        m_state.settings.m_nMapWidth = map.width();
        m_state.settings.m_nMapHeight = map.height();
        m_state.settings.m_nDisplayWidth = static_cast<unsigned>(size.width());
        m_state.settings.m_nDisplayHeight = static_cast<unsigned>(size.height());
    };
    MutexLock displayLock(m_state.csDisplay);
    if (m_state.m_bDisplayShared) {
        // The growth pointed the display at the grown rows already: only the
        // reductions follow it.
        if (*factor != 1 || !m_state.DisplaySharesImage()) {
            return false;
        }
        m_state.m_displayLevels.Grow(m_state.m_displayBitmap, growth.from, growth.shift,
                                     rect & whole, format);
        storeSizes();
    } else {
        if (!m_state.m_bDisplayValid.load() || m_state.m_displayBitmap.format() != format ||
            m_state.m_displayBitmap.size() != from || m_state.m_displayBitmap.depth() % 8 != 0 ||
            m_state.m_displayPixels.Data() == nullptr ||
            m_state.m_displayBitmap.constBits() != m_state.m_displayPixels.Data()) {
            return false;
        }
        const auto oldBytesPerLine =
            static_cast<std::size_t>(m_state.m_displayBitmap.bytesPerLine());
        const std::size_t pixelBytes =
            static_cast<std::size_t>(m_state.m_displayBitmap.depth() / 8);
        const std::size_t rowBytes = static_cast<std::size_t>(from.width()) * pixelBytes;
        m_state.m_bDisplayValid.store(false);
        m_state.m_displayBitmap = QImage();
        if (!m_state.m_displayPixels.Resize(
                static_cast<std::size_t>(bytesPerLine * size.height()))) {
            // The mapping is as it was: so is the picture it holds.
            m_state.m_displayBitmap =
                QImage(m_state.m_displayPixels.Data(), from.width(), from.height(),
                       static_cast<qsizetype>(oldBytesPerLine), format);
            m_state.m_bDisplayValid.store(true);
            return false;
        }
        // Every row moves to a place at or after its own; the rows and
        // columns around them are converted below.
        unsigned char* data = m_state.m_displayPixels.Data();
        const std::size_t left = static_cast<std::size_t>(shown.left()) * pixelBytes;
        MoveRowsDown(
            {data, from.height(), oldBytesPerLine,
             static_cast<std::size_t>(shown.top()) * static_cast<std::size_t>(bytesPerLine),
             static_cast<std::size_t>(bytesPerLine), left, rowBytes},
            std::nullopt);
        m_state.m_displayBitmap =
            QImage(data, size.width(), size.height(), static_cast<qsizetype>(bytesPerLine), format);
        std::int64_t done = 0;
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            const QRect& part = fresh[i];
            for (int y = part.top(); y <= part.bottom(); y += kBandRows) {
                progress.Reached(done);
                const int rows = std::min(kBandRows, part.bottom() + 1 - y);
                CopyPixels(m_state.m_displayBitmap, part.left(), y,
                           RowsOf((*sources)[i], y - part.top(), rows));
                done += static_cast<std::int64_t>(rows) * part.width();
            }
        }
        m_state.m_displayLevels.Rebuild(m_state.m_displayBitmap);
        storeSizes();
        m_state.m_bDisplayValid.store(true);
    }
    displayLock.Unlock();
    progress.Finish();
    imageLock.Unlock();
    m_owner.DisplayBitmapChanged(whole);
    return true;
}

// ---- Display and edit jobs ----

void DocWorker::DisplayJob()
{
    m_state.m_events[evDisplay].Reset();
    m_state.m_bDisplayBusy.store(true);
    int flags = 0;
    {
        MutexLock lock(m_state.csDisplayQueue);
        for (int code : m_state.m_aDisplayQueue) {
            flags |= code;
        }
        m_state.m_aDisplayQueue.clear();
    }
    auto displayMatchesZoom = [this] {
        const QSize zoomed = m_state.ZoomedSize();
        MutexLock lock(m_state.csSettings);
        return static_cast<int>(m_state.settings.m_nDisplayWidth) == zoomed.width() &&
               static_cast<int>(m_state.settings.m_nDisplayHeight) == zoomed.height();
    };
    if ((flags & DISPLAY_ZOOM) != 0 && displayMatchesZoom()) {
        flags &= ~DISPLAY_ZOOM;
    }
    // With no map there is nothing to show, which is not a failure.
    if (flags != 0 && m_state.m_bImageValid.load()) {
        m_receivers.PostPhase((flags & DISPLAY_RECOMPUTE) != 0 ? PHASE_RECOMPUTE : PHASE_ZOOM);
        if (BuildDisplayBitmap(true)) {
            m_state.m_bMapShown.store(true);
            m_receivers.PostToView(WM_MAP_REDRAW);
        } else {
            if (!m_state.m_events.AnySignalled({evCancel, evDisplay, evQuit})) {
                m_receivers.PostToView(WM_CAPTURE_NOT_PLACED, 1, 0);
            }
            if (m_state.m_events[evDisplay].IsSignalled() && !displayMatchesZoom()) {
                MutexLock lock(m_state.csDisplayQueue);
                m_state.m_aDisplayQueue.push_back(DISPLAY_ZOOM);
            }
        }
    }
    m_state.m_bDisplayBusy.store(false);
}

void DocWorker::EditJob()
{
    m_state.m_events[evEdit].Reset();
    m_state.m_bEditBusy.store(true);
    bool loaded;
    {
        MutexLock lock(m_state.csRaster);
        loaded = m_state.m_pRaster && LoadMapImage(m_state.m_pRaster.get(),
                                                   RasterFileSize(m_state.m_pRaster.get()), true);
    }
    if (loaded) {
        m_receivers.PostPhase(PHASE_UPDATE);
        if (UpdateDisplay()) {
            m_state.m_bMapShown.store(true);
            const QSize zoomed = m_state.ZoomedSize();
            m_receivers.PostToView(WM_MAP_CHANGED, zoomed.width(), zoomed.height());
        } else if (m_state.m_bFormatValid.load() &&
                   !m_state.m_events.AnySignalled({evCancel, evDisplay, evQuit})) {
            m_receivers.PostToView(WM_MAP_OPEN_FAILED, OPEN_OUT_OF_MEMORY, 0);
        }
    }
    m_state.m_bEditBusy.store(false);
}

// ---- Capture job ----

void DocWorker::StopAutoMoveFromWorker()
{
    if (m_state.m_bAutoMove.exchange(false)) {
        m_receivers.PostToView(WM_AUTOMOVE_STOPPED);
    }
}

void DocWorker::CaptureJob()
{
    m_state.m_events[evCapture].Reset();
    m_state.m_bEditBusy.store(true);
    auto dropQueued = [this] {
        MutexLock lock(m_state.csCaptureQueue);
        m_state.m_aCaptureQueue.clear();
    };
    auto queueEmpty = [this] {
        MutexLock lock(m_state.csCaptureQueue);
        return m_state.m_aCaptureQueue.empty();
    };
    if (queueEmpty()) {
        m_state.m_bEditBusy.store(false);
        return;
    }
    bool ok = AddOneCapture(false);
    while (ok && m_nBatchCount < kCaptureBatchLimit && !queueEmpty()) {
        ++m_nBatchCount;
        ok = AddOneCapture(m_nBatchCount == kCaptureBatchLimit);
    }
    bool lastFailed = false;
    if (ok || m_nBatchCount > 0) {
        m_nBatchCount = 0;
        m_receivers.PostPhase(PHASE_FUSION);
        if (UpdateDisplay()) {
            m_state.m_bMapShown.store(true);
            const QSize zoomed = m_state.ZoomedSize();
            m_receivers.PostToView(WM_MAP_CHANGED, zoomed.width(), zoomed.height());
            lastFailed = !ok;
        } else if (m_state.m_bFormatValid.load()) {
            dropQueued();
            if (!m_state.m_events.AnySignalled({evCancel, evDisplay, evQuit})) {
                StopAutoMoveFromWorker();
                m_receivers.PostToView(WM_CAPTURE_NOT_PLACED, 1, 0);
            }
        }
    } else {
        lastFailed = true;
    }
    if (lastFailed) {
        if (m_state.m_events.AnySignalled({evCancel, evQuit})) {
            dropQueued();
        } else if (LastPos() == QPoint(DocState::kUnknownPos, DocState::kUnknownPos)) {
            StopAutoMoveFromWorker();
            // lParam says why, as a PlacementRefusal.
            const std::optional<CaptureRecord> latest = m_state.m_captureLog.Latest();
            m_receivers.PostToView(WM_CAPTURE_NOT_PLACED, 1,
                                   latest && !latest->Placed() ? static_cast<int>(latest->refusal)
                                                               : 0);
        } else {
            m_receivers.PostToView(WM_MERGE_FAILED);
        }
    }
    {
        MutexLock lock(m_state.csCaptureQueue);
        if (!m_state.m_aCaptureQueue.empty()) {
            m_state.m_events[evCapture].Set();
        }
    }
    m_state.m_bEditBusy.store(false);
}

bool DocWorker::AddOneCapture(bool rebuildLevels)
{
    MapOpenStruct capture;
    {
        MutexLock lock(m_state.csCaptureQueue);
        if (m_state.m_aCaptureQueue.empty()) {
            return false;
        }
        capture = std::move(m_state.m_aCaptureQueue.front());
        m_state.m_aCaptureQueue.pop_front();
    }
    MutexLock rasterLock(m_state.csRaster);
    if (!m_state.m_pRaster) {
        return false;
    }
    m_receivers.PostPhase(PHASE_SEARCH);
    const PollableEvent* cancel[2] = {&m_state.m_events[evCancel], &m_state.m_events[evQuit]};
    unsigned char* map = m_state.m_pRaster.get();
    unsigned char* patch = capture.pData.get();
    const QPoint last = m_state.m_ptLastPos;
    const bool known = last != QPoint(DocState::kUnknownPos, DocState::kUnknownPos);
    const MaskList masks{capture.masks.data(), static_cast<int>(capture.masks.size())};
    PlacementOutcome placement;
    try {
        placement = PlaceCapture(map, patch, known, last.x(), last.y(), capture.nHintX,
                                 capture.nHintY, &m_receivers, cancel, 2, masks);
    } catch (const std::bad_alloc&) {
        placement.refusal = PlacementRefusal::OutOfMemory;
    }
    if (!placement.Placed()) {
        if (placement.refusal != PlacementRefusal::Cancelled) {
            m_state.m_captureLog.Add({0, placement.refusal});
            m_owner.CapturesChanged();
        }
        m_state.m_ptLastPos = QPoint(DocState::kUnknownPos, DocState::kUnknownPos);
        m_receivers.PostProgress(0, 0);
        return false;
    }
    if (known && (capture.nHintX != 0 || capture.nHintY != 0) &&
        (placement.dx != last.x() + capture.nHintX || placement.dy != last.y() + capture.nHintY)) {
        m_receivers.PostToView(WM_CAPTURE_MOVED);
    }
    std::optional<UndoStep> step =
        MergeStepFor(map, patch, placement.dx, placement.dy, m_state.m_ptLastPos);
    int position[2] = {0, 0};
    if (!m_state.FuseIntoMap(patch, placement.dx, placement.dy, position, masks)) {
        return false;
    }
    m_state.m_captureLog.Shift(position[0] - placement.dx, position[1] - placement.dy);
    m_state.m_captureLog.Add({0, PlacementRefusal::None, placement.stage, position[0], position[1],
                              RasterWidth(patch), RasterRows(patch), placement.verifiedPixels});
    m_owner.CapturesChanged();
    m_state.m_ptLastPos = QPoint(position[0], position[1]);
    m_state.RecordStep(std::move(step));
    capture.pData.reset();
    if (!rebuildLevels) {
        MutexLock lock(m_state.csCaptureQueue);
        rebuildLevels = m_state.m_aCaptureQueue.empty();
    }
    unsigned char* fused = m_state.m_pRaster.get();
    return LoadMapImage(fused, RasterFileSize(fused), rebuildLevels);
}
