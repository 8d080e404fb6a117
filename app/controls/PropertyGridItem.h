// One row of a CPropertyGrid: a caption, a value shown and edited in the value
// column, and a description the grid shows while the row is selected. The kind
// decides the editor: a "はい"/"いいえ" drop-down, a number box (with a slider when
// given a range), a line of text (with suggestions, or read-only), a drop-down list
// only, a line with a "..." button that derived items answer, or a drop-down list
// with a "..." button the owner shows or hides per row. The value is
// always text; the bool and number accessors convert. Text values are one line:
// CR and LF are dropped as they are typed or pasted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CPropertyGrid;
class QLineEdit;
class QTreeWidgetItem;
class QWidget;

class CPropertyGridItem {
public:
    enum class Kind { Bool, Number, Text, Suggest, List, ReadOnly, Browse, ChoiceButton };

    // The words of the two bool values.
    static constexpr const char* kYes = "はい";
    static constexpr const char* kNo = "いいえ";

    CPropertyGridItem(Kind kind, std::string caption, std::string value);
    virtual ~CPropertyGridItem();
    CPropertyGridItem(const CPropertyGridItem&) = delete;
    CPropertyGridItem& operator=(const CPropertyGridItem&) = delete;

    Kind GetKind() const { return m_kind; }
    const std::string& GetCaption() const { return m_caption; }
    // Renames the row (the key grid shows the key with its modifiers).
    void SetCaption(std::string caption);
    const std::string& GetDescription() const { return m_description; }
    void SetDescription(std::string description);

    const std::string& GetValue() const { return m_value; }
    // Sets the value as if the user had entered it: the editor shows it and the
    // grid reports the change when it differs.
    void SetValue(const std::string& value);
    bool GetBool() const { return m_value == kYes; }
    void SetBool(bool value) { SetValue(value ? kYes : kNo); }
    // The number the value starts with (0 when none).
    int GetNumber() const;
    void SetNumber(int value) { SetValue(std::to_string(value)); }

    // Number items: a slider over the range beside the box (the box takes any int).
    void SetSliderRange(int minimum, int maximum);
    // Suggestion, list and choice-with-button items: the choices of the drop-down,
    // in order. A list item's value that is none of them stays as one more entry
    // until changed; a choice-with-button item keeps such an entry only while it
    // is the value.
    void SetChoices(std::vector<std::string> choices);
    const std::vector<std::string>& GetChoices() const { return m_choices; }

    // A number the owner keeps with the row.
    void SetItemData(std::intptr_t data) { m_itemData = data; }
    std::intptr_t GetItemData() const { return m_itemData; }

    void SetHidden(bool hidden);
    bool IsHidden() const { return m_hidden; }
    void Select();

    // The grid the row belongs to (null before it is added).
    CPropertyGrid* GetGrid() const { return m_pGrid; }
    // The widget in the value column (null before the row is added).
    QWidget* GetEditor() const { return m_pEditor; }

    // Choice-with-button items: whether the row shows its "..." button (not at first).
    void SetButtonShown(bool shown);
    bool IsButtonShown() const { return m_buttonShown; }

    // The row's "..." button (browse and choice-with-button items); the base tells the grid.
    virtual void OnInplaceButtonDown();

private:
    friend class CPropertyGrid;
    // Made by the grid when the row is added; the grid owns the widget.
    QWidget* CreateEditor(QWidget* parent);
    void Attach(CPropertyGrid* grid, QTreeWidgetItem* row);
    void ShowValue();
    // A value typed or picked in the editor.
    void OnEdited(const std::string& value);
    std::string Normalised(const std::string& value) const;
    static int GetNumberOf(const std::string& text);
    void WatchLineBreaks(QLineEdit* edit);
    // A choice-with-button item: the user picked entry `index` of its drop-down.
    void OnChoicePicked(int index);

    Kind m_kind;
    std::string m_caption;
    std::string m_value;
    std::string m_description;
    std::vector<std::string> m_choices;
    int m_sliderMin = 0;
    int m_sliderMax = -1;   // no slider while max < min
    std::intptr_t m_itemData = 0;
    bool m_hidden = false;
    bool m_buttonShown = false;
    bool m_showing = false;   // the editor is being set from the value
    CPropertyGrid* m_pGrid = nullptr;
    QTreeWidgetItem* m_pRow = nullptr;   // the grid's row; the grid owns it
    QWidget* m_pEditor = nullptr;
};
