// The dialog that asks for the name of a new management file. The document asks
// for it through the shell (IShellHost::AskLibraryName) when it creates a library.
#pragma once

#include <QDialog>

#include <string>

class QLineEdit;

class CDlgDBCreate : public QDialog {
    Q_OBJECT
public:
    explicit CDlgDBCreate(QWidget* parent = nullptr);

    // In: the proposal; out after OK: the name, trimmed.
    std::string m_strName;

    // Trims the name; false, after telling the user why, when it is empty, holds
    // a character a file name cannot have, or is too long for a file name with ".qz".
    static bool CheckName(std::string& name);

    int exec() override;
    void accept() override;

private:
    QLineEdit* m_pEdit = nullptr;
};
