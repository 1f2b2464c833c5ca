#pragma once

// The simulated left-button drag that scrolls another application's map.

#include "platform/WindowSystem.h"

// Drags with the left button from (x1, y1) to (x2, y2), in normalized screen
// coordinates (0..65535 on each axis). The drag is vertical when x1 = x2 and
// horizontal otherwise; it moves along one axis only, the other coordinate
// staying x1 (vertical) or y1 (horizontal). It is cut into strokes of at
// most 8191 units (about an eighth of the screen), all pressed at the same
// point near the middle of the requested drag, so the other application sees
// several short drags whose sum is the requested one and the pointer never
// leaves the area around that middle. Each stroke is four inputs (move to the
// press point, button down, move to the release point, button up), each
// followed by a 200 ms pause (WindowSystem::WaitForInput) so the application
// has handled it before the next one. User-interface thread; blocks it for
// 800 ms per stroke.
void DragMouse(WindowSystem& windowSystem, int x1, int y1, int x2, int y2);
