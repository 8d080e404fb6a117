// The recogniser of mouse gestures: a button held down while the pointer makes
// straight strokes (up, down, left, right), matched on release against the
// defined gestures. It knows no window system: the gesture filter
// (app/frame/GestureFilter.h) feeds it points, buttons and modifier states and posts
// the command it answers.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

class CMouseGesture {
public:
    // The codes of a gesture: a button first, then optionally Shift and Ctrl
    // (as held at the press), then the strokes.
    enum Code : std::uint32_t {
        kLeftButton = 0x100,
        kMiddleButton = 0x200,
        kRightButton = 0x400,
        kUp = 1,
        kDown = 2,
        kLeft = 3,
        kRight = 4,
        kShift = 5,
        kCtrl = 6,
    };
    struct Point {
        int x = 0;
        int y = 0;
    };
    struct Rect {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
    };

    CMouseGesture() = default;
    virtual ~CMouseGesture() = default;
    CMouseGesture(const CMouseGesture&) = delete;
    CMouseGesture& operator=(const CMouseGesture&) = delete;

    // A button code first and never again, Shift only second (with at least
    // three codes), Ctrl second or right after Shift (with a stroke after it),
    // then strokes, no stroke equal to the one before it; at least two codes.
    static bool IsValid(const std::vector<std::uint32_t>& sequence);
    // 0 for a command below 1 or an invalid sequence, -1 for a sequence already
    // defined, else the number of gestures defined.
    int AddGesture(int command, const std::vector<std::uint32_t>& sequence);
    // The command whose sequence equals this one exactly, 0 when none.
    int Lookup(const std::vector<std::uint32_t>& sequence) const;
    bool HasGestures() const { return !m_gestures.empty(); }
    // Whether a press of this button starts a gesture.
    bool TakesButton(std::uint32_t button) const { return (m_nButtonMask & button) != 0; }
    // The half side of the dead zone in pixels.
    void SetDistance(int distance) { m_nDistance = distance; }

    // A press of a button that TakesButton starts recording.
    void Begin(std::uint32_t button, Point at, bool shift, bool ctrl);
    // False when the move abandons the gesture (a changed Shift or Ctrl, a
    // diagonal move out of the dead zone).
    virtual bool OnMouseMove(Point at, bool shift, bool ctrl);
    // The release of the recording button: the command to post (0: none
    // matched), or nothing when Shift or Ctrl changed. The gesture ends.
    virtual std::optional<int> OnButtonUp(Point at, bool shift, bool ctrl);
    // Forgets the gesture in progress.
    void End();

    bool IsRecording() const { return !m_sequence.empty(); }
    const std::vector<std::uint32_t>& Sequence() const { return m_sequence; }

    std::uint32_t m_nButton = 0;   // the button of the gesture in progress, 0 when none
    bool m_bPassThrough = false;   // while set every mouse event passes unseen

protected:
    virtual void OnButtonDown(Point at, bool shift, bool ctrl);

private:
    std::uint32_t m_nButtonMask = 0;
    bool m_bShift = false;
    bool m_bCtrl = false;
    int m_nDistance = 0;
    Rect m_rcZone;
    std::uint32_t m_nLastStroke = 0;
    std::vector<std::uint32_t> m_sequence;
    std::map<std::vector<std::uint32_t>, int> m_gestures;
};
