// The key customisation dialog "キーカスタマイズ": a grid with one row per key that
// binds the key, with the modifiers ticked, to a key command, a script of the
// user's, or nothing. It edits a copy of the program's key map; OK makes the copy
// the program's and saves it. Run by the application command 32900.
#pragma once

#include "app/controls/ResizeDialog.h"
#include "app/keys/KeyMap.h"

#include <vector>

class CKeyGridItem;
class CPropertyGrid;
class CPropertyGridItem;
class QCheckBox;
class QPushButton;

class CDlgKeyCustomize : public CResizeDialog {
    Q_OBJECT
public:
    explicit CDlgKeyCustomize(QWidget* parent = nullptr);

    CPropertyGrid* Grid() const { return m_pGrid; }
    // The row of the key without modifiers (a character code or a named key's code).
    CKeyGridItem* Row(std::uint16_t keyCode) const;
    const CKeyMap& KeyMap() const { return m_keyMap; }
    QCheckBox* ShiftBox() const { return m_pShift; }
    QCheckBox* CtrlBox() const { return m_pCtrl; }
    QCheckBox* AltBox() const { return m_pAlt; }
    QPushButton* ResetButton() const { return m_pReset; }
    QPushButton* ClearButton() const { return m_pClear; }

    // The program's key map becomes the copy and is saved to its own file without
    // the default scripts (a failure is shown there); the dialog closes either way.
    void accept() override;

private:
    void OnInitDialog();
    // A row's choice changed.
    void OnValueChanged(CPropertyGridItem* item);
    // A row's "..." button: the custom key editor for its key value.
    void OnInplaceButtonDown(CPropertyGridItem* item);
    // Captions and values follow the modifiers ticked and the copy.
    void Refresh();
    void OnResetToDefaults();
    void OnClearAll();

    std::vector<CKeyGridItem*> m_rows;   // owned by the grid
    CPropertyGrid* m_pGrid = nullptr;
    CKeyMap m_keyMap;
    QCheckBox* m_pShift = nullptr;
    QCheckBox* m_pCtrl = nullptr;
    QCheckBox* m_pAlt = nullptr;
    QPushButton* m_pReset = nullptr;
    QPushButton* m_pClear = nullptr;
};
