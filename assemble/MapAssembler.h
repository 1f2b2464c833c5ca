#pragma once

#include <vector>

#include <QString>

#include "raster/CaptureMasks.h"
#include "raster/MapRaster.h"

// Assembles captures given in any order into one map: the first starts it,
// every other is located against the map and fused in; those that cannot be
// located yet are tried again after each pass over the rest, until a pass
// places nothing. Runs on the caller's thread; takes no lock.

struct AssemblyCapture
{
    RasterPtr raster; // top-down; taken by the assembly
};

struct CaptureResult
{
    bool placed = false;
    int left = 0; // top-left pixel in the finished map, when placed
    int top = 0;
    int pass = 0;   // the pass that placed it (0: it started the map)
    QString reason; // why it could not be placed (French), when not placed
};

// Told what happens as it happens, to show progress.
class AssemblyObserver
{
public:
    virtual ~AssemblyObserver() = default;
    // A pass over the captures still waiting begins (pass 1 is the first).
    virtual void PassStarted(int pass, int waiting) = 0;
    // Capture index is being located.
    virtual void Trying(int index) = 0;
    // Capture index has gone into the map.
    virtual void Placed(int index) = 0;
};

class MapAssembler
{
public:
    // masks apply to every capture, in its own coordinates.
    explicit MapAssembler(std::vector<MaskRect> masks);

    // Assembles captures (null rasters are skipped: they were refused before)
    // and returns one result per capture, in the same order. observer may be
    // null. Called once per assembler.
    std::vector<CaptureResult> Assemble(std::vector<AssemblyCapture> captures,
                                        AssemblyObserver* observer);

    // The map assembled, null when no capture was given.
    const unsigned char* Map() const { return m_map.get(); }

private:
    struct Located
    {
        bool placed = false;
        int dx = 0; // the capture's top-left pixel in map coordinates
        int dy = 0;
        QString reason;
    };

    // Where capture goes in the map, by the engine's placement (the search
    // over the whole map, then its second stage, each result verified over
    // the whole overlap), its masked pixels left out.
    Located Locate(unsigned char* capture);
    // Fuses capture at (dx, dy), keeping the map's pixels under the masks;
    // returns the capture's top-left pixel in the new map, or false when
    // memory ran out.
    bool Fuse(unsigned char* capture, int dx, int dy, int* position);
    MaskList Masks() const { return MaskList{m_masks.data(), static_cast<int>(m_masks.size())}; }

    std::vector<MaskRect> m_masks;
    RasterPtr m_map;
    // Where the first capture lies in the map: the canvas grows left and up.
    int m_originX = 0;
    int m_originY = 0;
};
