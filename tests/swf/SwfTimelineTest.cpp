// Sprites that stop, play and jump as their frames' actions say, read in
// order, last frame first and in a shuffled order, each read checked at the
// sprite's square: every order shows the same pictures. The main timeline
// is where the host puts it, whatever its own actions say.
#include "tests/swf/SwfTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

namespace {

// The colours of the fixtures' sprite frames.
const Rgb kFrameColours[5] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}};

// Describes one sprite of a fixture; several cases can share a file and differ in x. frameAt's
// result indexes kFrameColours, so it must stay within 0 to 4.
struct TimelineCase {
    std::string name;
    std::string file;
    int x;  // the middle of the sprite's square, at y 10
    // The sprite's frame (from 0) shown in main frame n.
    std::function<int(int)> frameAt;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages instead of the object's raw bytes.
void PrintTo(const TimelineCase& c, std::ostream* os)
{
    *os << c.name;
}

class SwfTimelineActions : public ::testing::TestWithParam<TimelineCase> {};

// All three orders read from the same open file, so each read starts from the sprite state the
// previous one left. A jump backwards must give the same picture as playing there from the start;
// the expected colour depends on the main frame alone.
TEST_P(SwfTimelineActions, EveryOrderOfReadingShowsTheFramesTheActionsSay)
{
    const TimelineCase& c = GetParam();
    OpenSwf file(SwfFixture(c.file));
    ASSERT_TRUE(file.ok());
    const int total = static_cast<int>(file.Stream().lengthLow);
    ASSERT_GT(total, 0);
    std::vector<int> inOrder(static_cast<std::size_t>(total));
    for (int i = 0; i < total; ++i)
        inOrder[static_cast<std::size_t>(i)] = i;
    std::vector<int> lastFirst(inOrder.rbegin(), inOrder.rend());
    std::vector<int> shuffled = inOrder;
    // The fixed seed repeats the same shuffled order on every run with the same standard library.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(45));
    const std::pair<const char*, const std::vector<int>*> orders[] = {
        {"in order", &inOrder}, {"last frame first", &lastFirst}, {"shuffled", &shuffled}};
    for (const auto& [orderName, order] : orders) {
        for (int n : *order) {
            const Rgb seen = file.Read(static_cast<uint32_t>(n)).At(c.x, 10);
            const Rgb expected = kFrameColours[c.frameAt(n)];
            EXPECT_EQ(seen, expected) << orderName << ", main frame " << n << ": " << ToText(seen);
        }
    }
}

// Each lambda maps a main frame to the sprite frame shown in it. With n % 2 the sprite shows 0, 1,
// 0, 1: the jump out of frame 3 happens before that frame is drawn, so its colour is not seen. The
// label cases give 0, 1, 2, 1, 2. GotoLabelAloneStops gives 0, 1, 2, 1, 1: it plays up to its jump
// and then stands still. A case that returns n itself needs a file of at most five main frames, as
// there are five colours.
INSTANTIATE_TEST_SUITE_P(
    Sprites, SwfTimelineActions,
    ::testing::Values(
        TimelineCase{"StopInFrame1", "stop.swf", 10, [](int) { return 0; }},
        TimelineCase{"StopAfterAnActionNotRun", "stop.swf", 30, [](int) { return 0; }},
        TimelineCase{"GotoAndPlayFrame1FromFrame3", "goto.swf", 10, [](int n) { return n % 2; }},
        TimelineCase{"GotoFrame2OfANumberFromFrame3", "goto.swf", 30, [](int n) { return n % 2; }},
        TimelineCase{"GotoLabelFromFrame4", "label.swf", 10, [](int n) { return n == 0 ? 0 : n % 2 ? 1 : 2; }},
        TimelineCase{"GotoFrame2OfALabelInAnotherCase", "label.swf", 30,
                     [](int n) { return n == 0 ? 0 : n % 2 ? 1 : 2; }},
        TimelineCase{"GotoFrame2OfAFloatAndStop", "label.swf", 50, [](int n) { return n == 0 ? 0 : 2; }},
        TimelineCase{"GotoFrameAloneStops", "goto-stop.swf", 10, [](int n) { return n == 1 ? 1 : 0; }},
        TimelineCase{"GotoLabelAloneStops", "goto-stop.swf", 30, [](int n) { return n < 3 ? n : 1; }},
        TimelineCase{"GotoTheFrameItStandsOnStops", "goto-stop.swf", 50, [](int n) { return n == 0 ? 0 : 1; }},
        TimelineCase{"PlayBeforeAGotoDoesNotOutlastIt", "goto-stop.swf", 70, [](int n) { return n == 1 ? 1 : 0; }},
        TimelineCase{"PlayAfterAGotoPlaysOn", "goto-stop.swf", 90, [](int n) { return n % 2; }},
        TimelineCase{"MainTimelineIsWhereTheHostPutsIt", "main-actions.swf", 10, [](int n) { return n; }},
        TimelineCase{"ChildPlaysOnThroughItsParentsJumpBack", "nested-goto.swf", 10, [](int n) { return n % 4; }},
        TimelineCase{"JumpPastTheEndGoesToTheLastFrame", "hostile-timeline.swf", 10, [](int) { return 3; }},
        TimelineCase{"JumpToAMissingLabelStaysPut", "hostile-timeline.swf", 30, [](int n) { return n == 0 ? 0 : 1; }},
        TimelineCase{"JumpsBackAndForthWithinAFrameEnd", "hostile-timeline.swf", 50, [](int n) { return n % 4; }},
        TimelineCase{"ActionCutShortIsNotRun", "hostile-timeline.swf", 70, [](int n) { return n % 4; }},
        TimelineCase{"JumpsToFramesNotANumberOrBeforeTheFirst", "hostile-timeline.swf", 90, [](int) { return 3; }}),
    [](const auto& info) { return info.param.name; });

}  // namespace
