/*
 * Paints a button by hand from a small description of its look. paintEvent takes a snapshot of the
 * state, has ComputeXpButtonLook turn it into colours, frame and icon choice, and then draws
 * background, border, icon and caption in that order. Hover is the one piece of state the class
 * tracks itself: the pointer, focus and change handlers all go through SetHover, which asks for a
 * repaint when the value changes.
 */
#include "app/tagbar/XpButton.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

// Depends on its argument alone, so a look can be worked out without a widget or a painter.
XpButtonLook ComputeXpButtonLook(const XpButtonState& state)
{
    XpButtonLook look;
    // Pressed counts without hover too: a button held down with the space bar gets the hover
    // colour and the sunken frame.
    const bool active = state.hovered || state.pressed;
    if (active)
        look.background = XpButtonLook::Background::Hover;
    else if (state.focused)
        look.background = XpButtonLook::Background::Focus;
    if (state.pressed)
        look.frame = XpButtonLook::Frame::Sunken;
    else if (state.hovered)
        look.frame = XpButtonLook::Frame::Raised;
    look.icon = !active && state.hasNormalIcon ? XpButtonLook::Icon::Normal : XpButtonLook::Icon::Hover;
    look.offset = state.pressed;
    look.disabledEffect = state.disabled;
    return look;
}

CXpButton::CXpButton(QWidget* parent) : QPushButton(parent)
{
    m_clrHover = m_clrNormal = m_clrFocus = palette().color(QPalette::Button);
    setFlat(true);
    // Without tracking, move events arrive only while a mouse button is held, and mouseMoveEvent
    // could not start a hover after the release.
    setMouseTracking(true);
}

void CXpButton::SetIcon(const QIcon& hoverIcon, const QIcon& normalIcon)
{
    m_hoverIcon = hoverIcon;
    m_normalIcon = normalIcon;
    const QList<QSize> sizes = hoverIcon.availableSizes();
    // An icon that lists no sizes, such as a null one, leaves the previous icon size in place.
    if (!sizes.isEmpty())
        setIconSize(sizes.back());
    update();
}

void CXpButton::SetTooltipText(const std::string& text)
{
    if (!text.empty())
        setToolTip(QString::fromStdString(text));
}

XpButtonState CXpButton::CurrentState() const
{
    XpButtonState state;
    state.hovered = m_bHover;
    // isDown() turns false while a held pointer is dragged off the button, so the sunken frame
    // goes away until it returns.
    state.pressed = isDown();
    state.focused = hasFocus();
    state.disabled = !isEnabled();
    state.hasNormalIcon = !m_normalIcon.isNull();
    return state;
}

void CXpButton::DrawBackground(QPainter& painter, const QRect& rect, const XpButtonLook& look)
{
    const QColor& colour = look.background == XpButtonLook::Background::Hover   ? m_clrHover
                           : look.background == XpButtonLook::Background::Focus ? m_clrFocus
                                                                                : m_clrNormal;
    painter.fillRect(rect, colour);
}

void CXpButton::DrawBorder(QPainter& painter, const QRect& rect, const XpButtonLook& look)
{
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor highlight = palette().color(QPalette::Light);
    const bool sunken = look.frame == XpButtonLook::Frame::Sunken;
    const QRect r = rect.adjusted(0, 0, -1, -1);
    painter.setPen(sunken ? shadow : highlight);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    // The second pair of lines is drawn over the first, so the bottom-left and top-right corners
    // take this colour.
    painter.setPen(sunken ? highlight : shadow);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
}

void CXpButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const XpButtonLook look = ComputeXpButtonLook(CurrentState());
    DrawBackground(painter, rect(), look);
    if (look.frame != XpButtonLook::Frame::None)
        DrawBorder(painter, rect(), look);

    const QIcon& icon = look.icon == XpButtonLook::Icon::Normal ? m_normalIcon : m_hoverIcon;
    // The pixmap is requested for the screen's pixel ratio, so it may hold more pixels than
    // iconSize() says.
    const QPixmap pixmap = icon.isNull() ? QPixmap()
                                         : icon.pixmap(iconSize(), devicePixelRatio(),
                                                       look.disabledEffect ? QIcon::Disabled : QIcon::Normal);
    // Layout is in logical units: a pixmap 32 pixels wide at ratio 2 counts as 16.
    const QSize pixmapSize = pixmap.isNull() ? QSize() : pixmap.deviceIndependentSize().toSize();
    const QString caption = text();
    const int gap = !pixmap.isNull() && !caption.isEmpty() ? 4 : 0;
    const int textWidth = caption.isEmpty() ? 0 : fontMetrics().horizontalAdvance(caption);
    const int width = pixmapSize.width() + gap + textWidth;
    // Icon, gap and caption are centred as one block. In a button 100 wide, a 16 wide icon, the
    // gap of 4 and a 40 wide caption make 60, so the icon starts at 20 and the caption at 40.
    QPoint origin((this->width() - width) / 2, 0);
    // Both icon and caption are placed from this origin, so they shift together.
    if (look.offset)
        origin += QPoint(1, 1);
    if (!pixmap.isNull())
        painter.drawPixmap(origin.x(), origin.y() + (height() - pixmapSize.height()) / 2, pixmap);
    if (!caption.isEmpty()) {
        painter.setPen(palette().color(look.disabledEffect ? QPalette::Disabled : QPalette::Active,
                                       QPalette::ButtonText));
        const QRect textRect(origin.x() + pixmapSize.width() + gap, origin.y(), textWidth, height());
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, caption);
    }
}

bool CXpButton::MayHover() const
{
    return QApplication::activeWindow() != nullptr && !(QApplication::mouseButtons() & Qt::LeftButton);
}

void CXpButton::SetHover(bool hover)
{
    // mouseMoveEvent and several other handlers may call this repeatedly; an unchanged value costs
    // no repaint.
    if (m_bHover == hover)
        return;
    m_bHover = hover;
    update();
}

void CXpButton::enterEvent(QEnterEvent* event)
{
    if (MayHover())
        SetHover(true);
    QPushButton::enterEvent(event);
}

void CXpButton::leaveEvent(QEvent* event)
{
    // Unlike starting a hover, ending one is not subject to MayHover().
    SetHover(false);
    QPushButton::leaveEvent(event);
}

void CXpButton::mouseMoveEvent(QMouseEvent* event)
{
    // A pointer that entered with the button held starts hovering once it moves freely.
    if (!m_bHover && rect().contains(event->position().toPoint()) && MayHover())
        SetHover(true);
    QPushButton::mouseMoveEvent(event);
}

void CXpButton::focusOutEvent(QFocusEvent* event)
{
    // The pointer may still be over the button; in that case the next move over it starts the
    // hover again if MayHover() agrees.
    SetHover(false);
    QPushButton::focusOutEvent(event);
}

void CXpButton::changeEvent(QEvent* event)
{
    // Switching to another window need not move the pointer, so no leave event can be relied on to
    // end the hover.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        SetHover(false);
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        // A disabled button hands the focus on to the next control.
        if (hasFocus())
            focusNextChild();
        SetHover(false);
    }
    QPushButton::changeEvent(event);
}
