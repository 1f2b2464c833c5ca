// The document's worker thread: the open, display, edit and capture jobs and
// their building blocks. Everything here runs on the worker.

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

#include <QFile>
#include <QPainter>

#include "document/CommandIds.h"
#include "document/DocMessages.h"
#include "document/MapFiles.h"
#include "document/ProgramSettings.h"
#include "document/TessalyDoc.h"
#include "raster/CommonZone.h"
#include "raster/Fusion.h"
#include "raster/ReducedLevels.h"

namespace {

constexpr qint64 kReadChunk = 32768;
constexpr int kBandRows = 32;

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

// The level file of the given index (0 = x2) when it holds a picture of
// exactly width x rows pixels; null otherwise.
QImage LoadLevel(int index, int width, int rows, std::int64_t limitBytes)
{
    const std::filesystem::path path = ReducedLevelPath(index);
    if (path.empty()) {
        return {};
    }
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    unsigned char header[kRasterHeaderSize];
    if (file.read(reinterpret_cast<char*>(header), kRasterHeaderSize) != kRasterHeaderSize ||
        RasterGetInt(header, RasterField::kWidth) != width ||
        std::abs(static_cast<std::int64_t>(RasterGetInt(header, RasterField::kHeight))) != rows) {
        return {};
    }
    const qint64 size = file.size();
    if (size > limitBytes || !file.seek(0)) {
        return {};
    }
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    if (file.read(reinterpret_cast<char*>(bytes.data()), size) != size ||
        !IsUsableRaster(bytes.data(), bytes.size())) {
        return {};
    }
    return ImageFromRaster(bytes.data(), limitBytes);
}

// Copies band into rows [y, y + band.height()) of target, converting pixels.
void CopyBand(QImage& target, int y, const QImage& band)
{
    const QImage::Format format = target.format();
    const int width = std::min(target.width(), band.width());
    if (band.format() == QImage::Format_BGR888 &&
        (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
         format == QImage::Format_ARGB32_Premultiplied)) {
        for (int r = 0; r < band.height(); ++r) {
            const uchar* s = band.constScanLine(r);
            auto* d = reinterpret_cast<quint32*>(target.scanLine(y + r));
            for (int x = 0; x < width; ++x, s += 3) {
                d[x] = 0xff000000u | (quint32(s[2]) << 16) | (quint32(s[1]) << 8) | s[0];
            }
        }
        return;
    }
    if (band.format() == format) {
        const std::size_t bytes = static_cast<std::size_t>(BytesPerLine(width, format));
        for (int r = 0; r < band.height(); ++r) {
            std::memcpy(target.scanLine(y + r), band.constScanLine(r), bytes);
        }
        return;
    }
    // A window onto the target's rows keeps the painter's coordinates small
    // however tall the display is.
    QImage rows(target.scanLine(y), target.width(), band.height(), target.bytesPerLine(), format);
    QPainter painter(&rows);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, band);
}

QImage RowsOf(const QImage& source, int first, int count)
{
    return QImage(source.constScanLine(first), source.width(), count, source.bytesPerLine(),
                  source.format());
}

} // namespace

bool CTessalyDoc::AnySignalled(std::initializer_list<int> indices) const
{
    for (int index : indices) {
        if (m_events[index].IsSignalled()) {
            return true;
        }
    }
    return false;
}

void CTessalyDoc::WorkerMain()
{
    m_bWorkerAlive.store(true);
    for (;;) {
        const int which = m_events.WaitForFirst({evQuit, evOpen, evDisplay, evEdit, evCapture});
        if (which == 0) {
            break;
        }
        try {
            switch (which) {
            case 1:
                OpenJob();
                break;
            case 2:
                DisplayJob();
                break;
            case 3:
                EditJob();
                break;
            default:
                CaptureJob();
                break;
            }
        } catch (const std::bad_alloc&) {
            // A job that ran out of memory outside its own checks just ends.
            m_bOpenBusy.store(false);
            m_bDisplayBusy.store(false);
            m_bEditBusy.store(false);
        }
    }
    m_bWorkerAlive.store(false);
}

// ---- Open job ----

