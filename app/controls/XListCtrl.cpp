/*
 * A table that keeps the look and state of each cell in the item's data roles. Setters write a
 * role, the model's change signal causes the repaint, and the delegate reads the roles back when
 * painting. Columns must exist before rows, since a row's text and enabled state are read from its
 * cells. Header check boxes follow the cells through UpdateHeaderCheck, and the cells follow the
 * header through OnHeaderClicked. Label editing runs from EditLabel through edit to the delegate,
 * which calls MakeLabelEdit, and ends in closeEditor.
 */
#include "app/controls/XListCtrl.h"

#include "app/controls/XHeaderCtrl.h"
#include "app/controls/XListCellDelegate.h"
#include "app/controls/XListEdit.h"

#include <QHeaderView>
#include <QMouseEvent>

namespace {

// Gives a cell a value for each role the delegate reads. The -1 for image and check box has to be
// stored: a missing value would read as 0 there, meaning the first image and an unchecked box. An
// invalid colour stands for the palette's colour.
QTableWidgetItem* NewCell(const QColor& textColor, const QColor& backColor, Qt::Alignment alignment)
{
    auto* cell = new QTableWidgetItem;
    cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable);
    cell->setTextAlignment(alignment | Qt::AlignVCenter);
    cell->setData(CXListCtrl::kEnabledRole, true);
    cell->setData(CXListCtrl::kBoldRole, false);
    cell->setData(CXListCtrl::kImageRole, -1);
    cell->setData(CXListCtrl::kTextColorRole, textColor);
    cell->setData(CXListCtrl::kBackColorRole, backColor);
    cell->setData(CXListCtrl::kProgressRole, false);
    cell->setData(CXListCtrl::kProgressPercentRole, 0);
    cell->setData(CXListCtrl::kProgressTextRole, QString());
    cell->setData(CXListCtrl::kShowProgressTextRole, true);
    cell->setData(CXListCtrl::kCheckRole, -1);
    return cell;
}

}  // namespace

