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
            unsigned char* capture = captures[i].raster.get();
            // The first capture leaves canvas white under its masks: laid
            // against itself just right of its own picture, it finds no map
            // pixel under them.
            if (!FillMasksFromMap(capture, capture, RasterWidth(capture), 0, m_masks.data(),
                                  static_cast<int>(m_masks.size()))) {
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
    MaskRect searched;
    if (!LargestUnmaskedRect(RasterWidth(capture), RasterRows(capture), m_masks.data(),
                             static_cast<int>(m_masks.size()), &searched)) {
        located.reason = QStringLiteral("entièrement masquée");
        return located;
    }
    // Without masks the capture itself is looked for; otherwise its largest
    // part that no mask touches.
    RasterPtr part;
    unsigned char* looked = capture;
    try {
        if (!m_masks.empty()) {
            unsigned char* block = nullptr;
            MakeTopDown(capture);
            if (!CropCopy(capture, searched.left, searched.top, searched.right, searched.bottom,
                          &block)) {
                located.reason = QStringLiteral("image invalide");
                return located;
            }
            part.reset(block);
            looked = block;
        }
        // Files carry no displacement: every capture goes through the search
        // of the whole map, then the second stage, each result verified.
        const PlacementOutcome outcome =
            PlaceCapture(m_map.get(), looked, false, 0, 0, 0, 0, nullptr, nullptr, 0);
        if (!outcome.Placed()) {
            located.reason = RefusalReason(outcome.refusal);
            return located;
        }
        located.placed = true;
        located.dx = outcome.dx - (looked == capture ? 0 : searched.left);
        located.dy = outcome.dy - (looked == capture ? 0 : searched.top);
    } catch (const std::bad_alloc&) {
        located.reason = QStringLiteral("mémoire insuffisante pour la chercher");
    }
    return located;
}

bool MapAssembler::Fuse(unsigned char* capture, int dx, int dy, int* position)
{
    if (!FillMasksFromMap(capture, m_map.get(), dx, dy, m_masks.data(),
                          static_cast<int>(m_masks.size()))) {
        return false;
    }
    unsigned char* result = nullptr;
    if (FuseImages(m_map.get(), capture, dx, dy, &result, position) == 0) {
        if (result != nullptr && result != m_map.get()) {
            FreeRaster(result);
        }
        return false;
    }
    if (result != m_map.get()) {
        m_map.reset(result);
    }
    // The canvas grew left or up by as much as the capture moved.
    m_originX += position[0] - dx;
    m_originY += position[1] - dy;
    return true;
}
