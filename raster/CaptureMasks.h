#pragma once

// Masks of a capture: rectangles of it (a toolbar, a cursor, a logo, a web
// map's buttons over the map) whose pixels take no part in locating the
// capture, and under which the map keeps its own pixels when the capture is
// fused (the searches, the verification and the fusion take them). Pure
// functions on their arguments; any thread, no lock.

#include <vector>

// [left, right) x [top, bottom) in the capture's pixel coordinates.
struct MaskRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool operator==(const MaskRect&) const = default;
};

// The masks of one capture as the engine's operations take them: rects
// in the capture's pixel coordinates (they may reach past it), not owned.
// With none, every operation behaves exactly as without masks.
struct MaskList
{
    const MaskRect* rects = nullptr;
    int count = 0;

    bool Empty() const { return rects == nullptr || count <= 0; }
};

// True when some mask overlaps [left, right) x [top, bottom).
bool MasksTouch(const MaskList& masks, int left, int top, int right, int bottom);

// The pixels [left, right) of capture row y as spans [first, second) that no
// mask covers, left to right, written to spans (cleared first).
struct PixelSpan
{
    int first = 0;
    int second = 0;
};
void UnmaskedSpans(const MaskList& masks, int y, int left, int right,
                   std::vector<PixelSpan>& spans);

// Masked pixels of the capture row y among [left, left + count): flags[i] is
// 1 when pixel left + i is masked, else 0.
void MaskedFlags(const MaskList& masks, int y, int left, int count, unsigned char* flags);

// True when the masks leave no pixel of a width x rows capture.
bool MasksCoverAll(const MaskList& masks, int width, int rows);

// Paints every masked pixel of capture canvas white (255, 255, 255), the
// colour the map has where nothing covered it; the capture is made top-down.
// Returns 0 (nothing changed) when capture is invalid.
int WhitenMasks(unsigned char* capture, const MaskList& masks);
