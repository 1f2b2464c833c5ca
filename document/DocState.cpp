#include "document/DocState.h"

#include <utility>

#include <QRect>

#include "document/MapFiles.h"
#include "raster/Fusion.h"

QSize DocState::ZoomedSize() const
{
    MutexLock lock(csSettings);
    return Zoomed(settings.m_dZoom, settings.m_nMapWidth, settings.m_nMapHeight);
}

QSize DocState::Zoomed(double zoom, int width, int height)
{
    auto z = [zoom](int v) { return static_cast<int>(zoom * static_cast<unsigned>(v) + 0.5); };
    return {z(width), z(height)};
}

std::int64_t DocState::DisplayBudget() const
{
    const std::int64_t budget = m_nDisplayBudget.load();
    return budget > 0 ? budget : PhysicalMemoryBytes() / 4;
}

void DocState::RecordStep(std::optional<UndoStep> step, bool changesContent)
{
    if (step) {
        m_history.Push(std::move(*step), changesContent,
                       m_pRaster ? RasterFileSize(m_pRaster.get()) : 0);
    } else {
        m_history.ChangedWithoutStep();
    }
    PublishHistory();
}

void DocState::PublishHistory()
{
    m_bCanUndo.store(m_history.CanUndo());
    m_bCanRedo.store(m_history.CanRedo());
    m_nContentId.store(m_history.ContentId());
}

void DocState::InstallRaster(RasterPtr raster)
{
    {
        MutexLock lock(csImage);
        ForgetImage();
    }
    m_pRaster = std::move(raster);
    m_displayPending.AddWhole();
    m_levelFiles.Forget();
}

void DocState::ShareRasterWithImage()
{
    m_bImageValid.store(false);
    m_image = QImage();
    if (m_pRaster) {
        MakeTopDown(m_pRaster.get());
        m_image = RasterImage(m_pRaster.get());
    }
    m_bImageValid.store(!m_image.isNull());
    PointDisplayAtImage();
}

void DocState::ForgetImage()
{
    m_bImageValid.store(false);
    m_image = QImage();
    MutexLock lock(csDisplay);
    PointDisplayAtImage();
}

void DocState::PointDisplayAtImage()
{
    if (!m_bDisplayShared) {
        return;
    }
    if (m_image.format() == QImage::Format_BGR888) {
        // Read-only: a write through it would detach, never reach the rows.
        m_displayBitmap = QImage(m_image.constBits(), m_image.width(), m_image.height(),
                                 m_image.bytesPerLine(), m_image.format());
        return;
    }
    m_bDisplayValid.store(false);
    m_displayBitmap = QImage();
    m_displayLevels.Clear();
    m_bDisplayShared = false;
}

bool DocState::DisplaySharesImage() const
{
    return m_bDisplayShared && m_bDisplayValid.load() && !m_image.isNull() &&
           m_displayBitmap.constBits() == m_image.constBits() &&
           m_displayBitmap.size() == m_image.size() &&
           m_displayBitmap.bytesPerLine() == m_image.bytesPerLine();
}

bool DocState::FuseIntoMap(unsigned char* patch, int dx, int dy, int* position,
                           const MaskList& masks)
{
    const unsigned char* map = m_pRaster.get();
    const QSize from(RasterWidth(map), RasterRows(map));
    const QRect placed(dx, dy, RasterWidth(patch), RasterRows(patch));
    const bool inside = QRect(QPoint(0, 0), from).contains(placed);
    int where[2] = {0, 0};
    // The raster's rows are the decoded image's and perhaps the display's:
    // they are written under csImage and csDisplay, and a growth, which may
    // move the block, points the image and the display at it again before
    // the locks are released.
    MutexLock imageLock(csImage);
    MutexLock displayLock(csDisplay);
    if (!FuseImages(m_pRaster, patch, dx, dy, where, masks)) {
        return false;
    }
    if (inside) {
        m_displayPending.Add(QRect(where[0], where[1], placed.width(), placed.height()));
        m_levelFiles.Changed(m_pRaster.get(), {where[0], where[1], where[0] + placed.width(),
                                               where[1] + placed.height()});
    } else {
        m_levelFiles.Forget();
        ShareRasterWithImage();
        m_displayPending.AddGrowth(from, QPoint(where[0] - dx, where[1] - dy));
        m_displayPending.Add(QRect(where[0], where[1], placed.width(), placed.height()));
    }
    if (position != nullptr) {
        position[0] = where[0];
        position[1] = where[1];
    }
    return true;
}
