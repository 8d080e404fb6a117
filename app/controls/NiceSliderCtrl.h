// A slider whose thumb jumps to the point pressed on its groove and follows the
// pointer while the button is held, instead of paging. Every change is posted to
// its parent as a WM_HSCROLL message: the low word of wParam the notice code,
// the high word the position, lParam the slider itself.
#pragma once

#include <QSlider>

#include <cstdint>

// Notice codes of WM_HSCROLL.
constexpr int TB_LINEUP = 0;
constexpr int TB_LINEDOWN = 1;
constexpr int TB_PAGEUP = 2;
constexpr int TB_PAGEDOWN = 3;
constexpr int TB_THUMBPOSITION = 4;
constexpr int TB_THUMBTRACK = 5;
constexpr int TB_TOP = 6;
constexpr int TB_BOTTOM = 7;

class CNiceSliderCtrl : public QSlider {
    Q_OBJECT
public:
    explicit CNiceSliderCtrl(QWidget* parent = nullptr);

    // The groove the pointer is measured against, in the slider's pixels.
    virtual QRect ChannelRect() const;
    bool IsDragging() const { return m_bDragging; }

    // The value for a point over the groove: its share of the groove's length,
    // rounded to the nearest value.
    int ValueAt(const QPoint& point) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Moves the thumb to the point; true when its value changed.
    bool MoveThumbTo(const QPoint& point);
    void Notify(int code);

    bool m_bDragging = false;
    bool m_bMoved = false;
};
