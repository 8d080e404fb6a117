// The preview player's arithmetic and key table, apart from its window: where
// its controls go, how the position slider maps to seconds, where a step lands,
// what each key does and how loud the volume slider is.
#pragma once

#include <QRect>

#include <array>
#include <cstdint>

// The player's window over a cell and its controls, in client pixels.
struct PlayerLayout {
    QRect window;                  // on the screen
    QRect video;                   // the cell's size, at its place on the screen
    QRect positionSlider;
    std::array<QRect, 6> buttons;  // use, bookmark, back, pause, forward, cancel
    QRect volumeSlider;
};
PlayerLayout LayOutPlayer(const QRect& cell);

// The position slider runs from 0 to 10000 over the duration in whole seconds.
constexpr int kPositionRange = 10000;
// The slider's value for a second; 0 when the duration is 0.
int SliderFromSeconds(int seconds, int duration);
// The whole second a slider value stands for.
int SecondsFromSlider(int value, int duration);
// The whole second of a position, kept within 0 and the duration.
int SecondsFromPosition(std::int64_t positionMs, int duration);
// Where playback starts: the start second, or 0 for a clip under a second.
int StartSecond(int startSecond, int duration);

// A step of `step` seconds from `positionMs`: past the end it lands on the
// duration, before the start on 0, else on the exact time. `seconds` is what the
// slider shows afterwards.
struct SeekStep {
    std::int64_t targetMs;
    int seconds;
};
SeekStep StepFrom(std::int64_t positionMs, double step, int duration);

// What a key does in the player; keys it does not name go to the dialog.
struct PlayerKeyAction {
    enum Kind { None, Step, PauseResume, Bookmark };
    Kind kind = None;
    double step = 0;  // seconds, for Step
};
PlayerKeyAction LookUpPlayerKey(int qtKey, bool shift);

// Linear gain of a volume slider position (0 to 100): 10^(0.032 (v - 100)),
// 1 at 100 and about 6.3e-4 at 0, that is (v - 100) x 0.64 dB.
double VolumeGain(int volume);

// The number of the frame whose span holds `startUs` at `rate` frames a second
// (a frame that starts before a seek's target carries the target as its time);
// a time within a thousandth of a frame before a frame's start counts as that
// frame, because frame times are cut to whole microseconds. 0 when the rate is
// unknown.
int FrameNumberOf(std::int64_t startUs, double rate);
