/*
 * Pure calculations that turn a cell, a slider value, a time or a key into what the player needs.
 * No state is kept, so the calls need no order. Durations are in whole seconds, positions in
 * milliseconds and frame starts in microseconds, so mind the unit of each argument.
 */
#include "app/player/PlayerRules.h"

#include "app/player/CellPopupLayout.h"

#include <Qt>

#include <algorithm>
#include <cmath>

namespace {

// The controls' sizes in pixels; their places follow the cell's height.
constexpr int kPositionSliderHeight = 18;
constexpr int kButtonWidth = 22;
constexpr int kButtonHeight = 22;
constexpr int kVolumeSliderWidth = 56;
constexpr int kVolumeSliderHeight = 22;
// Left edges 23 pixels apart: a 22 pixel button and a one pixel gap.
constexpr std::array<int, 6> kButtonLeft = {8, 31, 54, 77, 100, 123};

}  // namespace

PlayerLayout LayOutPlayer(const QRect& cell)
{
    const CellPopupLayout popup = LayOutCellPopup(cell);
    const int height = cell.height();
    PlayerLayout layout;
    layout.window = popup.window;
    layout.video = QRect(popup.contentLeft, 0, cell.width(), height);
    layout.positionSlider = QRect(0, height + 5, popup.window.width(), kPositionSliderHeight);
    for (std::size_t i = 0; i < kButtonLeft.size(); ++i)
        layout.buttons[i] = QRect(kButtonLeft[i], height + 25, kButtonWidth, kButtonHeight);
    layout.volumeSlider = QRect(140, height + 25, kVolumeSliderWidth, kVolumeSliderHeight);
    return layout;
}

int SliderFromSeconds(int seconds, int duration)
{
    if (duration <= 0)
        return 0;
    // The cast avoids integer division, which would give 0 for each second before the end. Second
    // 30 of 120 gives 2500.
    return static_cast<int>(static_cast<double>(seconds) / duration * kPositionRange);
}

int SecondsFromSlider(int value, int duration)
{
    // The fraction is cut off: with a duration of 120, value 2500 gives 30 and 2550 (30.6) also
    // gives 30.
    return static_cast<int>(value / static_cast<double>(kPositionRange) * duration);
}

int SecondsFromPosition(std::int64_t positionMs, int duration)
{
    const std::int64_t seconds = positionMs / 1000;
    // std::clamp needs its lower bound not above the upper one, so a negative duration is raised
    // to 0 first.
    return static_cast<int>(std::clamp<std::int64_t>(seconds, 0, std::max(duration, 0)));
}

int StartSecond(int startSecond, int duration)
{
    return duration < 1 ? 0 : startSecond;
}

SeekStep StepFrom(std::int64_t positionMs, double step, int duration)
{
    const double target = static_cast<double>(positionMs) + step * 1000.0;
    // With a duration of 120, 118500 ms plus 5 seconds is second 123 and lands on 120000 ms. From
    // 10400 ms a step of -5 gives 5400 ms and slider second 5.
    const double seconds = std::trunc(target / 1000.0);
    if (seconds > duration)
        return {std::int64_t{duration} * 1000, duration};
    if (seconds < 0)
        return {0, 0};
    return {static_cast<std::int64_t>(target), static_cast<int>(seconds)};
}

PlayerKeyAction LookUpPlayerKey(int qtKey, bool shift)
{
    switch (qtKey) {
    case Qt::Key_Left:
        // Shift makes the steps about fifteen times finer.
        return {PlayerKeyAction::Step, shift ? -1.665 : -25.0};
    case Qt::Key_Right:
        return {PlayerKeyAction::Step, shift ? 1.665 : 25.0};
    case Qt::Key_Up:
        return {PlayerKeyAction::Step, shift ? -0.333 : -5.0};
    case Qt::Key_Down:
        return {PlayerKeyAction::Step, shift ? 0.333 : 5.0};
    case Qt::Key_Space:
        return {PlayerKeyAction::PauseResume, 0};
    case Qt::Key_F5:
        return {PlayerKeyAction::Bookmark, 0};
    default:
        return {};
    }
}

double VolumeGain(int volume)
{
    // Volume 50 gives 10^-1.6, about 0.025; values outside 0 to 100 count as the nearest end.
    return std::pow(10.0, 0.032 * (std::clamp(volume, 0, 100) - 100));
}

int FrameNumberOf(std::int64_t startUs, double rate)
{
    // Written as a negated comparison so that a NaN rate is caught as well.
    if (!(rate > 0) || !std::isfinite(rate) || startUs <= 0)
        return 0;
    // At 29.97 frames a second, frame 1 may start at 33366 microseconds, which gives 0.99998; the
    // added 0.001 lifts it to frame 1 instead of 0.
    return static_cast<int>(std::floor(static_cast<double>(startUs) * rate / 1e6 + 0.001));
}
