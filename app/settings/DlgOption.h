// The common settings dialog "共通設定": the [Option] settings and the ".qz"
// association in a property grid. The runner (CQuazelShell::OnOptions) fills it
// from the settings file and, after OK, writes back what Values() holds. Its size
// and place are kept under [OptionDialog].
#pragma once

#include "app/controls/ResizeDialog.h"
#include "app/settings/OptionValues.h"

class CPropertyGrid;
class CPropertyGridItem;

class CDlgOption : public CResizeDialog {
    Q_OBJECT
public:
    explicit CDlgOption(const OptionValues& values, QWidget* parent = nullptr);

    // After OK: the values as the grid showed them.
    const OptionValues& Values() const { return m_values; }
    CPropertyGrid* Grid() const { return m_pGrid; }

    // OK: every row is read back by its caption; a time-out or preload below 1
    // shows "０以下の数値を指定できません" and keeps the dialog open.
    void accept() override;

private:
    void OnInitDialog();
    void OnGridNotify(CPropertyGridItem* item);

    OptionValues m_values;
    CPropertyGrid* m_pGrid = nullptr;
};
