// The settings grid of the option, library-settings and key dialogs: two columns
// (captions, values) of rows grouped under categories, over a pane that shows the
// caption and description of the selected row or category. Every row keeps its
// editor in the value column, so a value can be changed (and read) directly.
// Dialogs find rows by caption: captions are unique within a grid.
#pragma once

#include "app/controls/PropertyGridItem.h"

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

class CPropertyGrid : public QWidget {
    Q_OBJECT
public:
    // A category row; owned by the grid.
    struct Category;

    explicit CPropertyGrid(QWidget* parent = nullptr);
    ~CPropertyGrid() override;

    Category* AddCategory(const std::string& caption, const std::string& description = {}, bool expanded = true);
    void SetExpanded(Category* category, bool expanded);
    bool IsExpanded(const Category* category) const;

    // Adds the row at the end of the category; the grid owns it from now on.
    CPropertyGridItem* AddItem(Category* category, std::unique_ptr<CPropertyGridItem> item,
                               const std::string& description = {});
    // The usual kinds.
    CPropertyGridItem* AddBool(Category* category, const std::string& caption, bool value,
                               const std::string& description);
    CPropertyGridItem* AddNumber(Category* category, const std::string& caption, int value,
                                 const std::string& description);
    CPropertyGridItem* AddText(Category* category, const std::string& caption, const std::string& value,
                               const std::string& description);
    CPropertyGridItem* AddSuggest(Category* category, const std::string& caption, const std::string& value,
                                  std::vector<std::string> suggestions, const std::string& description);
    CPropertyGridItem* AddList(Category* category, const std::string& caption, const std::string& value,
                               std::vector<std::string> choices, const std::string& description);
    CPropertyGridItem* AddReadOnly(Category* category, const std::string& caption, const std::string& value,
                                   const std::string& description);

    // The row with this caption, hidden or not; null when there is none.
    CPropertyGridItem* FindItem(const std::string& caption) const;
    const std::vector<std::unique_ptr<CPropertyGridItem>>& Items() const { return m_items; }

    void SelectItem(CPropertyGridItem* item);
    CPropertyGridItem* GetSelectedItem() const;
    // What the description pane shows: the caption, a line break, the description.
    std::string GetDescriptionText() const;

    // Where captions end and values begin, as a share of the width (0.5 at first);
    // kept while the grid is resized.
    void SetDividerPosition(double share);
    double GetDividerPosition() const { return m_divider; }

    QTreeWidget* Tree() const { return m_pTree; }

signals:
    // The user (or SetValue) changed the row's value.
    void valueChanged(CPropertyGridItem* item);
    // The row's "..." button was pressed and the item left it to the grid's owner.
    void inplaceButtonDown(CPropertyGridItem* item);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class CPropertyGridItem;
    void ApplyDivider();
    void ShowDescription(QTreeWidgetItem* row);
    CPropertyGridItem* ItemOfRow(const QTreeWidgetItem* row) const;
    // Selects the row whose editor holds the focus widget.
    void OnFocusChanged(QWidget* now);

    QTreeWidget* m_pTree = nullptr;
    QLabel* m_pTitle = nullptr;
    QLabel* m_pDescription = nullptr;
    double m_divider = 0.5;
    bool m_settingDivider = false;
    std::vector<std::unique_ptr<Category>> m_categories;
    std::vector<std::unique_ptr<CPropertyGridItem>> m_items;
};
