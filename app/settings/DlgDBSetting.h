// The library settings dialog "管理ファイルのオリジナル設定": the folders, player,
// thumbnail and format settings of the open library in a property grid. The runner
// (CQuazelShell::OnLibrarySettings) fills it and stores Values() after OK. Its size
// and place are kept under [DBSettingDialog].
#pragma once

#include "app/controls/ResizeDialog.h"
#include "app/settings/LibrarySettings.h"

class CPropertyGrid;
class CPropertyGridItem;

class CDlgDBSetting : public CResizeDialog {
    Q_OBJECT
public:
    explicit CDlgDBSetting(const LibrarySettingValues& values, QWidget* parent = nullptr);

    // After OK: the values as the grid showed them.
    const LibrarySettingValues& Values() const { return m_values; }
    CPropertyGrid* Grid() const { return m_pGrid; }

    // OK: every row is read back by its caption; no value is tested.
    void accept() override;

private:
    void OnInitDialog();
    void OnGridNotify(CPropertyGridItem* item);

    LibrarySettingValues m_values;
    CPropertyGrid* m_pGrid = nullptr;
};
