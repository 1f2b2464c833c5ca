#include "assemble/MapAssembler.h"

#include <new>

#include "document/CaptureOutcomeTexts.h"
#include "raster/Fusion.h"
#include "raster/Placement.h"

MapAssembler::MapAssembler(std::vector<MaskRect> masks) : m_masks(std::move(masks)) {}

std::vector<CaptureResult> MapAssembler::Assemble(std::vector<AssemblyCapture> captures,
                                                  AssemblyObserver* observer)
{
    std::vector<CaptureResult> results(captures.size());
    // Positions are kept relative to the first capture until the end.
    std::vector<int> waiting;
    for (std::size_t i = 0; i < captures.size(); ++i) {
        if (!captures[i].raster) {
            continue;
        }
        if (!m_map) {
            // What the first capture's masks hide is not map: canvas white.
            if (!WhitenMasks(captures[i].raster.get(), Masks())) {
                results[i].reason = QStringLiteral("image invalide");
                continue;
            }
            m_map = std::move(captures[i].raster);
            results[i].placed = true;
            if (observer != nullptr) {
                observer->Placed(static_cast<int>(i));
            }
            continue;
        }
        waiting.push_back(static_cast<int>(i));
    }
    for (int pass = 1; !waiting.empty(); ++pass) {
        if (observer != nullptr) {
            observer->PassStarted(pass, static_cast<int>(waiting.size()));
        }
        std::vector<int> still;
        for (int index : waiting) {
            if (observer != nullptr) {
                observer->Trying(index);
            }
            unsigned char* capture = captures[index].raster.get();
            const Located located = Locate(capture);
            CaptureResult& result = results[index];
            int position[2] = {0, 0};
            if (located.placed && Fuse(capture, located.dx, located.dy, position)) {
                result.placed = true;
                result.pass = pass;
                result.left = position[0] - m_originX;
                result.top = position[1] - m_originY;
                result.reason.clear();
                captures[index].raster.reset();
                if (observer != nullptr) {
                    observer->Placed(index);
                }
            } else {
                result.reason = located.placed
                                    ? QStringLiteral("mémoire insuffisante pour l'ajouter")
                                    : located.reason;
                still.push_back(index);
            }
        }
        const bool progressed = still.size() < waiting.size();
        waiting = std::move(still);
        if (!progressed) {
            break;
        }
    }
    for (CaptureResult& result : results) {
        if (result.placed) {
            result.left += m_originX;
            result.top += m_originY;
        }
    }
    return results;
}

MapAssembler::Located MapAssembler::Locate(unsigned char* capture)
{
    Located located;
    if (MasksCoverAll(Masks(), RasterWidth(capture), RasterRows(capture))) {
        located.reason = QStringLiteral("entièrement masquée");
        return located;
    }
    try {
        // Files carry no displacement: every capture goes through the search
        // of the whole map, then the second stage, each result verified, all
        // of them leaving the masked pixels out.
        const PlacementOutcome outcome =
            PlaceCapture(m_map.get(), capture, false, 0, 0, 0, 0, nullptr, nullptr, 0, Masks());
        if (!outcome.Placed()) {
            located.reason = RefusalReason(outcome.refusal);
            return located;
        }
        located.placed = true;
        located.dx = outcome.dx;
        located.dy = outcome.dy;
    } catch (const std::bad_alloc&) {
        located.reason = QStringLiteral("mémoire insuffisante pour la chercher");
    }
    return located;
}

bool MapAssembler::Fuse(unsigned char* capture, int dx, int dy, int* position)
{
    if (FuseImages(m_map, capture, dx, dy, position, Masks()) == 0) {
        return false;
    }
    // The canvas grew left or up by as much as the capture moved.
    m_originX += position[0] - dx;
    m_originY += position[1] - dy;
    return true;
}
