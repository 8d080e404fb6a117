/*
 * Draws a caption as a blue underlined link and opens its address on a left click. Only the text
 * reacts, not the whole label, so hits are tested against a measured text size. That size depends
 * on the font made by the first paint; before it, neither the hand cursor nor a click works.
 */
#include "app/controls/HyperlinkStatic.h"

#include <QDesktopServices>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

CHyperlinkStatic::CHyperlinkStatic(const std::string& caption, QWidget* parent) : QLabel(parent)
{
    SetCaption(caption);
    setMouseTracking(true);
}

void CHyperlinkStatic::SetHyperlink(const std::string& address)
{
    m_address = address;
}

void CHyperlinkStatic::SetCaption(const std::string& caption)
{
    m_caption = caption;
    // Makes the next hit test measure again; otherwise the old caption's width would decide.
    m_measured = false;
    // The label's own text gives the layout its size; the painting is ours.
    setText(QString::fromStdString(caption));
    update();
}

void CHyperlinkStatic::Measure()
{
    if (m_measured || !m_fontMade)
        return;
    const QFontMetrics metrics(m_linkFont);
    m_textWidth = metrics.horizontalAdvance(QString::fromStdString(m_caption));
    m_textHeight = metrics.height();
    m_measured = true;
}

bool CHyperlinkStatic::IsOverText(const QPoint& point)
{
    Measure();
    // The far edges are excluded: a text 80 wide covers x 0 to 79.
    return m_measured && point.x() >= 0 && point.x() < m_textWidth && point.y() >= 0 && point.y() < m_textHeight;
}

void CHyperlinkStatic::paintEvent(QPaintEvent*)
{
    // The font is copied once, so a later setFont() does not change the drawn link.
    if (!m_fontMade) {
        m_linkFont = font();
        m_linkFont.setUnderline(true);
        m_fontMade = true;
    }
    QPainter painter(this);
    painter.setFont(m_linkFont);
    painter.setPen(QColor(0, 0, 255));
    const QFontMetrics metrics(m_linkFont);
    painter.drawText(QPoint(0, metrics.ascent()), QString::fromStdString(m_caption));
    Measure();
}

void CHyperlinkStatic::mouseMoveEvent(QMouseEvent* event)
{
    // The first move after entering only sets the flag; the cursor is chosen from the second move
    // on.
    if (!m_tracking) {
        m_tracking = true;
    } else if (IsOverText(event->position().toPoint())) {
        setCursor(Qt::PointingHandCursor);
    } else {
        setCursor(Qt::ArrowCursor);
    }
    QLabel::mouseMoveEvent(event);
}

void CHyperlinkStatic::leaveEvent(QEvent* event)
{
    m_tracking = false;
    setCursor(Qt::ArrowCursor);
    QLabel::leaveEvent(event);
}

void CHyperlinkStatic::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && IsOverText(event->position().toPoint())) {
        const QUrl url(QString::fromStdString(m_address), QUrl::StrictMode);
        if (url.isValid() && (url.scheme() == "http" || url.scheme() == "https"))
            QDesktopServices::openUrl(url);
    }
    QLabel::mousePressEvent(event);
}