CXListCtrl::CXListCtrl(QWidget* parent) : QTableWidget(parent)
{
    m_pHeader = new CXHeaderCtrl(this);
    setHorizontalHeader(m_pHeader);
    m_pHeader->setStretchLastSection(false);
    verticalHeader()->hide();
    // Rows as compact as a report list's: one line of text or a check box.
    const int lineHeight = std::max(fontMetrics().height(), style()->pixelMetric(QStyle::PM_IndicatorHeight)) + 4;
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(lineHeight);
    setShowGrid(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // No click or key opens an editor by itself; EditLabel does so through editItem, which is not
    // bound by the triggers.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setItemDelegate(new CXListCellDelegate(*this));
    connect(m_pHeader, &QHeaderView::sectionClicked, this, &CXListCtrl::OnHeaderClicked);
    connect(m_pHeader, &CXHeaderCtrl::beginTrack, this, &CXListCtrl::beginTrack);
}

CXListCtrl::~CXListCtrl() = default;

// The range check shared by the accessors below. Null also means a position without an item, so
// callers have to test the result.
QTableWidgetItem* CXListCtrl::Cell(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return nullptr;
    return item(row, column);
}

// A position outside 0 to the column count appends, and the returned index is the one really used.
// Existing rows get new cells at once, because insertColumn creates no items and the setters fail
// on an empty position.
int CXListCtrl::InsertColumn(int column, const std::string& heading, int width, Qt::Alignment alignment)
{
    if (column < 0 || column > columnCount())
        column = columnCount();
    insertColumn(column);
    auto* head = new QTableWidgetItem(QString::fromStdString(heading));
    // InsertItem reads this alignment back for the cells of later rows.
    head->setTextAlignment(alignment | Qt::AlignVCenter);
    setHorizontalHeaderItem(column, head);
    setColumnWidth(column, width);
    for (int row = 0; row < rowCount(); ++row)
        setItem(row, column, NewCell(QColor(), QColor(), alignment));
    return column;
}

// Returns the row really used, or -1 without columns, as there would be no cell to hold the text.
// With 3 rows, a request for row 99 appends at 3 and a negative one inserts at 0.
int CXListCtrl::InsertItem(int row, const std::string& text, const QColor& textColor, const QColor& backColor)
{
    if (columnCount() == 0)
        return -1;
    row = std::clamp(row, 0, rowCount());
    insertRow(row);
    for (int column = 0; column < columnCount(); ++column) {
        const QTableWidgetItem* head = horizontalHeaderItem(column);
        // Just the horizontal part is taken over, since NewCell adds the vertical centring itself.
        const auto alignment = head != nullptr ? Qt::Alignment(head->textAlignment()) & Qt::AlignHorizontal_Mask
                                               : Qt::Alignment(Qt::AlignLeft);
        setItem(row, column, NewCell(textColor, backColor, alignment));
    }
    item(row, 0)->setText(QString::fromStdString(text));
    return row;
}

bool CXListCtrl::DeleteItem(int row)
{
    if (row < 0 || row >= rowCount())
        return false;
    removeRow(row);
    return true;
}

bool CXListCtrl::SetItemText(int row, int column, const std::string& text)
{
    QTableWidgetItem* cell = Cell(row, column);
    if (cell == nullptr)
        return false;
    cell->setText(QString::fromStdString(text));
    return true;
}

std::string CXListCtrl::GetItemText(int row, int column) const
{
    const QTableWidgetItem* cell = Cell(row, column);
    return cell != nullptr ? cell->text().toStdString() : std::string();
}

QColor CXListCtrl::GetItemTextColor(int row, int column) const
{
    const QTableWidgetItem* cell = Cell(row, column);
    const QColor color = cell != nullptr ? cell->data(kTextColorRole).value<QColor>() : QColor();
    // The palette is asked on each call, so cells without a colour of their own follow a change of
    // theme.
    return color.isValid() ? color : palette().color(QPalette::Text);
}

QColor CXListCtrl::GetItemBackColor(int row, int column) const
{
    const QTableWidgetItem* cell = Cell(row, column);
    const QColor color = cell != nullptr ? cell->data(kBackColorRole).value<QColor>() : QColor();
    return color.isValid() ? color : palette().color(QPalette::Base);
}

bool CXListCtrl::SetItemColors(int row, int column, const QColor& textColor, const QColor& backColor)
{
    QTableWidgetItem* cell = Cell(row, column);
    if (cell == nullptr)
        return false;
    cell->setData(kTextColorRole, textColor);
    cell->setData(kBackColorRole, backColor);
    return true;
}

bool CXListCtrl::SetBold(int row, int column, bool bold)
{
    QTableWidgetItem* cell = Cell(row, column);
    if (cell == nullptr)
        return false;
    cell->setData(kBoldRole, bold);
    return true;
}

bool CXListCtrl::SetItemImage(int row, int column, int image)
{
    QTableWidgetItem* cell = Cell(row, column);
    if (cell == nullptr)
        return false;
    cell->setData(kImageRole, image);
    return true;
}

// Enabling belongs to the row, though it is stored in its cells: each one is written here, while
// GetEnabled reads column 0.
bool CXListCtrl::SetEnabled(int row, bool enabled)
{
    if (row < 0 || row >= rowCount())
        return false;
    for (int column = 0; column < columnCount(); ++column) {
        if (QTableWidgetItem* cell = item(row, column))
            cell->setData(kEnabledRole, enabled);
    }
    return true;
}

bool CXListCtrl::GetEnabled(int row) const
{
    const QTableWidgetItem* first = Cell(row, 0);
    if (first == nullptr)
        return false;
    const QVariant enabled = first->data(kEnabledRole);
    // A cell that lacks the role counts as enabled; a row that lacks its first cell does not.
    return !enabled.isValid() || enabled.toBool();
}

// The state is stored as given: -1 for no box, 0 for unchecked, 1 for checked. The header box is
// recalculated each time, which counts the whole column.
bool CXListCtrl::SetCheckbox(int row, int column, int state)
{
    QTableWidgetItem* cell = Cell(row, column);
    if (cell == nullptr)
        return false;
    cell->setData(kCheckRole, state);
    UpdateHeaderCheck(column);
    return true;
}

int CXListCtrl::GetCheckbox(int row, int column) const
{
    const QTableWidgetItem* cell = Cell(row, column);
    if (cell == nullptr)
        return -1;
    const QVariant state = cell->data(kCheckRole);
    return state.isValid() ? state.toInt() : -1;
}

int CXListCtrl::CountCheckedItems(int column) const
{
    int count = 0;
    for (int row = 0; row < rowCount(); ++row) {
        if (GetCheckbox(row, column) == 1)
            ++count;
    }
    return count;
}

// Any state other than 0 gives the column a header box that follows its cells; 0 removes it and
// ends the link.
bool CXListCtrl::SetHeaderCheckedState(int column, int state)
{
    if (column < 0 || column >= columnCount())
        return false;
    m_pHeader->SetCheckState(column, state);
    return true;
}

int CXListCtrl::GetHeaderCheckedState(int column) const
{
    return m_pHeader->GetCheckState(column);
}

// A column whose header shows no box is left so. Otherwise the header is checked just when every
// row is: with 3 rows, 3 checked cells give 2 and 2 checked cells give 1. A cell without a box
// counts as not checked.
void CXListCtrl::UpdateHeaderCheck(int column)
{
    if (m_pHeader->GetCheckState(column) == 0)
        return;
    m_pHeader->SetCheckState(column, CountCheckedItems(column) == rowCount() ? 2 : 1);
}

// Flips the header between 1 and 2 and copies the result to the cells that have a box. The roles
// are written directly, so the header is not recalculated for each row, and checkBoxClicked is not
// emitted.
void CXListCtrl::OnHeaderClicked(int column)
{
    const int state = m_pHeader->GetCheckState(column);
    if (state == 0)
        return;
    const int next = state == 2 ? 1 : 2;
    m_pHeader->SetCheckState(column, next);
    for (int row = 0; row < rowCount(); ++row) {
        QTableWidgetItem* cell = item(row, column);
        if (cell != nullptr && GetCheckbox(row, column) >= 0)
            cell->setData(kCheckRole, next == 2 ? 1 : 0);
    }
}

// Restarts the cell at 0 percent. The format is stored unexpanded and filled in when the text is
// painted or asked for; an empty one stands for "%d%%".
bool CXListCtrl::SetProgress(int row, int column, bool showText, const std::string& format)
{
    QTableWidgetItem* cell = Cell(row, column);
    if (cell == nullptr)
        return false;
    cell->setData(kProgressRole, true);
    cell->setData(kProgressPercentRole, 0);
    cell->setData(kProgressTextRole, QString::fromStdString(format));
    cell->setData(kShowProgressTextRole, showText);
    return true;
}

bool CXListCtrl::UpdateProgress(int row, int column, int percent)
{
    QTableWidgetItem* cell = Cell(row, column);
    // Just a cell prepared by SetProgress takes a percentage.
    if (cell == nullptr || !cell->data(kProgressRole).toBool())
        return false;
    cell->setData(kProgressPercentRole, std::clamp(percent, 0, 100));
    return true;
}

bool CXListCtrl::DeleteProgress(int row, int column)
{
    QTableWidgetItem* cell = Cell(row, column);
    if (cell == nullptr)
        return false;
    // Lowering the flag is enough: the delegate then paints the cell's ordinary text again, and a
    // later SetProgress overwrites the other progress roles.
    cell->setData(kProgressRole, false);
    return true;
}

std::string CXListCtrl::GetProgressText(int row, int column) const
{
    const QTableWidgetItem* cell = Cell(row, column);
    if (cell == nullptr || !cell->data(kProgressRole).toBool() || !cell->data(kShowProgressTextRole).toBool())
        return {};
    QString format = cell->data(kProgressTextRole).toString();
    // The same default as in the delegate's PaintProgress; the two must agree for this to return
    // what the cell shows.
    if (format.isEmpty())
        format = QStringLiteral("%d%%");
    return CXListCellDelegate::FormatProgressText(format, cell->data(kProgressPercentRole).toInt()).toStdString();
}

// Column -1 stands for the whole row, whose cell rectangles are joined into one area to repaint.
void CXListCtrl::UpdateSubItem(int row, int column)
{
    if (row < 0 || row >= rowCount() || column < -1 || column >= columnCount())
        return;
    QRect rect;
    if (column >= 0) {
        rect = visualRect(model()->index(row, column));
    } else {
        for (int c = 0; c < columnCount(); ++c)
            rect = rect.united(visualRect(model()->index(row, c)));
    }
    viewport()->update(rect);
}

// Check boxes are toggled before the base class handles selection. The whole cell acts as the box,
// not just its drawn square.
void CXListCtrl::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()) : QModelIndex();
    if (!index.isValid()) {
        QTableWidget::mousePressEvent(event);
        return;
    }
    const int row = index.row();
    const int column = index.column();
    // A disabled row takes no click, not even as a selection.
    if (item(row, 0) == nullptr || !GetEnabled(row)) {
        event->accept();
        return;
    }
    const int state = GetCheckbox(row, column);
    if (state >= 0) {
        item(row, column)->setData(kCheckRole, state == 0 ? 1 : 0);
        // At this point the cell already has its new state, while the header has not yet been
        // recalculated.
        emit checkBoxClicked(row, column);
        UpdateHeaderCheck(column);
    }
    QTableWidget::mousePressEvent(event);
}

