// The preview player's slider: a black margin round a white channel with a
// sunken edge, and the style's thumb on it. The black margin is the player's
// background, which lets what lies beneath the window show.
#pragma once

#include "app/controls/NiceSliderCtrl.h"

class CPlayerSlider : public CNiceSliderCtrl {
    Q_OBJECT
public:
    explicit CPlayerSlider(QWidget* parent = nullptr);

    // The white channel: the slider shrunk by 5 pixels left and right and 8 at
    // the top and bottom. Clicks are measured against it.
    QRect ChannelRect() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
