/*
 * Lets the user bind keys in a grid while the program's key map stays untouched until OK. The
 * constructor builds the controls, fills the grid from a copy of the map and then connects the
 * signals. The rows stand for bare keys; the ticked modifiers are combined with them, and Refresh
 * shows what the copy holds for the result. Changes in the grid, the script editor and the two
 * reset buttons write to the copy, which accept hands over and saves.
 */
#include "app/keys/DlgKeyCustomize.h"

#include "app/controls/PropertyGrid.h"
#include "app/frame/IconRegistry.h"
#include "app/keys/DlgKeyEdit.h"
#include "app/keys/KeyCommandTable.h"
#include "app/keys/KeyGridItem.h"
#include "app/keys/KeyText.h"
#include "platform/PromptService.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <memory>

CDlgKeyCustomize::CDlgKeyCustomize(QWidget* parent) : CResizeDialog("KeyCustomizeDialog", parent)
{
    setObjectName("191");
    setWindowTitle("キーカスタマイズ");
    setWindowIcon(CIconRegistry::MakeIcon(128));
    resize(560, 520);

    m_pGrid = new CPropertyGrid(this);
    m_pGrid->setObjectName("801");

    auto* modifiers = new QGroupBox("修飾キー", this);
    modifiers->setObjectName("1049");
    m_pShift = new QCheckBox("&Shift", modifiers);
    m_pShift->setObjectName("1003");
    m_pCtrl = new QCheckBox("&Ctrl", modifiers);
    m_pCtrl->setObjectName("1004");
    m_pAlt = new QCheckBox("&Alt", modifiers);
    m_pAlt->setObjectName("1005");
    auto* boxes = new QVBoxLayout(modifiers);
    boxes->addWidget(m_pShift);
    boxes->addWidget(m_pCtrl);
    boxes->addWidget(m_pAlt);

    m_pReset = new QPushButton("初期化(&I)", this);
    m_pReset->setObjectName("1006");
    // Buttons in a dialog are auto-default otherwise, and Enter could then press this one instead
    // of OK.
    m_pReset->setAutoDefault(false);
    m_pClear = new QPushButton("すべてクリア(&C)", this);
    m_pClear->setObjectName("1007");
    m_pClear->setAutoDefault(false);
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("1");
    ok->setDefault(true);
    auto* cancel = new QPushButton("キャンセル", this);
    cancel->setObjectName("2");
    cancel->setAutoDefault(false);

    // The grid takes what the dialog grows by; the column of controls keeps to
    // the right edge, OK and Cancel to the lower right corner.
    auto* side = new QVBoxLayout;
    side->addWidget(modifiers);
    side->addWidget(m_pReset);
    side->addWidget(m_pClear);
    side->addStretch(1);
    side->addWidget(ok);
    side->addWidget(cancel);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_pGrid, 1);
    layout->addLayout(side);

    // Called once the grid and the check boxes exist, because Refresh reads them, and before the
    // signals are connected, so that filling the grid triggers no handler.
    OnInitDialog();

    for (QCheckBox* box : {m_pShift, m_pCtrl, m_pAlt})
        connect(box, &QCheckBox::clicked, this, &CDlgKeyCustomize::Refresh);
    connect(m_pReset, &QPushButton::clicked, this, &CDlgKeyCustomize::OnResetToDefaults);
    connect(m_pClear, &QPushButton::clicked, this, &CDlgKeyCustomize::OnClearAll);
    connect(ok, &QPushButton::clicked, this, &CDlgKeyCustomize::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_pGrid, &CPropertyGrid::valueChanged, this, &CDlgKeyCustomize::OnValueChanged);
    connect(m_pGrid, &CPropertyGrid::inplaceButtonDown, this, &CDlgKeyCustomize::OnInplaceButtonDown);
}

void CDlgKeyCustomize::OnInitDialog()
{
    // The copy must be taken before Refresh reads it. Without a program map the dialog starts from
    // the copy's own initial state.
    if (g_keyMap != nullptr)
        m_keyMap = *g_keyMap;

    auto addRows = [this](const char* caption, const std::vector<std::uint16_t>& codes) {
        CPropertyGrid::Category* category = m_pGrid->AddCategory(caption, {}, false);
        for (std::uint16_t code : codes) {
            CPropertyGridItem* item = m_pGrid->AddItem(category, std::make_unique<CKeyGridItem>(code));
            // The cast holds because the item returned is the row just handed over. The grid owns
            // it; m_rows keeps a plain pointer for lookups.
            m_rows.push_back(static_cast<CKeyGridItem*>(item));
        }
        m_pGrid->SetExpanded(category, true);
    };
    std::vector<std::uint16_t> digits;
    // The key codes of digits and letters are their character codes: '0' is 48 and 'A' is 65.
    for (char c = '0'; c <= '9'; ++c)
        digits.push_back(static_cast<std::uint16_t>(c));
    std::vector<std::uint16_t> letters;
    for (char c = 'A'; c <= 'Z'; ++c)
        letters.push_back(static_cast<std::uint16_t>(c));
    addRows("数字キー", digits);
    addRows("アルファベットキー", letters);
    addRows("その他のキー", GetNamedKeyCodes());

    Refresh();
    m_pGrid->SetDividerPosition(0.4);
}

