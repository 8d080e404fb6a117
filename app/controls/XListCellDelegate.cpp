/*
 * Paints and edits the cells of a list from the data roles stored in each cell. In paint the
 * colours are settled first, then a progress cell is drawn and ends the work, while other cells
 * get a check box or an image and then their text. Editing is shared with the list: createEditor
 * asks it for the label editor, and eventFilter leaves that editor's navigation keys alone. The
 * delegate keeps no state of its own beyond the reference to its list.
 */
#include "app/controls/XListCellDelegate.h"

#include "app/controls/XListCtrl.h"
#include "app/controls/XListEdit.h"

#include <QKeyEvent>
#include <QPainter>
#include <QRegion>
#include <QStyleOptionButton>

#include <algorithm>

namespace {

// Pixels kept free at both ends of the text, and between a check box or image and the text after
// it.
constexpr int kTextMargin = 3;

}  // namespace

// The list is also the Qt parent, so it deletes the delegate.
CXListCellDelegate::CXListCellDelegate(CXListCtrl& list) : QStyledItemDelegate(&list), m_list(list) {}

// Works in one pass, so replaced text is not scanned again: with 40, "%d%% of %s" gives "40% of
// %s", and "%%d" gives "%d" rather than a number. A "%" at the very end has no partner and is
// copied.
QString CXListCellDelegate::FormatProgressText(const QString& format, int percent)
{
    QString text;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] == QLatin1Char('%') && i + 1 < format.size()) {
            if (format[i + 1] == QLatin1Char('d')) {
                text += QString::number(percent);
                ++i;
                continue;
            }
            if (format[i + 1] == QLatin1Char('%')) {
                text += QLatin1Char('%');
                ++i;
                continue;
            }
        }
        text += format[i];
    }
    return text;
}

void CXListCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // A copy, because initStyleOption fills in the text and font that belong to this index.
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const int row = index.row();
    const int column = index.column();
    const bool enabled = m_list.GetEnabled(row);
    const QPalette& palette = m_list.palette();

    QColor text = m_list.GetItemTextColor(row, column);
    QColor back = m_list.GetItemBackColor(row, column);
    if (opt.state & QStyle::State_Selected) {
        // Focused, the selection is highlighted; without the focus it stays
        // visible in window text on button face.
        if (m_list.hasFocus()) {
            back = palette.color(QPalette::Active, QPalette::Highlight);
            text = palette.color(QPalette::Active, QPalette::HighlightedText);
        } else {
            back = palette.color(QPalette::Button);
            text = palette.color(QPalette::WindowText);
        }
    }
    // Decided after the selection, so a disabled row keeps its grey text even when it is selected.
    if (!enabled)
        text = palette.color(QPalette::Disabled, QPalette::Text);

    painter->save();
    painter->fillRect(opt.rect, back);
    // A progress cell shows neither its text, image nor check box. This early return needs its own
    // restore to match the save above.
    if (index.data(CXListCtrl::kProgressRole).toBool()) {
        PaintProgress(*painter, opt.rect, index, text);
        painter->restore();
        return;
    }

    QRect textRect = opt.rect.adjusted(kTextMargin, 0, -kTextMargin, 0);
    // A value of 0 or more means the cell has a box, and then the image is not drawn.
    if (index.data(CXListCtrl::kCheckRole).toInt() >= 0) {
        textRect = PaintCheckBox(*painter, opt, index, enabled);
    } else {
        const int image = index.data(CXListCtrl::kImageRole).toInt();
        const QList<QIcon>& images = m_list.ImageList();
        if (image >= 0 && image < images.size()) {
            // At most 16 pixels, with at least one pixel free above and below: a cell 20 high gets
            // a 16 pixel image, one 14 high gets 12.
            const int side = std::min(opt.rect.height() - 2, 16);
            const QRect place(textRect.left(), opt.rect.top() + (opt.rect.height() - side) / 2, side, side);
            images[image].paint(painter, place, Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
            // QRect::right() is the last pixel inside the rectangle, hence the 1 before the
            // margin.
            textRect.setLeft(place.right() + 1 + kTextMargin);
        }
    }
    QFont font = opt.font;
    font.setBold(index.data(CXListCtrl::kBoldRole).toBool());
    painter->setFont(font);
    painter->setPen(text);
    // Measured with the font that is drawn, since bold text is wider and would otherwise be cut
    // off instead of elided.
    const QString shown = QFontMetrics(font).elidedText(opt.text, Qt::ElideRight, textRect.width());
    const Qt::Alignment alignment = (opt.displayAlignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
    painter->drawText(textRect, static_cast<int>(alignment | Qt::TextSingleLine), shown);
    painter->restore();
}

void CXListCellDelegate::PaintProgress(QPainter& painter, const QRect& rect, const QModelIndex& index,
                                       const QColor& text) const
{
    const QPalette& palette = m_list.palette();
    // drawRect with a one pixel pen reaches one pixel beyond the rectangle's right and bottom. In
    // a cell 100 wide the frame's lines fall on pixels 1 and 98, which leaves one free pixel on
    // each side, and the inside is 96 wide.
    const QRect frame = rect.adjusted(1, 1, -2, -2);
    painter.setPen(palette.color(QPalette::Dark));
    painter.drawRect(frame);
    const QRect inner = frame.adjusted(1, 1, 0, 0);
    painter.fillRect(inner, QColor(0xE0, 0xE0, 0xE0));
    const int percent = std::clamp(index.data(CXListCtrl::kProgressPercentRole).toInt(), 0, 100);
    QRect bar = inner;
    // Whole pixels, rounded down: 33 percent of 96 is 31.
    bar.setWidth(inner.width() * percent / 100);
    if (percent > 0)
        painter.fillRect(bar, palette.color(QPalette::Active, QPalette::Highlight));
    if (!index.data(CXListCtrl::kShowProgressTextRole).toBool())
        return;
    QString format = index.data(CXListCtrl::kProgressTextRole).toString();
    if (format.isEmpty())
        format = QStringLiteral("%d%%");
    const QString shown = FormatProgressText(format, percent);
    const int flags = Qt::AlignCenter | Qt::TextSingleLine;
    // Over the bar the text is in the highlight's text colour, beside it in the cell's.
    painter.save();
    // The same text is drawn twice in the same rectangle under clips that complement each other,
    // so a letter crossing the end of the bar changes colour in the middle without shifting.
    painter.setClipRect(bar);
    painter.setPen(palette.color(QPalette::Active, QPalette::HighlightedText));
    painter.drawText(inner, flags, shown);
    painter.restore();
    painter.save();
    painter.setClipRegion(QRegion(inner).subtracted(QRegion(bar)));
    painter.setPen(text);
    painter.drawText(inner, flags, shown);
    painter.restore();
}

// The text rectangle starts after the box wherever the box stands. For a centred box that does not
// matter, as there is no text to draw.
QRect CXListCellDelegate::PaintCheckBox(QPainter& painter, const QStyleOptionViewItem& option,
                                        const QModelIndex& index, bool enabled) const
{
    QStyle* style = m_list.style();
    const int width = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &m_list);
    const int height = style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, &m_list);
    const QRect& cell = option.rect;
    const int top = cell.top() + (cell.height() - height) / 2;
    // Alone in its cell the box is centred; with a text it comes first.
    const int left = option.text.isEmpty() ? cell.left() + (cell.width() - width) / 2 : cell.left() + kTextMargin;
    QStyleOptionButton box;
    box.initFrom(&m_list);
    box.rect = QRect(left, top, width, height);
    // Just 1 is drawn as checked.
    box.state = (enabled ? QStyle::State_Enabled : QStyle::State_None) |
                (index.data(CXListCtrl::kCheckRole).toInt() == 1 ? QStyle::State_On : QStyle::State_Off);
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &painter, &m_list);
    return QRect(QPoint(box.rect.right() + 1 + kTextMargin, cell.top()),
                 QPoint(cell.right() - kTextMargin, cell.bottom()));
}

QSize CXListCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Room for the box and the gap that PaintCheckBox puts before the text.
    if (index.data(CXListCtrl::kCheckRole).toInt() >= 0)
        size.rwidth() += m_list.style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &m_list) + kTextMargin;
    return size;
}

// The list's cells are all flagged editable, so this is where editing is limited to one column: a
// null editor makes the view give up the edit. MakeLabelEdit also records the editor in the list,
// which its edit and closeEditor depend on.
QWidget* CXListCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    if (index.column() != m_list.GetEditColumn())
        return nullptr;
    return m_list.MakeLabelEdit(parent, index);
}

void CXListCellDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex&) const
{
    // From one pixel above the cell, so the edit's text stands where the cell's did.
    editor->setGeometry(option.rect.adjusted(0, -1, 0, 0));
}

// Returning false lets the event travel on to the editor. Other keys keep the standard handling,
// such as Escape to cancel.
bool CXListCellDelegate::eventFilter(QObject* object, QEvent* event)
{
    // The label editor hands these keys to its list itself; the delegate would
    // otherwise end the edit on Tab.
    if (qobject_cast<CXListEdit*>(object) != nullptr &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
        CXListEdit::IsForwardedKey(static_cast<QKeyEvent*>(event)->key()))
        return false;
    return QStyledItemDelegate::eventFilter(object, event);
}
