#pragma once

#include <QString>

#include "document/CaptureLog.h"
#include "raster/Placement.h"

// The French texts that tell the user what became of a capture: the message
// shown when one is refused, and one line per capture for the capture list.

// The message for a capture that could not be placed, or an empty string
// for the refusals that show help message 102 instead ("aucune zone
// commune") or nothing at all (a search stopped by the user).
QString RefusalMessage(PlacementRefusal refusal);

// Why a capture was refused, in a few words for a list: "aucune zone commune
// avec la carte", "plusieurs endroits possibles"...; empty for None.
QString RefusalReason(PlacementRefusal refusal);

// "Capture 12 : placée en (1400, 350) par la recherche proche, 83412 pixels
// vérifiés" or "Capture 13 : refusée, ..." for the list.
QString DescribeCapture(const CaptureRecord& record);
