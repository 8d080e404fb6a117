/*
 * Runs the two start-up dialogs modally and copies an answer out only after OK, so a cancelled
 * dialog leaves the caller's variable as it was.
 */
#include "app/shell/ShellDialogs.h"

#include "app/librarydialogs/DlgDBCreate.h"
#include "app/librarydialogs/DlgOpenSelect.h"

namespace {

CShellDialogs* g_installed = nullptr;

}  // namespace

bool CShellDialogs::RunOpenSelect(bool& createNew)
{
    CDlgOpenSelect dialog;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    createNew = dialog.m_nChoice == CDlgOpenSelect::CreateNew;
    return true;
}

bool CShellDialogs::AskLibraryName(std::string& name)
{
    CDlgDBCreate dialog;
    dialog.m_strName = name;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    name = dialog.m_strName;
    return true;
}

CShellDialogs& CShellDialogs::Current()
{
    // Built on the first call, even when another service is installed, and kept until the program
    // ends.
    static CShellDialogs widgets;
    return g_installed != nullptr ? *g_installed : widgets;
}

CShellDialogs* CShellDialogs::Install(CShellDialogs* dialogs)
{
    CShellDialogs* previous = g_installed;
    g_installed = dialogs;
    return previous;
}
