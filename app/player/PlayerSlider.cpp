/*
 * Paints the whole slider itself and borrows just the thumb from the style.
 */
#include "app/player/PlayerSlider.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <qdrawutil.h>

CPlayerSlider::CPlayerSlider(QWidget* parent) : CNiceSliderCtrl(parent) {}

QRect CPlayerSlider::ChannelRect() const
{
    return rect().adjusted(5, 8, -5, -8);
}

void CPlayerSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QRect channel = ChannelRect();
    // A slider at most 10 pixels wide or 16 high leaves no channel.
    if (channel.isValid()) {
        painter.fillRect(channel, Qt::white);
        qDrawShadePanel(&painter, channel.adjusted(-1, -1, 1, 1), palette(), true, 1);
    }
    QStyleOptionSlider option;
    initStyleOption(&option);
    // With the groove included, the style would paint over the channel.
    option.subControls = QStyle::SC_SliderHandle;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
}