// Null when the grid has no row for the code. The code must come without modifiers, since
// GetKeyCode is compared as it stands.
CKeyGridItem* CDlgKeyCustomize::Row(std::uint16_t keyCode) const
{
    for (CKeyGridItem* row : m_rows) {
        if (row->GetKeyCode() == keyCode)
            return row;
    }
    return nullptr;
}

// Rewrites the rows from the copy for the modifiers now ticked. It has to run after any change
// that touches more than one key, as the rows do not watch the map.
void CDlgKeyCustomize::Refresh()
{
    std::uint32_t modifiers = 0;
    if (m_pShift->isChecked())
        modifiers |= kKeyShift;
    if (m_pCtrl->isChecked())
        modifiers |= kKeyCtrl;
    if (m_pAlt->isChecked())
        modifiers |= kKeyAlt;

    // Showing the copy is no change of it.
    const QSignalBlocker quiet(m_pGrid);
    for (CKeyGridItem* row : m_rows) {
        // The full key value is stored in the row, so the handlers below need not look at the
        // check boxes again. With Ctrl ticked, the row of 'A' stands for 65 | kKeyCtrl.
        const std::uint32_t key = row->GetKeyCode() | modifiers;
        row->SetKeyValue(key);
        row->SetCaption(FormatKeyDisplayText(key));
        std::string script;
        std::string title;
        unsigned command = 0;
        if (!m_keyMap.Find(key, script, command, title)) {
            row->SetValue("");
            row->SetButtonShown(false);
        } else {
            row->SetValue(title);
            // Command 0 marks a script, the one kind of binding that can be edited with the
            // button.
            row->SetButtonShown(command == 0);
        }
    }
}

// Turns a choice made in a row into a change of the copy. A value that matches no choice leaves
// the copy as it is.
void CDlgKeyCustomize::OnValueChanged(CPropertyGridItem* item)
{
    auto* row = dynamic_cast<CKeyGridItem*>(item);
    if (row == nullptr)
        return;
    const std::optional<int> choice = row->GetChoiceData();
    if (!choice)
        return;
    const std::uint32_t key = row->GetKeyValue();
    if (*choice == CKeyGridItem::kScript || *choice == CKeyGridItem::kUnbound) {
        // The script is defined with "..."; until then the key runs nothing.
        row->SetButtonShown(*choice == CKeyGridItem::kScript);
        // Choosing a script drops the old binding at once. If the editor is then cancelled or
        // never opened, the key stays unbound.
        m_keyMap.RemoveAll(key);
        return;
    }
    row->SetButtonShown(false);
    // A choice that the command table does not know changes nothing in the copy.
    if (const KEY_COMMAND* command = FindKeyCommandRow(*choice))
        m_keyMap.Set(key, command->command, std::string(command->name), {});
}

// Opens the script editor for the row's key and stores the result in the copy as a script. A
// cancelled editor leaves the copy and the row alone.
void CDlgKeyCustomize::OnInplaceButtonDown(CPropertyGridItem* item)
{
    auto* row = dynamic_cast<CKeyGridItem*>(item);
    if (row == nullptr)
        return;
    const std::uint32_t key = row->GetKeyValue();
    CDlgKeyEdit editor(this);
    // The text of the script choice is a placeholder, not a title, so the editor starts with an
    // empty title in that case.
    editor.m_strTitle = row->GetValue() == CKeyGridItem::kCustom ? std::string() : row->GetValue();
    unsigned command = 0;
    if (!m_keyMap.Find(key, editor.m_strContents, command))
        editor.m_strContents.clear();
    if (editor.exec() != QDialog::Accepted)
        return;
    // The 0 marks the binding as a script, which Refresh later reads to show the button.
    m_keyMap.Set(key, 0, editor.m_strTitle, editor.m_strContents);
    // Otherwise the new title could reach OnValueChanged as if it were a choice made in the grid,
    // and the binding just stored could be altered.
    const QSignalBlocker quiet(m_pGrid);
    row->SetValue(editor.m_strTitle);
}

// Changes the copy alone, so Cancel in the dialog still brings back the old keys, even after the
// question was confirmed.
void CDlgKeyCustomize::OnResetToDefaults()
{
    if (PromptService::Current().Ask("キー設定を初期状態にリセットします。よろしいですか？", "", PromptIcon::Question,
                                     PromptButtons::OkCancel) != IDOK)
        return;
    m_keyMap.Clear();
    m_keyMap.ResetToDefaults();
    Refresh();
}

void CDlgKeyCustomize::OnClearAll()
{
    if (PromptService::Current().Ask("現在のキー設定をすべてクリアします。よろしいですか？", "", PromptIcon::Question,
                                     PromptButtons::OkCancel) != IDOK)
        return;
    m_keyMap.Clear();
    // The modifiers stay ticked; the rows for them now show as unbound.
    Refresh();
}

void CDlgKeyCustomize::accept()
{
    // Without a program map there is nothing to hand over, and OK merely closes the dialog.
    if (g_keyMap != nullptr) {
        *g_keyMap = m_keyMap;
        // A failure was shown; the new keys still hold for this run.
        g_keyMap->Save({}, false);
    }
    CResizeDialog::accept();
}
