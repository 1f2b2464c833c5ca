#include "capture/DragMouse.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr int kPauseMs = 200;
// The pointer's first move after the press. OpenLayers pans from the first
// position it takes for a drag, more than one pixel from the press, not from
// the press: a stroke that jumped straight to its release point would not
// move its map at all. A first move this short loses the least of it there
// and changes nothing for the applications that pan from the press.
constexpr int kFirstMovePx = 2;

} // namespace

int DragStrokeLimit(int screenSize)
{
    return std::max(1, int(std::int64_t(screenSize) * 8191 / 65535));
}

void DragMouse(WindowSystem& windowSystem, int x1, int y1, int x2, int y2)
{
    const bool vertical = x1 == x2;
    const int start = vertical ? y1 : x1;
    const int end = vertical ? y2 : x2;
    const QRect screen = windowSystem.ScreenRect();
    const int limit = DragStrokeLimit(vertical ? screen.height() : screen.width());
    const auto point = [&](int moving) {
        return vertical ? MouseInput{MouseAction::MoveAbsolute, x1, moving}
                        : MouseInput{MouseAction::MoveAbsolute, moving, y1};
    };
    const auto send = [&](const MouseInput& input) {
        windowSystem.SendMouseInput(input);
        windowSystem.WaitForInput(kPauseMs);
    };
    const auto stroke = [&](int from, int to) {
        send(point(from));
        send(MouseInput{MouseAction::LeftDown, 0, 0});
        if (std::abs(to - from) > kFirstMovePx) {
            send(point(from + (to > from ? kFirstMovePx : -kFirstMovePx)));
        }
        send(point(to));
        send(MouseInput{MouseAction::LeftUp, 0, 0});
    };

    int distance = std::abs(end - start);
    const int step = end > start ? limit : -limit;
    // Integer halving rounds toward zero, on both signs.
    const int press = (start + end) / 2 - step / 2;
    if (distance > limit) {
        const int fullStrokes = (distance - (limit + 1)) / limit + 1;
        for (int i = 0; i < fullStrokes; ++i) {
            stroke(press, press + step);
        }
        distance -= fullStrokes * limit;
    }
    if (distance > 0) {
        stroke(press, press + (step > 0 ? distance : -distance));
    }
}
