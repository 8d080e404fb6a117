// The gesture recogniser as a table of strokes and of gesture definitions, then
// on the offscreen main frame with the real view and the default skin: strokes
// made with QTest reach their commands and a still right click still opens the
// context menu, once.
#include "app/findbar/FindBox.h"
#include "app/findbar/FindEdit.h"
#include "app/findbar/ResultText.h"
#include "app/frame/MainFrame.h"
#include "app/frame/MouseGesture.h"
#include "app/keys/KeyMap.h"
#include "app/shell/QuazelShell.h"
#include "platform/Messages.h"
#include "platform/PostedMessage.h"
#include "shared/ConsoleOut.h"
#include "shared/StreamOut.h"
#include "skinhost/mainview/MainView.h"
#include "tests/app/ShellTeardown.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/WaitWithEvents.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Codes = std::vector<std::uint32_t>;
// These short names serve in two places: as the first code of a definition, and as the button
// passed to Begin and TakesButton.
constexpr std::uint32_t R = CMouseGesture::kRightButton;
constexpr std::uint32_t L = CMouseGesture::kLeftButton;
constexpr std::uint32_t M = CMouseGesture::kMiddleButton;
constexpr std::uint32_t kUp = CMouseGesture::kUp;
constexpr std::uint32_t kDown = CMouseGesture::kDown;
constexpr std::uint32_t kLeft = CMouseGesture::kLeft;
constexpr std::uint32_t kRight = CMouseGesture::kRight;
constexpr std::uint32_t kShift = CMouseGesture::kShift;
constexpr std::uint32_t kCtrl = CMouseGesture::kCtrl;

// One call of AddGesture. The expected result is the command itself when the sequence is stored,
// -1 when the sequence is already taken, and 0 when the command or the sequence is not valid.
struct DefineCase {
    int command;
    Codes codes;
    int result;
};

TEST(MouseGesture, AddGestureTakesOnlyValidNewSequences)
{
    // The order of the rows matters, because they all go to the same recogniser. The second row
    // gets -1 just because the first stored {R, kLeft}, and command 3 is refused row after row
    // until {R, kShift, kUp} gives 3.
    const DefineCase cases[] = {
        {1, {R, kLeft}, 1},
        {2, {R, kLeft}, -1},                  // defined already
        {2, {R, kRight, kDown}, 2},
        {3, {R}, 0},                          // fewer than two codes
        {3, {kLeft, R}, 0},                   // no button first
        {3, {R, kLeft, R}, 0},                // a button later
        {3, {R, kLeft, kLeft}, 0},            // the same stroke twice in a row
        {0, {R, kUp}, 0},                     // command below 1
        {3, {R, kShift}, 0},                  // Shift needs a stroke after it
        {3, {R, kShift, kUp}, 3},
        {4, {R, kUp, kShift}, 0},             // Shift only second
        {4, {M, kCtrl, kUp}, 4},
        {5, {L, kShift, kCtrl, kUp}, 5},
        {6, {L, kShift, kCtrl}, 0},           // Ctrl after Shift needs four codes
        {6, {L, kUp, kCtrl, kDown}, 0},       // Ctrl only second or after Shift
        {6, {L, 7}, 0},                       // not a code
    };
    CMouseGesture gesture;
    for (const DefineCase& c : cases)
        EXPECT_EQ(gesture.AddGesture(c.command, c.codes), c.result) << c.command << " " << c.codes.size();
    // Each button needs an accepted row above that starts with it: R has commands 1, 2 and 3, M
    // has command 4 and L has command 5. Without the row of command 5 no accepted sequence would
    // start with L.
    EXPECT_TRUE(gesture.TakesButton(R));
    EXPECT_TRUE(gesture.TakesButton(L));
    EXPECT_TRUE(gesture.TakesButton(M));
}

// The offset counts from the press and not from the move before, so {150, 0} followed by {150,
// 300} is 150 to the right and then 300 straight down. The flag is the state of Shift at that
// move.
struct Move {
    int x;
    int y;
    bool shift = false;
};

