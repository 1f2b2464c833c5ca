#pragma once

#include <vector>

#include <QSize>

#include "raster/CaptureMasks.h"

// The masks of the capture configuration, kept in the settings so that the
// next configuration of the same window offers them again:
//
//   [Capture]
//   Masks=X,Y,LxH X,Y,LxH     one rectangle per mask (left, top, width,
//                             height), apart by spaces, in pixels of the
//                             target's image (its top-left pixel is 0,0; for
//                             "Ecran visible", the screen's)
//   MasksTarget=LxH           the size of that image; the masks are offered
//                             only on a target of this size (no key: on any)
//
// A settings file written by hand may leave the value unquoted (the program
// quotes it); ";" between entries is read too, inside quotes only (the
// settings file takes an unquoted ";" for the start of a comment).
// User-interface thread.

struct ConfiguredMasks
{
    std::vector<MaskRect> masks; // in the target's image
    QSize target;                // invalid when any target will do
};

// What the settings hold; no masks when nothing or nothing readable is stored.
ConfiguredMasks LoadConfiguredMasks();

// The masks offered on a target whose image has this size: the stored ones
// clipped to it, none when they were drawn on a target of another size.
std::vector<MaskRect> MasksForTarget(const ConfiguredMasks& stored, QSize target);

// Stores masks drawn on a target of this size (none removes both keys).
void StoreConfiguredMasks(const std::vector<MaskRect>& masks, QSize target);
