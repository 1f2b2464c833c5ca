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
