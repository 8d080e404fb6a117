// The question before the selected movies are taken out of the library
// ("登録から削除"): whether their sheets go too, kept in "Quazel.ini"
// [RemoveDialog] DeleteThum.
#pragma once

#include <QDialog>

class QCheckBox;

class CDlgRemoveSelect : public QDialog {
    Q_OBJECT
public:
    explicit CDlgRemoveSelect(QWidget* parent = nullptr);

    int m_deleteThumbs = 0;  // read from the settings when the dialog opens

    int exec() override;
    void accept() override;

private:
    QCheckBox* m_pThumbs = nullptr;
};
