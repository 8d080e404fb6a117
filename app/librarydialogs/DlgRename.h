// The rename dialog of a movie's file ("名前変更"): the old name is shown, the
// new name and the extension are edited. OK is refused, with a message, while
// either holds a character a file name cannot have.
#pragma once

#include <QDialog>

#include <string>

class QLineEdit;

class CDlgRename : public QDialog {
    Q_OBJECT
public:
    explicit CDlgRename(QWidget* parent = nullptr);

    // Filled by the caller; the new name and the extension are the user's after OK.
    std::string m_strOldName;
    std::string m_strNewName;
    std::string m_strExtension;

    int exec() override;
    void accept() override;

private:
    QLineEdit* m_pOldName = nullptr;
    QLineEdit* m_pNewName = nullptr;
    QLineEdit* m_pExtension = nullptr;
};
