#include "app/AppDialogService.h"

#include "app/DlgDBDelete.h"
#include "app/DlgTagBtnEdit.h"
#include "app/DlgTagEdit.h"
#include "app/DlgWatchEdit.h"
#include "app/MainFrame.h"
#include "library/document/IShellHost.h"
#include "library/document/QuazelApp.h"

#include <QApplication>

namespace {

CMainFrame* MainFrame()
{
    if (!HasApp() || theApp().GetShellHost() == nullptr)
        return nullptr;
    return qobject_cast<CMainFrame*>(theApp().GetShellHost()->GetMainFrame());
}

QWidget* DialogParent()
{
    if (CMainFrame* frame = MainFrame())
        return frame;
    return QApplication::activeWindow();
}

}  // namespace

CAppDialogService::~CAppDialogService() = default;

bool CAppDialogService::RunTagEdit(TagEditChoice& choice)
{
    CDlgTagEdit dialog(choice.caption, choice.tags, DialogParent());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    choice.tags = dialog.Tags();
    return true;
}

bool CAppDialogService::RunTagButtonEdit(TagButtonChoice& choice)
{
    CMainFrame* frame = MainFrame();
    const std::vector<std::pair<std::string, int>> bars =
        frame != nullptr ? frame->GetTagBars() : std::vector<std::pair<std::string, int>>{{"タグバー", 6000}};
    CDlgTagBtnEdit dialog(choice.editBarId, bars, choice.title, choice.contents, DialogParent());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    choice.title = dialog.Title();
    choice.contents = dialog.Contents();
    choice.group = dialog.ChosenGroup();
    return true;
}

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
