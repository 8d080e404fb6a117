// The batch removal of registered files that are gone ("一括登録削除"): every
// missing file is listed ticked; on OK the movie id of each entry the user
// unticked becomes 0, and the caller removes the rest. Resizable; the sheet
// choice is kept in "Quazel.ini" [FileDeleteDialog] DeleteThum.
#pragma once

#include "app/controls/ResizeDialog.h"

#include <string>
#include <vector>

class QCheckBox;
class QListWidget;

class CDlgFileDelete : public CResizeDialog {
    Q_OBJECT
public:
    explicit CDlgFileDelete(QWidget* parent = nullptr);

    // Filled by the caller: one text per file, and its movie id at the same position.
    std::vector<std::string> m_texts;
    std::vector<int> m_movieIds;
    int m_deleteThumbs = 0;  // read from the settings when the dialog opens

    int exec() override;
    void accept() override;

private:
    QListWidget* m_pList = nullptr;
    QCheckBox* m_pThumbs = nullptr;
};