struct StrokeCase {
    const char* name;
    bool shiftAtPress;
    std::vector<Move> moves;   // from the press at (1000, 1000)
    // A 0 is not the same as nothing: the recogniser ran to the release and found no command for
    // the strokes.
    std::optional<int> result; // the command; nothing: abandoned or nothing posted
};

class GestureRecognisesStrokes : public ::testing::TestWithParam<StrokeCase> {};

TEST_P(GestureRecognisesStrokes, AsTheFrameDefinesThem)
{
    CMouseGesture gesture;
    gesture.AddGesture(1, {R, kLeft});
    gesture.AddGesture(2, {R, kRight});
    gesture.AddGesture(3, {R, kUp});
    gesture.AddGesture(4, {R, kDown});
    gesture.AddGesture(5, {R, kRight, kDown});
    gesture.AddGesture(6, {R, kDown, kUp});
    // With this distance an offset of 99 makes no stroke. In the case "left" the move to -60 is
    // still too short, and the one to -150 completes the stroke.
    gesture.SetDistance(100);
    const StrokeCase& c = GetParam();
    gesture.Begin(R, {1000, 1000}, c.shiftAtPress, false);
    bool abandoned = false;
    for (const Move& m : c.moves) {
        // False means the gesture cannot go on. No release is passed on after that, so End has to
        // stop the recording here, or the IsRecording check at the end would fail.
        if (!gesture.OnMouseMove({1000 + m.x, 1000 + m.y}, m.shift, false)) {
            abandoned = true;
            gesture.End();
            break;
        }
    }
    std::optional<int> result;
    if (!abandoned) {
        // The release repeats the Shift state of the last move, or of the press when nothing
        // moved, so that it brings no change of modifier of its own.
        const bool shift = c.moves.empty() ? c.shiftAtPress : c.moves.back().shift;
        // The release point is far from every move on purpose of the check: even the still click,
        // pressed at (1000, 1000), must give 0, so strokes come from the moves alone.
        result = gesture.OnButtonUp({0, 0}, shift, false);
    }
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_FALSE(gesture.IsRecording());
}

// Further movement in the same direction adds no second code: 150, 300 and 450 to the right remain
// one kRight and give command 2. Going from {0, 150} back to {0, 0} is 150 upwards, so the codes
// are R, kDown, kUp and the result is 6. Shift changing during the drag abandons the gesture,
// while Shift held from the press lets it finish with 0, as none of the six definitions contains
// kShift.
INSTANTIATE_TEST_SUITE_P(Cases, GestureRecognisesStrokes, ::testing::Values(
    StrokeCase{"a still click", false, {}, 0},
    StrokeCase{"less than the dead zone", false, {{99, 0}, {0, 99}, {-99, 0}, {0, -99}}, 0},
    StrokeCase{"left", false, {{-60, 0}, {-150, 5}}, 1},
    StrokeCase{"right", false, {{150, 0}}, 2},
    StrokeCase{"one long stroke right", false, {{150, 0}, {300, 0}, {450, 10}}, 2},
    StrokeCase{"up", false, {{0, -150}}, 3},
    StrokeCase{"down", false, {{0, 150}}, 4},
    StrokeCase{"right then down", false, {{150, 0}, {150, 300}}, 5},
    StrokeCase{"down then up", false, {{0, 150}, {0, 0}}, 6},
    StrokeCase{"right then left matches none", false, {{150, 0}, {0, 0}}, 0},
    StrokeCase{"diagonal", false, {{150, 150}}, std::nullopt},
    StrokeCase{"Shift pressed during the drag", false, {{150, 0, true}}, std::nullopt},
    StrokeCase{"Shift held from the press", true, {{-150, 0, true}}, 0}));

