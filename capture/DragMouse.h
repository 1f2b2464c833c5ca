#pragma once

// The simulated left-button drag that scrolls another application's map.

#include "platform/WindowSystem.h"

// The longest stroke of a drag along an axis of screenSize pixels: an eighth
// of the screen, rounded down to whole pixels (size x 8191 / 65535, at least
// 1), so that a stroke never spans more than 8191 units of the 0..65535
// scale that mouse input is measured on elsewhere.
int DragStrokeLimit(int screenSize);

// Drags with the left button from (x1, y1) to (x2, y2), in screen pixels
// (the coordinates of WindowSystem::ScreenRect()). The drag is vertical when
// x1 = x2 and horizontal otherwise; it moves along one axis only, the other
// coordinate staying x1 (vertical) or y1 (horizontal). It is cut into strokes
// of at most DragStrokeLimit pixels, all pressed at the same point near the
// middle of the requested drag, so the other application sees several short
// drags whose sum is exactly the requested one and the pointer never leaves
// the area around that middle. Each stroke is five inputs (move to the press
// point, button down, move 2 pixels on towards the release point, move to
// the release point, button up), each followed by a 200 ms pause
// (WindowSystem::WaitForInput) so the application has handled it before the
// next one; a stroke of 2 pixels or less has no middle move. An application
// that pans from the pointer's first move, as OpenLayers does, moves its map
// 2 pixels less a stroke. User-interface thread; blocks it for 1 s per
// stroke.
void DragMouse(WindowSystem& windowSystem, int x1, int y1, int x2, int y2);
