// Paints the cells of a CXListCtrl from their records: the colours, a progress bar
// with its text, a check box before the text, an image, bold text, the grey of a
// disabled row and the selection; makes the label editor (CXListEdit).
#pragma once

#include <QStyledItemDelegate>

class CXListCtrl;

class CXListCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CXListCellDelegate(CXListCtrl& list);

    // "%d" becomes the percent and "%%" a "%"; every other character stays as it
    // is, so a format never reads an argument it was not given.
    static QString FormatProgressText(const QString& format, int percent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    void PaintProgress(QPainter& painter, const QRect& rect, const QModelIndex& index, const QColor& text) const;
    // Returns the rectangle left for the text.
    QRect PaintCheckBox(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                        bool enabled) const;

    CXListCtrl& m_list;
};
