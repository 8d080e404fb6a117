#include "app/AppDialogService.h"

#include "app/DlgWatchEdit.h"
#include "library/document/IShellHost.h"
#include "library/document/QuazelApp.h"

#include <QWidget>

namespace {

// The main window, which the dialogs stand over; null while there is none.
QWidget* DialogParent()
{
    if (!HasApp())
        return nullptr;
    IShellHost* host = theApp().GetShellHost();
    return host != nullptr && host->HasMainWindow() ? qobject_cast<QWidget*>(host->GetMainFrame()) : nullptr;
}

}  // namespace

CAppDialogService::~CAppDialogService() = default;

bool CAppDialogService::RunWatchEdit()
{
    CDlgWatchEdit dialog(DialogParent());
    return dialog.exec() == QDialog::Accepted;
}
