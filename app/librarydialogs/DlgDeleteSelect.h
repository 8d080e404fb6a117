// The question before the selected movies' files are deleted ("ファイル削除"):
// into the trash or from the disk, and whether their sheets go too. The sheet
// choice is kept in "Quazel.ini" [DeleteDialog] DeleteThum.
#pragma once

#include <QDialog>

class QCheckBox;
class QRadioButton;

class CDlgDeleteSelect : public QDialog {
    Q_OBJECT
public:
    explicit CDlgDeleteSelect(QWidget* parent = nullptr);

    int m_deleteMode = 0;    // 0 into the trash, 1 from the disk; 0 at every opening
    int m_deleteThumbs = 0;  // read from the settings when the dialog opens

    int exec() override;
    void accept() override;

private:
    QRadioButton* m_pTrash = nullptr;
    QRadioButton* m_pDisk = nullptr;
    QCheckBox* m_pThumbs = nullptr;
};
