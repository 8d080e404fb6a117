// Puts the program's dialog service in place for a test's lifetime, as main()'s
// global objects do, so that the document's commands show the real dialogs.
#pragma once

#include "app/shell/AppDialogService.h"

class AppDialogsInstalled {
public:
    AppDialogsInstalled() : m_previous(DialogService::Install(&m_service)) {}
    ~AppDialogsInstalled() { DialogService::Install(m_previous); }
    AppDialogsInstalled(const AppDialogsInstalled&) = delete;
    AppDialogsInstalled& operator=(const AppDialogsInstalled&) = delete;

private:
    CAppDialogService m_service;
    DialogService* m_previous;
};
