// A report list whose cells each carry their own colours, a check box, a progress
// bar with its text, an image, bold text and a disabled state, kept in the cells'
// item roles and painted by CXListCellDelegate; its header (CXHeaderCtrl) can show a
// check box per column, and the label column can be edited in place with Tab, Up
// and Down moving between rows. The watched-folders dialog lists its folders in one.
#pragma once

#include <QAbstractItemDelegate>
#include <QColor>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QTableWidget>

#include <string>

class CXHeaderCtrl;
class CXListEdit;

class CXListCtrl : public QTableWidget {
    Q_OBJECT
public:
    // The roles of a cell's record; every cell of a row gets them when the row is
    // inserted. Colours that are not valid take the palette's (window text, window).
    enum CellRole {
        kEnabledRole = Qt::UserRole + 0x100,   // bool; a row whose first cell is off is grey and deaf
        kBoldRole,                             // bool
        kImageRole,                            // int, index into the image list; -1 none
        kTextColorRole,                        // QColor
        kBackColorRole,                        // QColor
        kProgressRole,                         // bool: a progress bar instead of the text
        kProgressPercentRole,                  // int, 0 to 100
        kProgressTextRole,                     // QString: "%d" is the percent, "%%" a "%"; empty "%d%%"
        kShowProgressTextRole,                 // bool
        kCheckRole,                            // int: -1 no check box, 0 unchecked, 1 checked
    };

    explicit CXListCtrl(QWidget* parent = nullptr);
    ~CXListCtrl() override;

    CXHeaderCtrl* Header() const { return m_pHeader; }

    // Appends or inserts a column before `column`; its cells take the alignment.
    int InsertColumn(int column, const std::string& heading, int width, Qt::Alignment alignment = Qt::AlignLeft);
    // Inserts an empty row at `row` (clamped to the count) with a record in every
    // column; invalid colours take the palette's. Returns the row, or -1.
    int InsertItem(int row, const std::string& text, const QColor& textColor = QColor(),
                   const QColor& backColor = QColor());
    bool DeleteItem(int row);

    bool SetItemText(int row, int column, const std::string& text);
    std::string GetItemText(int row, int column) const;
    // The colours the cell is painted in.
    QColor GetItemTextColor(int row, int column) const;
    QColor GetItemBackColor(int row, int column) const;
    bool SetItemColors(int row, int column, const QColor& textColor, const QColor& backColor);
    bool SetBold(int row, int column, bool bold);
    bool SetItemImage(int row, int column, int image);
    void SetImageList(QList<QIcon> images) { m_images = std::move(images); }
    const QList<QIcon>& ImageList() const { return m_images; }
    // The whole row; read from its first cell.
    bool SetEnabled(int row, bool enabled);
    bool GetEnabled(int row) const;

    // Stores the state (-1, 0, 1) and repaints the cell; a column whose header has
    // a check box shows it checked when every row is checked.
    bool SetCheckbox(int row, int column, int state);
    // -1 when the row, column or check box is missing.
    int GetCheckbox(int row, int column) const;
    // Rows whose cell in the column is checked.
    int CountCheckedItems(int column) const;
    // The column header's box: 0 none, 1 unchecked, 2 checked.
    bool SetHeaderCheckedState(int column, int state);
    int GetHeaderCheckedState(int column) const;

    // A progress bar in the cell, starting at 0 percent.
    bool SetProgress(int row, int column, bool showText = true, const std::string& format = {});
    bool UpdateProgress(int row, int column, int percent);
    bool DeleteProgress(int row, int column);
    // The text the bar shows now; "" without a bar or with its text off.
    std::string GetProgressText(int row, int column) const;

    // Repaints the cell, or the whole row for column -1.
    void UpdateSubItem(int row, int column);

    // The column labels are edited in (0 at first).
    void SetEditColumn(int column) { m_editColumn = column; }
    int GetEditColumn() const { return m_editColumn; }
    // Starts editing the row's label; false when the row is missing.
    bool EditLabel(int row);
    bool IsEditingLabel() const { return !m_pEdit.isNull(); }
    int GetEditingRow() const { return m_editRow; }
    // While it is set, as it is at first, Tab, Up and Down in a label edit do
    // nothing; cleared, they move the edit to the next or previous row, wrapping.
    void SetNavigationFlag(bool set) { m_bNavigationFlag = set; }
    bool GetNavigationFlag() const { return m_bNavigationFlag; }

    // For the edit and the delegate: a label editor made for the cell, and a key
    // the editor forwards (Tab, Backtab, Up, Down).
    CXListEdit* MakeLabelEdit(QWidget* parent, const QModelIndex& index);
    void OnLabelEditKey(int key, Qt::KeyboardModifiers modifiers);

signals:
    // A click toggled the cell's check box.
    void checkBoxClicked(int row, int column);
    void beginEditLabel(int row, int column);
    void endEditLabel(int row, int column);
    // The user starts dragging the divider after the column.
    void beginTrack(int column);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    QTableWidgetItem* Cell(int row, int column) const;
    void UpdateHeaderCheck(int column);
    void OnHeaderClicked(int column);

    CXHeaderCtrl* m_pHeader = nullptr;
    QList<QIcon> m_images;
    QPointer<CXListEdit> m_pEdit;
    bool m_bEditStarting = false;
    int m_editRow = -1;
    int m_editColumn = 0;
    bool m_bNavigationFlag = true;
};
