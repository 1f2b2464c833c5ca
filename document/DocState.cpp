#include "document/DocState.h"

#include "document/MapFiles.h"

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
