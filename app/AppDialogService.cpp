#include "app/AppDialogService.h"

#include "app/DlgDBDelete.h"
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

bool CAppDialogService::RunLibraryDelete(LibraryDeleteChoice& choice)
{
    CDlgDBDelete dialog(DialogParent());
    dialog.m_nDeleteThumbs = choice.deleteThumbs ? 1 : 0;
    dialog.m_nDeleteDownloads = choice.deleteDownloads ? 1 : 0;
    dialog.m_nDeletePermanently = choice.permanent ? 1 : 0;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    choice.deleteThumbs = dialog.m_nDeleteThumbs != 0;
    choice.deleteDownloads = dialog.m_nDeleteDownloads != 0;
    choice.permanent = dialog.m_nDeletePermanently != 0;
    return true;
}

bool CAppDialogService::RunWatchEdit()
{
    CDlgWatchEdit dialog(DialogParent());
    return dialog.exec() == QDialog::Accepted;
}