// Called from the delegate's createEditor while the view is opening an edit. It notes the editor
// and its row for closeEditor and OnLabelEditKey, and raises the flag that tells edit a label
// editor was made.
CXListEdit* CXListCtrl::MakeLabelEdit(QWidget* parent, const QModelIndex& index)
{
    auto* edit = new CXListEdit(*this, parent);
    m_pEdit = edit;
    m_editRow = index.row();
    m_bEditStarting = true;
    return edit;
}

// Fails when the edit column or the row has no cell.
bool CXListCtrl::EditLabel(int row)
{
    QTableWidgetItem* cell = Cell(row, m_editColumn);
    if (cell == nullptr)
        return false;
    editItem(cell);
    return IsEditingLabel();
}

bool CXListCtrl::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // Cleared first and read after the base call, so beginEditLabel is emitted just when this call
    // created an editor. By then the base class has opened and filled it, and handlers can work
    // with it.
    m_bEditStarting = false;
    const bool editing = QTableWidget::edit(index, trigger, event);
    if (std::exchange(m_bEditStarting, false))
        emit beginEditLabel(index.row(), index.column());
    return editing;
}

// The row and the match with the label editor are taken before the base class lets go of the
// editor. The fields are reset before endEditLabel, so a handler may start another edit without
// having it wiped out here. The hint is not examined, so the signal also follows a cancelled edit.
void CXListCtrl::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    const bool label = editor != nullptr && editor == m_pEdit.data();
    const int row = m_editRow;
    QTableWidget::closeEditor(editor, hint);
    if (label) {
        m_pEdit.clear();
        m_editRow = -1;
        emit endEditLabel(row, m_editColumn);
    }
}

// Moves the label edit to the neighbouring row, wrapping at both ends. Shift+Tab may arrive as
// Backtab or as Tab with the Shift modifier, and both go backwards; any key not listed as
// backwards goes forwards.
void CXListCtrl::OnLabelEditKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Swallowed while the flag is set.
    if (m_pEdit.isNull() || m_bNavigationFlag || rowCount() == 0)
        return;
    const bool backwards =
        key == Qt::Key_Backtab || key == Qt::Key_Up || (key == Qt::Key_Tab && (modifiers & Qt::ShiftModifier));
    const int count = rowCount();
    // Must be worked out before closeEditor, which sets m_editRow to -1. With 5 rows, going back
    // from row 0 gives (0 - 1 + 5) % 5 = 4, and going on from row 4 gives 0.
    const int next = backwards ? (m_editRow - 1 + count) % count : (m_editRow + 1) % count;
    QWidget* editor = m_pEdit.data();
    // Closing does not store the text, so it is committed first. endEditLabel for the old row is
    // emitted inside closeEditor, before the next row's edit begins.
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    clearSelection();
    setCurrentCell(next, m_editColumn);
    selectRow(next);
    setFocus();
    EditLabel(next);
}
