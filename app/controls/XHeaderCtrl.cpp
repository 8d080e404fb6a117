/*
 * Draws a horizontal header whose columns can carry a check box, and reports a left press on a
 * divider. Check states are kept by logical column, so they stay with a column that the user drags
 * elsewhere. SetCheckState stores a state and repaints the section; painting then goes through
 * initStyleOptionForIndex, which turns the state into an icon.
 */
#include "app/controls/XHeaderCtrl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>

CXHeaderCtrl::CXHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setSectionsMovable(true);
    setHighlightSections(false);
}

void CXHeaderCtrl::SetCheckState(int column, int state)
{
    if (column < 0)
        return;
    // Grows on demand; columns skipped over get 0, no box.
    if (static_cast<std::size_t>(column) >= m_checkStates.size())
        m_checkStates.resize(static_cast<std::size_t>(column) + 1, 0);
    m_checkStates[static_cast<std::size_t>(column)] = state >= 0 && state <= 2 ? state : 0;
    updateSection(column);
}

int CXHeaderCtrl::GetCheckState(int column) const
{
    if (column < 0 || static_cast<std::size_t>(column) >= m_checkStates.size())
        return 0;
    return m_checkStates[static_cast<std::size_t>(column)];
}

QIcon CXHeaderCtrl::CheckIcon(bool checked) const
{
    const int width = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
    const int height = style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this);
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QStyleOptionButton box;
    box.initFrom(this);
    box.rect = QRect(0, 0, width, height);
    box.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &painter, this);
    return QIcon(pixmap);
}

void CXHeaderCtrl::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const
{
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    // The box stands where the header's image stands: before the text.
    const int state = GetCheckState(logicalIndex);
    if (state != 0) {
        option->icon = CheckIcon(state == 2);
        option->iconAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// A divider can be gripped from both sides. With a grip of 4 and a section at 100 that is 50 wide,
// x from 100 to 103 gives the nearest visible column to the left, 147 to 149 gives this one, and
// anything between gives -1. Hidden sections are passed over because they have no divider on
// screen.
int CXHeaderCtrl::DividerAt(int x) const
{
    const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
    const int visual = visualIndexAt(x);
    if (visual < 0)
        return -1;
    const int logical = logicalIndex(visual);
    const int start = sectionViewportPosition(logical);
    if (x < start + grip) {
        // The divider before this section ends the one to its left.
        for (int before = visual - 1; before >= 0; --before) {
            if (!isSectionHidden(logicalIndex(before)))
                return logicalIndex(before);
        }
        return -1;
    }
    if (x > start + sectionSize(logical) - grip)
        return logical;
    return -1;
}

void CXHeaderCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const int column = DividerAt(event->position().toPoint().x());
        // Emitted before the base class handles the press, and just for columns the user may
        // resize.
        if (column >= 0 && sectionResizeMode(column) == QHeaderView::Interactive)
            emit beginTrack(column);
    }
    QHeaderView::mousePressEvent(event);
}
