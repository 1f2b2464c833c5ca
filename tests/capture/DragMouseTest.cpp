// DragMouse's strokes, on the input recorder of the in-memory window system.

#include <cstdlib>

#include <gtest/gtest.h>

#include "capture/DragMouse.h"
#include "platform/FakeWindowSystem.h"

namespace {

struct Stroke
{
    QPoint press;
    QPoint release;
    friend bool operator==(const Stroke&, const Stroke&) = default;
};

// Reads the recorded inputs back as strokes; fails the test when they are
// not made of whole strokes, each input followed by a 200 ms pause.
std::vector<Stroke> Strokes(const std::vector<RecordedInput>& inputs)
{
    std::vector<Stroke> strokes;
    EXPECT_EQ(inputs.size() % 8, 0u);
    for (std::size_t i = 0; i + 8 <= inputs.size(); i += 8) {
        for (std::size_t k = 1; k < 8; k += 2) {
            EXPECT_EQ(inputs[i + k], RecordedInput::Pause(200)) << i + k;
        }
        EXPECT_EQ(inputs[i].mouse.action, MouseAction::MoveAbsolute);
        EXPECT_EQ(inputs[i + 2], RecordedInput::Mouse(MouseAction::LeftDown));
        EXPECT_EQ(inputs[i + 4].mouse.action, MouseAction::MoveAbsolute);
        EXPECT_EQ(inputs[i + 6], RecordedInput::Mouse(MouseAction::LeftUp));
        strokes.push_back({QPoint(inputs[i].mouse.x, inputs[i].mouse.y),
                           QPoint(inputs[i + 4].mouse.x, inputs[i + 4].mouse.y)});
    }
    return strokes;
}

TEST(DragMouse, CutsLongDragsIntoStrokesPressedAtOnePoint)
{
    struct Case
    {
        const char* name;
        int x1, y1, x2, y2;
        std::vector<Stroke> strokes;
    };
    const Case cases[] = {
        // 20480 units: two full strokes and one of 4098, pressed at
        // (10000 + 30480) / 2 - 8191 / 2 = 16145.
        {"20480 right",
         10000,
         30000,
         30480,
         30000,
         {{{16145, 30000}, {24336, 30000}},
          {{16145, 30000}, {24336, 30000}},
          {{16145, 30000}, {20243, 30000}}}},
        {"20480 left",
         30480,
         30000,
         10000,
         30000,
         {{{24335, 30000}, {16144, 30000}},
          {{24335, 30000}, {16144, 30000}},
          {{24335, 30000}, {20237, 30000}}}},
        {"up",
         5000,
         40000,
         5000,
         20000,
         {{{5000, 34095}, {5000, 25904}},
          {{5000, 34095}, {5000, 25904}},
          {{5000, 34095}, {5000, 30477}}}},
        {"exactly one stroke", 0, 100, 8191, 100, {{{0, 100}, {8191, 100}}}},
        {"one unit more", 0, 100, 8192, 100, {{{1, 100}, {8192, 100}}, {{1, 100}, {2, 100}}}},
        // Pressed where the middle of a full stroke would be the middle of
        // the drag: (10000 + 10200) / 2 - 4095.
        {"short", 10000, 500, 10200, 500, {{{6005, 500}, {6205, 500}}}},
        // Not vertical: only x moves, y stays y1.
        {"slanted", 10000, 500, 10200, 9000, {{{6005, 500}, {6205, 500}}}},
        {"nowhere", 700, 700, 700, 700, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindowSystem fake;
        DragMouse(fake, c.x1, c.y1, c.x2, c.y2);
        const std::vector<Stroke> strokes = Strokes(fake.RecordedInputs());
        EXPECT_EQ(strokes, c.strokes);
        // The map moves by the sum of the strokes: the requested distance.
        const bool vertical = c.x1 == c.x2;
        int moved = 0;
        for (const Stroke& s : strokes) {
            moved += vertical ? s.release.y() - s.press.y() : s.release.x() - s.press.x();
        }
        EXPECT_EQ(moved, vertical ? c.y2 - c.y1 : c.x2 - c.x1);
    }
}

} // namespace