// Keeps the gesture commands and the searches posted to the frame.
class GesturePostRecorder : public QObject {
public:
    // Commands in the order they arrive, kept over all strokes of a test, so a later check lists
    // the earlier strokes too.
    std::vector<unsigned> gestures;
    int searches = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == PostedMessage::Type()) {
            auto* m = static_cast<PostedMessage*>(event);
            if (m->Message() == WM_QZ_GESTURE)
                gestures.push_back(static_cast<unsigned>(m->WParam()));
            // The low 16 bits of the WM_COMMAND parameter hold the command id; the high bits may
            // carry a notification code and are masked off.
            if (m->Message() == WM_COMMAND && (m->WParam() & 0xFFFF) == 32781)
                ++searches;
        }
        // The frame must still get the message, otherwise the command would be counted but never
        // carried out.
        return false;
    }
};

// Counts the presses, wheel turns and context-menu events a widget receives.
class ClickCounter : public QObject {
public:
    // The counts cover what reaches the filter on the widget. An event swallowed earlier leaves
    // them at zero, which is how the tests tell that a gesture took it.
    int presses = 0;
    int wheels = 0;
    int menus = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        if (event->type() == QEvent::Wheel)
            ++wheels;
        if (event->type() == QEvent::ContextMenu)
            ++menus;
        return false;
    }
};

// The constructor prepares the folders, the library and the key map; a test then calls Start
// first, since the frame and view pointers are null until it has run.
class GestureFrameTest : public LibraryFixture {
protected:
    GestureFrameTest()
        : m_runtime("XDG_RUNTIME_DIR", m_tmp.file("run")), m_data("XDG_DATA_HOME", m_tmp.file("data"))
    {
        std::filesystem::create_directories(m_tmp.file("run"));
        std::filesystem::create_directories(m_tmp.file("data"));
        m_library = m_tmp.file("gesture.qz");
        // The later date makes 'beta' the newest entry, the one a single step back must bring up.
        MakeLibrary(m_library, "insert into history values(1, 'alpha', '2021-01-01 00:00:00');"
                               "insert into history values(2, 'beta', '2021-01-02 00:00:00');");
        g_keyMap = std::make_unique<CKeyMap>();
    }
    ~GestureFrameTest() override
    {
        // This runs in the destructor body while m_posts, the frame's event filter, still exists.
        // Members go in reverse order, so m_posts would otherwise be destroyed before the shell.
        EndStartedShell(m_shell, *m_app, m_host);
    }

    void Start()
    {
        m_shell = std::make_unique<CQuazelShell>();
        ASSERT_TRUE(m_shell->InitInstance({m_library}));
        m_frame = m_shell->GetFrame();
        m_frame->installEventFilter(&m_posts);
        m_frame->resize(800, 600);
        m_frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame));
        m_view = m_frame->GetActiveView();
        ASSERT_NE(m_view, nullptr);
        // The tests send their mouse events to the view's focus proxy, so it must exist before
        // Start returns.
        ASSERT_TRUE(WaitWithEvents([&] { return !m_frame->GetResultText()->GetText().empty() && m_view->focusProxy(); }));
        ASSERT_NE(m_frame->GetGesture(), nullptr);
    }

    // A right-button drag over the widget from its centre by (dx, dy), in steps.
    void Stroke(QWidget* widget, QPoint delta)
    {
        const QPoint start = widget->rect().center();
        // The synthetic events do not move the real cursor, so it is placed by hand for code that
        // asks for its position.
        QCursor::setPos(widget->mapToGlobal(start));
        QTest::mousePress(widget, Qt::RightButton, {}, start);
        for (int step = 1; step <= 5; ++step) {
            const QPoint at = start + delta * step / 5;
            // A drag move has no button as its cause but reports the right one as held. For a
            // delta of (-150, 0) the five moves lie at -30, -60, -90, -120 and -150.
            QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::RightButton,
                             Qt::NoModifier);
            QApplication::sendEvent(widget, &move);
        }
        QCursor::setPos(widget->mapToGlobal(start + delta));
        QTest::mouseRelease(widget, Qt::RightButton, {}, start + delta);
    }

    ScopedEnv m_runtime;
    ScopedEnv m_data;
    std::string m_library;
    std::unique_ptr<CQuazelShell> m_shell;
    CMainFrame* m_frame = nullptr;
    CMainView* m_view = nullptr;
    GesturePostRecorder m_posts;
};