void CTessalyDoc::OpenJob()
{
    m_events[evOpen].Reset();
    m_bOpenBusy.store(true);
    int failure = -1; // 0x473's outcome: 0 not an image, 1 out of memory
    if (!TakeOpenRequest()) {
        failure = 0;
    } else {
        PostPhase(PHASE_MAP_OPEN);
        // A map without its raster could neither be saved nor grow.
        if (!RasterFromImage()) {
            failure = 1;
        } else {
            {
                std::lock_guard lock(csRaster);
                m_ptLastPos = QPoint(0, 0);
            }
            if (BuildDisplayBitmap(true)) {
                m_bMapShown.store(true);
                const QSize zoomed = GetZoomedSize();
                PostToView(WM_MAP_SHOWN, zoomed.width(), zoomed.height());
            } else if (!m_bFormatValid.load()) {
                // The view has no display format yet; its first paint asks
                // for the display.
            } else if (m_events[evDisplay].IsSignalled() && !AnySignalled({evCancel, evQuit})) {
                // A display request cut the build short: the map is open
                // and the display job builds it next.
                const QSize zoomed = GetZoomedSize();
                PostToView(WM_MAP_SHOWN, zoomed.width(), zoomed.height());
            } else {
                failure = 1;
            }
        }
    }
    if (failure >= 0) {
        if (!AnySignalled({evCancel, evDisplay, evQuit})) {
            // Cleared before the message goes out, so its receiver sees the
            // document without a map.
            m_bMapStarted.store(false);
            PostToView(WM_MAP_OPEN_FAILED, failure, 0);
        } else {
            // Stopped. A newer request already reset the map for itself.
            std::lock_guard lock(csOpenQueue);
            if (m_aOpenQueue.empty()) {
                ResetMapState(false, false);
            }
        }
    }
    m_bOpenBusy.store(false);
}

