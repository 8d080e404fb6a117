// The preview player's arithmetic, key table and slider, apart from any media:
// where its window and controls go over a cell, slider and seconds, steps past
// either end, the volume's gain, and the notices a click on a slider posts.
#include "app/player/CellPopupLayout.h"
#include "app/player/PlayerRules.h"
#include "app/player/PlayerSlider.h"
#include "platform/PostedMessage.h"

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

struct LayoutCase {
    int width;
    int windowLeft;   // relative to the cell's left edge
    int windowWidth;
    int videoLeft;    // in the window
};

TEST(PlayerLayoutTest, TheVideoKeepsTheCellsPlaceOnTheScreen)
{
    const LayoutCase cases[] = {
        // 200 wide: 30 pixels left of the video, 70 right of it.
        {100, -30, 200, 30},
        // Cells of 161 to 199 pixels: the video starts left of the window.
        {180, 10, 200, -10},
        {199, 20, 200, -20},
        {200, 0, 200, 0},
        {320, 0, 320, 0},
    };
    for (const LayoutCase& c : cases) {
        const QRect cell(500, 300, c.width, 90);
        const PlayerLayout layout = LayOutPlayer(cell);
        EXPECT_EQ(layout.window, QRect(500 + c.windowLeft, 300, c.windowWidth, 150)) << c.width;
        EXPECT_EQ(layout.video, QRect(c.videoLeft, 0, c.width, 90)) << c.width;
        // The video lies exactly over the cell.
        EXPECT_EQ(layout.window.left() + layout.video.left(), cell.left()) << c.width;
        EXPECT_EQ(layout.positionSlider.topLeft(), QPoint(0, 95)) << c.width;
        const int lefts[] = {8, 31, 54, 77, 100, 123};
        for (std::size_t i = 0; i < 6; ++i)
            EXPECT_EQ(layout.buttons[i].topLeft(), QPoint(lefts[i], 115)) << c.width << " button " << i;
        EXPECT_EQ(layout.volumeSlider.topLeft(), QPoint(140, 115)) << c.width;
        EXPECT_LE(layout.volumeSlider.right(), layout.window.width()) << c.width;
        // The attach dialog's window is the same.
        const CellPopupLayout popup = LayOutCellPopup(cell);
        EXPECT_EQ(popup.window, layout.window) << c.width;
        EXPECT_EQ(popup.contentLeft, c.videoLeft) << c.width;
    }
    const PlayerLayout hundred = LayOutPlayer(QRect(0, 0, 100, 75));
    EXPECT_EQ(hundred.window.width() - hundred.video.right() - 1, 70);
}

TEST(PlayerRulesTest, SliderAndSeconds)
{
    EXPECT_EQ(SliderFromSeconds(30, 120), 2500);
    EXPECT_EQ(SliderFromSeconds(1, 3), 3333);
    EXPECT_EQ(SecondsFromSlider(2500, 120), 30);
    EXPECT_EQ(SecondsFromSlider(3333, 3), 0);  // 0.9999 truncated
    // A clip under a second has a duration of 0: the slider stays at 0.
    EXPECT_EQ(SliderFromSeconds(0, 0), 0);
    EXPECT_EQ(SliderFromSeconds(5, 0), 0);
    EXPECT_EQ(SecondsFromSlider(7000, 0), 0);
    EXPECT_EQ(SecondsFromPosition(2999, 10), 2);
    EXPECT_EQ(SecondsFromPosition(12500, 10), 10);
    EXPECT_EQ(SecondsFromPosition(-40, 10), 0);
    EXPECT_EQ(StartSecond(7, 0), 0);
    EXPECT_EQ(StartSecond(7, 60), 7);
}

TEST(PlayerRulesTest, StepsLandOnTheEndsExactly)
{
    struct Case {
        std::int64_t positionMs;
        double step;
        int duration;
        std::int64_t targetMs;
        int seconds;
    };
    const Case cases[] = {
        {58000, 25.0, 60, 60000, 60},   // past the end: the duration exactly
        {59500, 0.333, 60, 59833, 59},  // within the last second: the exact time
        {3000, -25.0, 60, 0, 0},        // before the start: 0
        {200, -0.333, 60, -133, 0},     // less than a second before 0 truncates to second 0
        {2000, 1.665, 60, 3665, 3},
        {2000, 5.0, 60, 7000, 7},
        {0, 1.0, 0, 0, 0},              // a clip under a second
    };
    for (const Case& c : cases) {
        const SeekStep landing = StepFrom(c.positionMs, c.step, c.duration);
        EXPECT_EQ(landing.targetMs, c.targetMs) << c.positionMs << " " << c.step;
        EXPECT_EQ(landing.seconds, c.seconds) << c.positionMs << " " << c.step;
    }
}

