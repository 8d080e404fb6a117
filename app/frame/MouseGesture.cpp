/*
 * Records a mouse gesture as a list of codes and looks the list up among the defined ones. A press
 * stores the button and the held modifiers, moves out of a square dead zone add strokes, and the
 * release compares the whole list and clears it. Begin has to come before the moves and the
 * release. When a move returns false, the caller is expected to drop the gesture with End.
 */
#include "app/frame/MouseGesture.h"

namespace {

bool IsButton(std::uint32_t code)
{
    return code == CMouseGesture::kLeftButton || code == CMouseGesture::kMiddleButton ||
           code == CMouseGesture::kRightButton;
}

bool IsStroke(std::uint32_t code)
{
    return code >= CMouseGesture::kUp && code <= CMouseGesture::kRight;
}

}  // namespace

bool CMouseGesture::IsValid(const std::vector<std::uint32_t>& sequence)
{
    if (sequence.size() < 2 || !IsButton(sequence[0]))
        return false;
    // 0 is no stroke code, so the first stroke is never taken for a repeat.
    std::uint32_t previous = 0;
    for (std::size_t i = 1; i < sequence.size(); ++i) {
        const std::uint32_t code = sequence[i];
        if (code == kShift) {
            if (i != 1 || sequence.size() < 3)
                return false;
            continue;
        }
        if (code == kCtrl) {
            const bool second = i == 1 && sequence.size() >= 3;
            // After Shift and Ctrl a stroke must follow: right button, Shift, Ctrl is refused, and
            // with Left added it passes.
            const bool afterShift = i == 2 && sequence[1] == kShift && sequence.size() >= 4;
            if (!second && !afterShift)
                return false;
            continue;
        }
        if (!IsStroke(code) || code == previous)
            return false;
        previous = code;
    }
    return true;
}

int CMouseGesture::AddGesture(int command, const std::vector<std::uint32_t>& sequence)
{
    if (command < 1 || !IsValid(sequence))
        return 0;
    if (m_gestures.count(sequence) != 0)
        return -1;
    // The mask grows only for accepted gestures, so TakesButton answers true just for buttons that
    // can start one.
    m_nButtonMask |= sequence[0];
    m_gestures.emplace(sequence, command);
    return static_cast<int>(m_gestures.size());
}

int CMouseGesture::Lookup(const std::vector<std::uint32_t>& sequence) const
{
    const auto found = m_gestures.find(sequence);
    return found != m_gestures.end() ? found->second : 0;
}

void CMouseGesture::Begin(std::uint32_t button, Point at, bool shift, bool ctrl)
{
    // The button goes in before OnButtonDown adds Shift and Ctrl, which gives the order IsValid
    // demands.
    m_sequence.assign(1, button);
    m_nButton = button;
    OnButtonDown(at, shift, ctrl);
}

void CMouseGesture::OnButtonDown(Point at, bool shift, bool ctrl)
{
    // With a distance of 10, a press at (100, 100) gives a zone from 90 to 110 on both axes.
    m_rcZone = {at.x - m_nDistance, at.y - m_nDistance, at.x + m_nDistance, at.y + m_nDistance};
    m_nLastStroke = 0;
    if (shift) {
        m_bShift = true;
        m_sequence.push_back(kShift);
    }
    if (ctrl) {
        m_bCtrl = true;
        m_sequence.push_back(kCtrl);
    }
}

bool CMouseGesture::OnMouseMove(Point at, bool shift, bool ctrl)
{
    if (shift != m_bShift || ctrl != m_bCtrl)
        return false;
    const Rect& z = m_rcZone;
    // Inside the dead zone (right and bottom edges excluded) nothing happens.
    if (at.x >= z.left && at.x < z.right && at.y >= z.top && at.y < z.bottom)
        return true;
    std::uint32_t stroke = 0;
    if (at.x >= z.right && at.y >= z.top && at.y <= z.bottom)
        stroke = kRight;
    else if (at.x <= z.left && at.y >= z.top && at.y <= z.bottom)
        stroke = kLeft;
    else if (at.y >= z.bottom && at.x >= z.left && at.x <= z.right)
        stroke = kDown;
    else if (at.y <= z.top && at.x >= z.left && at.x <= z.right)
        stroke = kUp;
    else
        return false;   // a diagonal move
    // A continued stroke is not recorded twice. Only its own axis slides, so sideways drift adds
    // up until it counts as a turn.
    if (stroke == m_nLastStroke) {
        // The zone slides along with the pointer on the stroke's axis.
        if (stroke == kUp || stroke == kDown) {
            m_rcZone.top = at.y - m_nDistance;
            m_rcZone.bottom = at.y + m_nDistance;
        } else {
            m_rcZone.left = at.x - m_nDistance;
            m_rcZone.right = at.x + m_nDistance;
        }
        return true;
    }
    // A new stroke centres the zone on both axes. With distance 10, Right at (112, 103) gives x
    // 102 to 122 and y 93 to 113; going on to (125, 105) moves only x, to 115 to 135, and (125,
    // 113) is then Down.
    m_rcZone = {at.x - m_nDistance, at.y - m_nDistance, at.x + m_nDistance, at.y + m_nDistance};
    m_sequence.push_back(stroke);
    m_nLastStroke = stroke;
    return true;
}

std::optional<int> CMouseGesture::OnButtonUp(Point, bool shift, bool ctrl)
{
    std::optional<int> command;
    if (shift == m_bShift && ctrl == m_bCtrl)
        command = Lookup(m_sequence);
    // Must follow the lookup, because it empties the sequence.
    End();
    return command;
}

void CMouseGesture::End()
{
    // Only the gesture in progress is cleared; the definitions, the button mask and the distance
    // stay. The zone is left too, as the next press sets it.
    m_nButton = 0;
    m_bShift = false;
    m_bCtrl = false;
    m_sequence.clear();
    m_nLastStroke = 0;
}