bool CTessalyDoc::TakeOpenRequest()
{
    MapOpenStruct request;
    {
        std::lock_guard lock(csOpenQueue);
        while (m_aOpenQueue.size() > 1) {
            m_aOpenQueue.pop_front();
        }
        if (m_aOpenQueue.empty()) {
            return false;
        }
        request = std::move(m_aOpenQueue.front());
        m_aOpenQueue.clear();
    }
    if (request.pData) {
        if (!LoadMapImage(request.pData.get(), request.nSize, true)) {
            return false;
        }
        std::lock_guard lock(csRaster);
        m_pRaster = std::move(request.pData);
        return true;
    }

    QFile file(request.strPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    PostPhase(PHASE_FILE_READ);
    const qint64 length = file.size();
    // Progress pairs are ints: very large files count in coarser units.
    int shift = 0;
    while ((length >> shift) > INT_MAX) {
        ++shift;
    }
    const int total = static_cast<int>(length >> shift);
    auto progress = [&](qint64 done) { PostProgress(total, static_cast<int>(done >> shift)); };
    // The whole file is held in memory: one larger than any image we accept
    // is refused before anything is allocated for it.
    if (length <= 0 || length > ImageMemoryLimit()) {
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
        if (AnySignalled({evCancel, evDisplay, evQuit})) {
            progress(length);
            return false;
        }
    }
    file.close();
    const auto size = static_cast<std::size_t>(length);
    if (!LoadMapImage(bytes.get(), size, true)) {
        progress(length);
        return false;
    }
    // A BMP whose rows all lie inside the file is the map raster as it is;
    // anything else is converted from the decoded image (RasterFromImage).
    if (IsUsableRaster(bytes.get(), size)) {
        std::lock_guard lock(csRaster);
        m_pRaster = std::move(bytes);
    }
    progress(length);
    return true;
}

// ---- Building blocks ----

bool CTessalyDoc::LoadMapImage(unsigned char* bytes, std::size_t size, bool rebuildLevels)
{
    // The previous picture's memory serves the next one of the same size
    // (captures merged inside the map, edits that keep its size).
    QImage previous;
    {
        std::lock_guard lock(csImage);
        m_bImageValid.store(false);
        previous = std::move(m_image);
        m_image = QImage();
        m_nImageWidth = m_nImageHeight = 0;
    }
    const bool usable = IsUsableRaster(bytes, size);
    if (!usable) {
        previous = QImage();
    }
    if (rebuildLevels) {
        PostPhase(PHASE_REDUCTION);
        bool built = false;
        if (usable) {
            try {
                built = BuildReducedLevels(bytes, size, m_pProgress.get()) != 0;
            } catch (const std::bad_alloc&) {
                built = false;
            }
        }
        // Levels of an earlier map must never stand for this one.
        if (!built) {
            RemoveReducedLevels();
        }
    }
    const std::int64_t limit = ImageMemoryLimit();
    QImage image = usable ? ImageFromRaster(bytes, limit, std::move(previous))
                          : DecodeImageBytes(bytes, size, limit);
    if (image.isNull()) {
        return false;
    }
    const double reported =
        usable ? ReportedVerticalDpi(RasterGetInt(bytes, RasterField::kYPelsPerMeter))
               : ReportedVerticalDpi(image);
    const int lastDpi = LastDpiSetting();
    std::lock_guard imageLock(csImage);
    std::lock_guard settingsLock(csSettings);
    m_nImageWidth = static_cast<unsigned>(image.width());
    m_nImageHeight = static_cast<unsigned>(image.height());
    m_image = std::move(image);
    if (m_dDpi == 0) {
        m_dDpi = InitialDpi(reported, lastDpi);
    }
    m_bImageValid.store(true);
    return true;
}

bool CTessalyDoc::RasterFromImage()
{
    std::lock_guard rasterLock(csRaster);
    if (m_pRaster) {
        return true;
    }
    std::lock_guard imageLock(csImage);
    if (!m_bImageValid.load() || m_image.isNull()) {
        return false;
    }
    PostPhase(PHASE_CONVERSION);
    const int width = m_image.width();
    const int rows = m_image.height();
    auto pelsFrom = [](int dotsPerMeter, int defaultDotsPerMeter) {
        return dotsPerMeter == defaultDotsPerMeter ? DpiToPelsPerMeter(96) : dotsPerMeter;
    };
    const QImage reference(1, 1, QImage::Format_RGB32);
    unsigned char* block = nullptr;
    try {
        if (!CreateRaster(width, rows, pelsFrom(m_image.dotsPerMeterY(), reference.dotsPerMeterY()),
                          0, &block)) {
            return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    RasterPtr raster(block);
    RasterSetInt(block, RasterField::kXPelsPerMeter,
                 pelsFrom(m_image.dotsPerMeterX(), reference.dotsPerMeterX()));
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    const std::size_t stride = static_cast<std::size_t>(RasterStride(width));
    unsigned char* pixels = RasterPixels(block);
    for (int y = 0; y < rows; ++y) {
        PostProgress(rows, y);
        if (AnySignalled({evCancel, evQuit})) {
            PostProgress(rows, rows);
            return false;
        }
        std::memcpy(pixels + static_cast<std::size_t>(y) * stride, m_image.constScanLine(y),
                    rowBytes);
    }
    PostProgress(rows, rows);
    m_pRaster = std::move(raster);
    return true;
}

bool CTessalyDoc::BuildDisplayBitmap(bool withDisplayEvent)
{
    if (!m_bImageValid.load() || !m_bFormatValid.load()) {
        return false;
    }
    std::lock_guard imageLock(csImage);
    if (!m_bImageValid.load() || m_image.isNull()) {
        return false;
    }
    QImage::Format format;
    {
        std::lock_guard lock(csFormat);
        if (!m_bFormatValid.load()) {
            return false;
        }
        format = m_formatBitmap.format();
    }
    const int width = m_image.width();
    const int height = m_image.height();
    const std::int64_t budget = DisplayBudget();
    QImage display;
    int factor = 1;
    for (; factor <= 16; factor *= 2) {
        const int w = width / factor;
        const int h = height / factor;
        if (w < 1 || h < 1) {
            break;
        }
        if (BytesPerLine(w, format) * h > budget) {
            continue;
        }
        display = AllocateImage(w, h, format);
        if (!display.isNull()) {
            break;
        }
    }
    if (display.isNull()) {
        return false;
    }
    if (factor == 1) {
        m_bReducedDisplay.store(false);
    } else if (!m_bReducedDisplay.exchange(true)) {
        PostCommand(ID_REDUCED_DISPLAY);
    }

    QImage level;
    if (factor > 1) {
        const int index = factor == 2 ? 0 : factor == 4 ? 1 : factor == 8 ? 2 : 3;
        level = LoadLevel(index, display.width(), display.height(), ImageMemoryLimit());
    }
    const bool drawn = level.isNull() ? DrawDisplay(display, m_image, factor, withDisplayEvent)
                                      : DrawDisplay(display, level, 1, withDisplayEvent);
    PostProgress(display.height(), display.height());
    if (!drawn) {
        return false;
    }
    std::lock_guard displayLock(csDisplay);
    m_bDisplayValid.store(false);
    m_displayBitmap = std::move(display);
    {
        std::lock_guard lock(csSettings);
        m_nMapWidth = width;
        m_nMapHeight = height;
        m_nDisplayWidth = static_cast<unsigned>(m_displayBitmap.width());
        m_nDisplayHeight = static_cast<unsigned>(m_displayBitmap.height());
    }
    m_bDisplayValid.store(true);
    return true;
}

bool CTessalyDoc::DrawDisplay(QImage& target, const QImage& source, int factor,
                              bool withDisplayEvent)
{
    const int height = target.height();
    Qt::TransformationMode mode = Qt::SmoothTransformation;
    for (int y = 0; y < height;) {
        PostProgress(height, y);
        if (AnySignalled({evCancel, evQuit}) ||
            (withDisplayEvent && m_events[evDisplay].IsSignalled())) {
            return false;
        }
        const int rows = std::min(kBandRows, height - y);
        if (factor == 1) {
            CopyBand(target, y, RowsOf(source, y, rows));
        } else {
            const int first = y * factor;
            const int count = std::min(rows * factor, source.height() - first);
            const QImage band = RowsOf(source, first, count)
                                    .scaled(target.width(), rows, Qt::IgnoreAspectRatio, mode);
            if (band.isNull()) {
                // Short of memory for the first band: once, draw coarser.
                if (y == 0 && mode == Qt::SmoothTransformation) {
                    mode = Qt::FastTransformation;
                    continue;
                }
                return false;
            }
            CopyBand(target, y, band);
        }
        y += rows;
    }
    return true;
}

// ---- Display and edit jobs ----

void CTessalyDoc::DisplayJob()
{
    m_events[evDisplay].Reset();
    m_bDisplayBusy.store(true);
    int flags = 0;
    {
        std::lock_guard lock(csDisplayQueue);
        for (int code : m_aDisplayQueue) {
            flags |= code;
        }
        m_aDisplayQueue.clear();
    }
    auto displayMatchesZoom = [this] {
        const QSize zoomed = GetZoomedSize();
        std::lock_guard lock(csSettings);
        return static_cast<int>(m_nDisplayWidth) == zoomed.width() &&
               static_cast<int>(m_nDisplayHeight) == zoomed.height();
    };
    if ((flags & 1) != 0 && displayMatchesZoom()) {
        flags &= ~1;
    }
    // With no map there is nothing to show, which is not a failure.
    if (flags != 0 && m_bImageValid.load()) {
        PostPhase((flags & 4) != 0 ? PHASE_RECOMPUTE : PHASE_ZOOM);
        if (BuildDisplayBitmap(true)) {
            m_bMapShown.store(true);
            PostToView(WM_MAP_REDRAW);
        } else {
            if (!AnySignalled({evCancel, evDisplay, evQuit})) {
                PostToView(WM_CAPTURE_NOT_PLACED, 1, 0);
            }
            if (m_events[evDisplay].IsSignalled() && !displayMatchesZoom()) {
                std::lock_guard lock(csDisplayQueue);
                m_aDisplayQueue.push_back(1);
            }
        }
    }
    m_bDisplayBusy.store(false);
}

void CTessalyDoc::EditJob()
{
    m_events[evEdit].Reset();
    m_bEditBusy.store(true);
    bool loaded;
    {
        std::lock_guard lock(csRaster);
        loaded = m_pRaster && LoadMapImage(m_pRaster.get(), RasterFileSize(m_pRaster.get()), true);
    }
    if (loaded) {
        PostPhase(PHASE_UPDATE);
        if (BuildDisplayBitmap(false)) {
            m_bMapShown.store(true);
            const QSize zoomed = GetZoomedSize();
            PostToView(WM_MAP_CHANGED, zoomed.width(), zoomed.height());
        } else if (m_bFormatValid.load() && !AnySignalled({evCancel, evDisplay, evQuit})) {
            PostToView(WM_MAP_OPEN_FAILED, 1, 0);
        }
    }
    m_bEditBusy.store(false);
}

// ---- Capture job ----

void CTessalyDoc::StopAutoMoveFromWorker()
{
    if (m_bAutoMove.exchange(false)) {
        PostToView(WM_AUTOMOVE_STOPPED);
    }
}

void CTessalyDoc::CaptureJob()
{
    m_events[evCapture].Reset();
    m_bEditBusy.store(true);
    auto dropQueued = [this] {
        std::lock_guard lock(csCaptureQueue);
        m_aCaptureQueue.clear();
    };
    auto queueEmpty = [this] {
        std::lock_guard lock(csCaptureQueue);
        return m_aCaptureQueue.empty();
    };
    if (queueEmpty()) {
        m_bEditBusy.store(false);
        return;
    }
    bool ok = AddOneCapture(false);
    while (ok && m_nBatchCount < 10 && !queueEmpty()) {
        ++m_nBatchCount;
        ok = AddOneCapture(m_nBatchCount == 10);
    }
    bool lastFailed = false;
    if (ok || m_nBatchCount > 0) {
        m_nBatchCount = 0;
        PostPhase(PHASE_FUSION);
        if (BuildDisplayBitmap(false)) {
            m_bMapShown.store(true);
            const QSize zoomed = GetZoomedSize();
            PostToView(WM_MAP_CHANGED, zoomed.width(), zoomed.height());
            lastFailed = !ok;
        } else if (m_bFormatValid.load()) {
            dropQueued();
            if (!AnySignalled({evCancel, evDisplay, evQuit})) {
                StopAutoMoveFromWorker();
                PostToView(WM_CAPTURE_NOT_PLACED, 1, 0);
            }
        }
    } else {
        lastFailed = true;
    }
    if (lastFailed) {
        if (AnySignalled({evCancel, evQuit})) {
            dropQueued();
        } else if (GetLastPos() == QPoint(kUnknownPos, kUnknownPos)) {
            StopAutoMoveFromWorker();
            PostToView(WM_CAPTURE_NOT_PLACED, 1, 0);
        } else {
            PostToView(WM_MERGE_FAILED);
        }
    }
    {
        std::lock_guard lock(csCaptureQueue);
        if (!m_aCaptureQueue.empty()) {
            m_events[evCapture].Set();
        }
    }
    m_bEditBusy.store(false);
}

bool CTessalyDoc::AddOneCapture(bool rebuildLevels)
{
    MapOpenStruct capture;
    {
        std::lock_guard lock(csCaptureQueue);
        if (m_aCaptureQueue.empty()) {
            return false;
        }
        capture = std::move(m_aCaptureQueue.front());
        m_aCaptureQueue.pop_front();
    }
    std::unique_lock rasterLock(csRaster);
    if (!m_pRaster) {
        return false;
    }
    PostPhase(PHASE_SEARCH);
    const PollableEvent* cancel[2] = {&m_events[evCancel], &m_events[evQuit]};
    unsigned char* map = m_pRaster.get();
    unsigned char* patch = capture.pData.get();
    int offset[2] = {0, 0};
    bool found = false;
    try {
        const QPoint last = m_ptLastPos;
        const bool unknown = last == QPoint(kUnknownPos, kUnknownPos);
        if ((capture.nHintX == 0 && capture.nHintY == 0) || unknown) {
            found = FindCommonZone(map, patch, offset, m_pProgress.get(), cancel, 2) != 0;
        } else {
            found = FindCommonZoneNear(map, patch, last.x(), last.y(), capture.nHintX,
                                       capture.nHintY, offset, m_pProgress.get(), cancel, 2) != 0;
            if (!found) {
                found = FindCommonZone(map, patch, offset, m_pProgress.get(), cancel, 2) != 0;
            }
            if (found && (offset[0] != last.x() + capture.nHintX ||
                          offset[1] != last.y() + capture.nHintY)) {
                PostToView(WM_CAPTURE_MOVED);
            }
        }
    } catch (const std::bad_alloc&) {
        found = false;
    }
    if (!found) {
        m_ptLastPos = QPoint(kUnknownPos, kUnknownPos);
        PostProgress(0, 0);
        return false;
    }
    unsigned char* result = nullptr;
    int position[2] = {0, 0};
    if (!FuseImages(map, patch, offset[0], offset[1], &result, position)) {
        return false;
    }
    m_ptLastPos = QPoint(position[0], position[1]);
    const bool inPlace = result == map;
    RasterPtr grown(inPlace ? nullptr : result);
    if (!inPlace) {
        rasterLock.unlock();
    }
    capture.pData.reset();
    if (!rebuildLevels) {
        std::lock_guard lock(csCaptureQueue);
        rebuildLevels = m_aCaptureQueue.empty();
    }
    if (inPlace) {
        // The map itself changed: it stays locked while it is read.
        return LoadMapImage(map, RasterFileSize(map), rebuildLevels);
    }
    if (LoadMapImage(grown.get(), RasterFileSize(grown.get()), rebuildLevels)) {
        std::lock_guard lock(csRaster);
        m_pRaster = std::move(grown);
        return true;
    }
    grown.reset();
    std::lock_guard lock(csRaster);
    if (m_pRaster) {
        LoadMapImage(m_pRaster.get(), RasterFileSize(m_pRaster.get()), true);
    }
    return false;
}
