// A flat push button that paints itself: an icon on a background colour that
// follows its state, a thin raised frame while the pointer is over it and a sunken
// one while it is pressed, no focus rectangle. It stays a QPushButton, so a dialog's
// default button keeps taking Enter. The preview player and the thumbnail attach
// dialog make their icon buttons of it; a caption, when set, is drawn beside the icon.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPushButton>

#include <string>

// The button's state at one painting.
struct XpButtonState {
    bool hovered = false;
    bool pressed = false;
    bool focused = false;
    bool disabled = false;
    bool hasNormalIcon = false;
};

// What that state looks like.
struct XpButtonLook {
    enum class Background { Normal, Hover, Focus };
    enum class Frame { None, Raised, Sunken };
    enum class Icon { Hover, Normal };

    Background background = Background::Normal;
    Frame frame = Frame::None;
    Icon icon = Icon::Hover;
    bool offset = false;          // the icon moves one pixel right and down
    bool disabledEffect = false;  // the icon is drawn greyed

    bool operator==(const XpButtonLook&) const = default;
};

// The hover colour while hovered or pressed, else the focus colour while focused;
// a sunken frame while pressed, a raised one while only hovered; the hover icon
// while hovered or pressed, else the normal icon when there is one.
XpButtonLook ComputeXpButtonLook(const XpButtonState& state);

class CXpButton : public QPushButton {
    Q_OBJECT
public:
    explicit CXpButton(QWidget* parent = nullptr);

    // The icon shown while the pointer is over the button (and whenever there is no
    // normal icon) and the one shown otherwise; the icon size becomes the hover
    // icon's own. A null hover icon shows no icon.
    void SetIcon(const QIcon& hoverIcon, const QIcon& normalIcon = QIcon());
    // The tooltip; an empty text leaves it as it is.
    void SetTooltipText(const std::string& text);

    bool IsHovered() const { return m_bHover; }
    XpButtonState CurrentState() const;

    // The three backgrounds; the system's button colour at first. Owners set them
    // and call update().
    QColor m_clrHover;
    QColor m_clrNormal;
    QColor m_clrFocus;

protected:
    // The two drawing steps, in this order, for owners that draw otherwise.
    virtual void DrawBackground(QPainter& painter, const QRect& rect, const XpButtonLook& look);
    virtual void DrawBorder(QPainter& painter, const QRect& rect, const XpButtonLook& look);

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void SetHover(bool hover);
    // The pointer may start a hover: a window of the program is active, and the
    // left button is not held from a press that began elsewhere.
    bool MayHover() const;

    bool m_bHover = false;
    QIcon m_hoverIcon;
    QIcon m_normalIcon;
};