TEST(PlayerRulesTest, KeyTable)
{
    struct Case {
        int key;
        bool shift;
        PlayerKeyAction::Kind kind;
        double step;
    };
    const Case cases[] = {
        {Qt::Key_Left, false, PlayerKeyAction::Step, -25.0}, {Qt::Key_Left, true, PlayerKeyAction::Step, -1.665},
        {Qt::Key_Right, false, PlayerKeyAction::Step, 25.0}, {Qt::Key_Right, true, PlayerKeyAction::Step, 1.665},
        {Qt::Key_Up, false, PlayerKeyAction::Step, -5.0},    {Qt::Key_Up, true, PlayerKeyAction::Step, -0.333},
        {Qt::Key_Down, false, PlayerKeyAction::Step, 5.0},   {Qt::Key_Down, true, PlayerKeyAction::Step, 0.333},
        {Qt::Key_Space, false, PlayerKeyAction::PauseResume, 0}, {Qt::Key_Space, true, PlayerKeyAction::PauseResume, 0},
        {Qt::Key_F5, false, PlayerKeyAction::Bookmark, 0},   {Qt::Key_F5, true, PlayerKeyAction::Bookmark, 0},
        {Qt::Key_Return, false, PlayerKeyAction::None, 0},   {Qt::Key_Escape, false, PlayerKeyAction::None, 0},
        {Qt::Key_A, false, PlayerKeyAction::None, 0},
    };
    for (const Case& c : cases) {
        const PlayerKeyAction action = LookUpPlayerKey(c.key, c.shift);
        EXPECT_EQ(action.kind, c.kind) << c.key << " shift " << c.shift;
        EXPECT_DOUBLE_EQ(action.step, c.step) << c.key << " shift " << c.shift;
    }
}

TEST(PlayerRulesTest, VolumeGainAndFrameNumbers)
{
    EXPECT_DOUBLE_EQ(VolumeGain(100), 1.0);
    EXPECT_NEAR(VolumeGain(0), 6.31e-4, 0.01e-4);
    EXPECT_NEAR(20 * std::log10(VolumeGain(50)), -32.0, 1e-9);  // 0.64 dB a step
    EXPECT_DOUBLE_EQ(VolumeGain(150), 1.0);
    EXPECT_EQ(FrameNumberOf(2000000, 25.0), 50);
    // Frame 1 of 29.97 frames a second, its time cut to whole microseconds.
    EXPECT_EQ(FrameNumberOf(33366, 30000.0 / 1001), 1);
    EXPECT_EQ(FrameNumberOf(10000000, 30000.0 / 1001), 299);
    // A frame from 3640 to 3680 ms shown after a seek to 3671 ms.
    EXPECT_EQ(FrameNumberOf(3671000, 25.0), 91);
    EXPECT_EQ(FrameNumberOf(3679000, 25.0), 91);
    EXPECT_EQ(FrameNumberOf(2000000, 0.0), 0);
    EXPECT_EQ(FrameNumberOf(2000000, std::nan("")), 0);
}

// Records the slider notices posted to it.
class NoticeCatcher : public QWidget {
public:
    std::vector<std::pair<int, int>> notices;  // code, position

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == PostedMessage::Type()) {
            auto* message = static_cast<PostedMessage*>(event);
            if (message->Message() == WM_HSCROLL) {
                notices.emplace_back(static_cast<int>(message->WParam() & 0xFFFF),
                                     static_cast<int>(message->WParam() >> 16));
                return true;
            }
        }
        return QWidget::event(event);
    }
};

TEST(PlayerSliderTest, AClickAtAQuarterOfTheGrooveSetsTheValueAndPostsTrackThenPosition)
{
    NoticeCatcher parent;
    auto* slider = new CPlayerSlider(&parent);
    slider->setRange(0, kPositionRange);
    slider->setGeometry(0, 0, 210, 18);
    const QRect channel = slider->ChannelRect();
    ASSERT_EQ(channel, QRect(5, 8, 200, 2));
    const QPoint quarter(channel.left() + channel.width() / 4, channel.center().y());
    EXPECT_EQ(slider->ValueAt(quarter), 2500);

    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, quarter);
    EXPECT_EQ(slider->value(), 2500);
    EXPECT_FALSE(slider->IsDragging());
    // Posted, not sent: nothing has arrived before the events are delivered.
    EXPECT_TRUE(parent.notices.empty());
    QCoreApplication::sendPostedEvents(&parent);
    EXPECT_EQ(parent.notices, (std::vector<std::pair<int, int>>{{TB_THUMBTRACK, 2500}, {TB_THUMBPOSITION, 2500}}));

    // A click where the thumb already is moves nothing and posts nothing.
    parent.notices.clear();
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, quarter);
    QCoreApplication::sendPostedEvents(&parent);
    EXPECT_TRUE(parent.notices.empty());

    // A drag posts a track notice per change and one position notice at the end;
    // beyond the groove the value stays at the end of the range.
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(channel.left(), 9));
    QMouseEvent move(QEvent::MouseMove, QPointF(channel.left() + channel.width() + 30, 9), QPointF(),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(slider, &move);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(channel.left() + channel.width() + 30, 9));
    QCoreApplication::sendPostedEvents(&parent);
    EXPECT_EQ(parent.notices, (std::vector<std::pair<int, int>>{
                                  {TB_THUMBTRACK, 0}, {TB_THUMBTRACK, 10000}, {TB_THUMBPOSITION, 10000}}));
}

}  // namespace
