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
// not made of whole strokes, each input followed by a 200 ms pause, every
// stroke longer than 2 pixels moving first 2 pixels on from its press point.
std::vector<Stroke> Strokes(const std::vector<RecordedInput>& inputs)
{
    std::vector<Stroke> strokes;
    std::size_t i = 0;
    while (i < inputs.size()) {
        // The inputs of this stroke, the pauses left out.
        std::vector<RecordedInput> stroke;
        for (; i < inputs.size(); i += 2) {
            EXPECT_LT(i + 1, inputs.size());
            if (i + 1 < inputs.size()) {
                EXPECT_EQ(inputs[i + 1], RecordedInput::Pause(200)) << i + 1;
            }
            stroke.push_back(inputs[i]);
            if (inputs[i] == RecordedInput::Mouse(MouseAction::LeftUp)) {
                i += 2;
                break;
            }
        }
        if (stroke.size() != 4 && stroke.size() != 5) {
            ADD_FAILURE() << "a stroke of " << stroke.size() << " inputs";
            break;
        }
        EXPECT_EQ(stroke.front().mouse.action, MouseAction::MoveAbsolute);
        EXPECT_EQ(stroke[1], RecordedInput::Mouse(MouseAction::LeftDown));
        const RecordedInput& release = stroke[stroke.size() - 2];
        EXPECT_EQ(release.mouse.action, MouseAction::MoveAbsolute);
        const QPoint press(stroke.front().mouse.x, stroke.front().mouse.y);
        const QPoint end(release.mouse.x, release.mouse.y);
        const QPoint along = end - press;
        const int length = std::abs(along.x()) + std::abs(along.y());
        EXPECT_EQ(stroke.size() == 5, length > 2) << "a stroke of " << length << " pixels";
        if (stroke.size() == 5) {
            EXPECT_EQ(stroke[2].mouse.action, MouseAction::MoveAbsolute);
            EXPECT_EQ(QPoint(stroke[2].mouse.x, stroke[2].mouse.y), press + along * 2 / length);
        }
        strokes.push_back({press, end});
    }
    return strokes;
}

TEST(DragMouse, StrokesAreAnEighthOfTheScreenInWholePixels)
{
    struct Case
    {
        int size;
        int limit;
    };
    // size x 8191 / 65535, rounded down: never more than 8191 of 65535.
    for (const Case c : {Case{1920, 239}, Case{1080, 134}, Case{1366, 170}, Case{768, 95},
                         Case{3840, 479}, Case{65535, 8191}, Case{8, 1}, Case{1, 1}}) {
        EXPECT_EQ(DragStrokeLimit(c.size), c.limit) << c.size;
    }
}

TEST(DragMouse, CutsLongDragsIntoStrokesPressedAtOnePoint)
{
    struct Case
    {
        const char* name;
        QSize screen;
        int x1, y1, x2, y2;
        std::vector<Stroke> strokes;
    };
    const QSize fullHd(1920, 1080);
    const Case cases[] = {
        // 600 px on a 1920 px wide screen: two full strokes of 239 and one
        // of 122, pressed at (400 + 1000) / 2 - 239 / 2 = 581.
        {"600 right",
         fullHd,
         400,
         500,
         1000,
         500,
         {{{581, 500}, {820, 500}}, {{581, 500}, {820, 500}}, {{581, 500}, {703, 500}}}},
        {"600 left",
         fullHd,
         1000,
         500,
         400,
         500,
         {{{819, 500}, {580, 500}}, {{819, 500}, {580, 500}}, {{819, 500}, {697, 500}}}},
        // Vertical strokes are an eighth of the screen's height: 134.
        {"400 up",
         fullHd,
         50,
         900,
         50,
         500,
         {{{50, 767}, {50, 633}}, {{50, 767}, {50, 633}}, {{50, 767}, {50, 635}}}},
        {"500 right on a smaller screen",
         QSize(1366, 768),
         100,
         300,
         600,
         300,
         {{{265, 300}, {435, 300}}, {{265, 300}, {435, 300}}, {{265, 300}, {425, 300}}}},
        {"exactly one stroke", fullHd, 0, 100, 239, 100, {{{0, 100}, {239, 100}}}},
        {"one pixel more",
         fullHd,
         0,
         100,
         240,
         100,
         {{{1, 100}, {240, 100}}, {{1, 100}, {2, 100}}}},
        // Pressed where the middle of a full stroke would be the middle of
        // the drag: (1000 + 1020) / 2 - 119.
        {"short", fullHd, 1000, 500, 1020, 500, {{{891, 500}, {911, 500}}}},
        // Two pixels: no move between the press and the release point.
        {"two pixels", fullHd, 1000, 500, 1002, 500, {{{882, 500}, {884, 500}}}},
        // Not vertical: only x moves, y stays y1.
        {"slanted", fullHd, 1000, 500, 1020, 900, {{{891, 500}, {911, 500}}}},
        {"nowhere", fullHd, 700, 700, 700, 700, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindowSystem fake(c.screen);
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
