/*
 * Turns mouse presses, drags and slider actions into WM_HSCROLL notices for the parent widget. A
 * left press starts a drag and, like each move during it, sends the point through ValueAt to
 * MoveThumbTo, which says whether the value changed. Only real changes post TB_THUMBTRACK, and the
 * release closes the series with one TB_THUMBPOSITION. Keys and the wheel bypass this path and
 * arrive as slider actions.
 */
#include "app/controls/NiceSliderCtrl.h"

#include "platform/PostMessage.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

#include <cstdint>

CNiceSliderCtrl::CNiceSliderCtrl(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    setTickPosition(QSlider::NoTicks);
    // Keys and the wheel move the thumb through actions; they are posted as the
    // trackbar's notices once the value has changed.
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
        switch (action) {
        case SliderSingleStepAdd: Notify(TB_LINEDOWN); break;
        case SliderSingleStepSub: Notify(TB_LINEUP); break;
        case SliderPageStepAdd: Notify(TB_PAGEDOWN); break;
        case SliderPageStepSub: Notify(TB_PAGEUP); break;
        case SliderToMinimum: Notify(TB_TOP); break;
        case SliderToMaximum: Notify(TB_BOTTOM); break;
        case SliderMove: Notify(TB_THUMBPOSITION); break;
        default: break;
        }
    });
}

QRect CNiceSliderCtrl::ChannelRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
}

int CNiceSliderCtrl::ValueAt(const QPoint& point) const
{
    const QRect channel = ChannelRect();
    const bool horizontal = orientation() == Qt::Horizontal;
    const int offset = horizontal ? point.x() - channel.left() : point.y() - channel.top();
    const int span = horizontal ? channel.width() : channel.height();
    if (span <= 0)
        return minimum();
    // Offsets outside the groove give the nearer end of the range. With values 0 to 100 and a
    // groove 200 pixels long, an offset of 50 gives 25.
    return QStyle::sliderValueFromPosition(minimum(), maximum(), offset, span);
}

bool CNiceSliderCtrl::MoveThumbTo(const QPoint& point)
{
    const int position = ValueAt(point);
    if (position == value())
        return false;
    // setValue triggers no slider action, so the handler connected in the constructor stays silent
    // and the mouse handlers alone post the notice.
    setValue(position);
    return true;
}

// Takes sliderPosition(), not value(): during actionTriggered Qt has already moved the position
// but not yet the value. Only 16 bits of it travel: position 300 with TB_THUMBTRACK gives 300 *
// 65536 + 5.
void CNiceSliderCtrl::Notify(int code)
{
    // Posted, not sent: the owner handles the notice after the mouse event.
    const auto position = static_cast<std::uint16_t>(sliderPosition());
    PostMessage(parentWidget(), WM_HSCROLL,
                static_cast<std::uintptr_t>(static_cast<std::uint16_t>(code)) |
                    (static_cast<std::uintptr_t>(position) << 16),
                reinterpret_cast<std::intptr_t>(this));
}

void CNiceSliderCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QSlider::mousePressEvent(event);
        return;
    }
    // Qt grabs the pointer for the widget pressed until the button is released.
    m_bDragging = true;
    m_bMoved = false;
    setFocus(Qt::MouseFocusReason);
    if (MoveThumbTo(event->position().toPoint())) {
        m_bMoved = true;
        Notify(TB_THUMBTRACK);
    }
    event->accept();
}

void CNiceSliderCtrl::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_bDragging) {
        QSlider::mouseMoveEvent(event);
        return;
    }
    if (MoveThumbTo(event->position().toPoint())) {
        m_bMoved = true;
        Notify(TB_THUMBTRACK);
    }
    event->accept();
}

void CNiceSliderCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_bDragging || event->button() != Qt::LeftButton) {
        QSlider::mouseReleaseEvent(event);
        return;
    }
    m_bDragging = false;
    if (MoveThumbTo(event->position().toPoint())) {
        Notify(TB_THUMBTRACK);
        m_bMoved = true;
    }
    // A press and release that never changed the value post nothing at all.
    if (m_bMoved) {
        Notify(TB_THUMBPOSITION);
        m_bMoved = false;
    }
    event->accept();
}
