/*
 * Draws a dotted strip inside a menu and turns a click on it into a request to the main frame. The
 * strip triggers the action that created it, and the action's triggered signal, connected in the
 * constructor, runs OnTearOff. That closes the open popups first and then passes the bar id to the
 * frame.
 */
#include "app/tagbar/TagBarTearOff.h"

#include "app/frame/MainFrame.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

namespace {

class TearOffLine : public QWidget {
public:
    TearOffLine(QAction& action, QWidget* parent) : QWidget(parent), m_action(action)
    {
        setFixedHeight(8);
        setMinimumWidth(40);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QPen pen(palette().color(QPalette::WindowText));
        pen.setStyle(Qt::DotLine);
        painter.setPen(pen);
        const int y = height() / 2;
        painter.drawLine(2, y, width() - 3, y);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A press that is dragged off the strip before the release does nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_action.trigger();
    }

private:
    QAction& m_action;
};

}  // namespace

CTagBarTearOff::CTagBarTearOff(CMainFrame& frame, int barId, QObject* parent)
    : QWidgetAction(parent), m_frame(frame), m_barId(barId)
{
    connect(this, &QAction::triggered, this, &CTagBarTearOff::OnTearOff);
}

QWidget* CTagBarTearOff::createWidget(QWidget* parent)
{
    return new TearOffLine(*this, parent);
}

void CTagBarTearOff::OnTearOff()
{
    // The menu and the menus it was opened from.
    for (int depth = 0; depth < 64; ++depth) {
        // Asked again on each pass, because closing one popup can make another the active one.
        QWidget* popup = QApplication::activePopupWidget();
        if (popup == nullptr)
            break;
        popup->close();
    }
    m_frame.ShowTagGroupBar(m_barId);
}
