#pragma once

#include <optional>

#include "raster/ReducedLevels.h"

// What the reduced level files show of the map: the pixels of one raster
// block as they were when the levels were last built from it, but for a
// rectangle changed in place since (the bounding box of every change), or
// nothing known at all. It decides whether the next build may update only
// that rectangle (UpdateReducedLevels) or must build the levels whole. The
// document guards it with its raster lock.
class LevelFileState
{
public:
    // The files now hold the levels of map as it is.
    void Built(const unsigned char* map);
    // The files may stand for nothing the document holds: another block, a
    // size changed, a failed build.
    void Forget();
    // The pixels of map inside rect changed in place. When the files were
    // not built from map, there is nothing to add: they are already stale.
    void Changed(const unsigned char* map, const LevelRect& rect);
    // The rectangle to update for map, or none when the levels of map must
    // be built whole.
    std::optional<LevelRect> ChangeOf(const unsigned char* map) const;

private:
    const unsigned char* m_pBuiltFrom = nullptr; // only compared, never read
    std::optional<LevelRect> m_changed;          // none: nothing changed since
};