TEST_F(GestureFrameTest, StrokesOverTheSkinReachTheirCommands)
{
    Start();
    QWidget* page = m_view->focusProxy();
    ClickCounter pageClicks;
    page->installEventFilter(&pageClicks);

    // This text is not in the history, so finding "beta" afterwards proves that the stroke changed
    // it.
    m_frame->SetFindText("gamma");
    Stroke(page, QPoint(-150, 0));
    // The press, the moves and the release never reached the page.
    EXPECT_EQ(pageClicks.presses, 0);
    EXPECT_EQ(pageClicks.menus, 0);
    // The release only posts the gesture; its command runs when the queue is delivered, so the
    // checks of the result come after this.
    DeliverPosted();
    EXPECT_EQ(m_posts.gestures, (std::vector<unsigned>{1}));
    // One step back in the history: its newest entry.
    EXPECT_EQ(m_frame->GetFindText(), "beta");

    // Searches posted up to now are dropped, so the count below belongs to the downward stroke
    // alone.
    m_posts.searches = 0;
    Stroke(page, QPoint(0, 150));
    DeliverPosted();
    EXPECT_EQ(m_posts.gestures, (std::vector<unsigned>{1, 4}));
    EXPECT_EQ(m_frame->GetFindText(), "");
    EXPECT_EQ(m_posts.searches, 1);
}

TEST_F(GestureFrameTest, WheelTurnsDuringAGestureAreSwallowedAndOtherButtonsPass)
{
    Start();
    QWidget* page = m_view->focusProxy();
    ClickCounter pageClicks;
    page->installEventFilter(&pageClicks);
    const QPoint at = page->rect().center();
    auto wheel = [&] {
        // An angle delta of 120 is one notch of an ordinary wheel.
        QWheelEvent turn(QPointF(at), QPointF(page->mapToGlobal(at)), QPoint(), QPoint(0, 120), Qt::RightButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(page, &turn);
    };
    QCursor::setPos(page->mapToGlobal(at));
    QTest::mousePress(page, Qt::RightButton, {}, at);
    wheel();
    QTest::mouseRelease(page, Qt::RightButton, {}, at + QPoint(0, 150));
    EXPECT_EQ(pageClicks.wheels, 0);
    EXPECT_EQ(pageClicks.presses, 0);
    DeliverPosted();
    // Without a gesture the wheel reaches the page, and a left press is never one.
    wheel();
    EXPECT_EQ(pageClicks.wheels, 1);
    // The count is compared with its value just before the click, so presses the page received
    // earlier do not matter.
    const int before = pageClicks.presses;
    QTest::mouseClick(page, Qt::LeftButton, {}, at);
    EXPECT_EQ(pageClicks.presses, before + 1);
}

TEST_F(GestureFrameTest, AStillRightClickOpensTheContextMenuOnce)
{
    Start();
    CFindEdit* edit = m_frame->GetFindBox()->GetFindEdit();
    ClickCounter clicks;
    edit->installEventFilter(&clicks);
    m_frame->SetFindText("dog");
    // With a zero delta all five moves stay at the centre, so no stroke is made.
    Stroke(edit, QPoint(0, 0));
    EXPECT_EQ(clicks.presses, 0);
    EXPECT_EQ(clicks.menus, 0);
    // The replay reaches the widget under the cursor, which opens its menu.
    DeliverPosted();
    // Command 0 stands for a gesture without a match; delivering it is what replays the click that
    // was held back.
    EXPECT_EQ(m_posts.gestures, (std::vector<unsigned>{0}));
    EXPECT_EQ(clicks.presses, 1);
    EXPECT_EQ(clicks.menus, 1);
    ASSERT_NE(m_frame->GetTextMenu(), nullptr);
    EXPECT_EQ(m_frame->m_strMenuText, "dog");
    m_frame->GetTextMenu()->close();
    // The replayed click started no new gesture.
    DeliverPosted();
    // If the replay were recorded as another still click, a second 0 would appear here.
    EXPECT_EQ(m_posts.gestures, (std::vector<unsigned>{0}));
}

}  // namespace
