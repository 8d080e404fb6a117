#include "app/AppDialogService.h"

#include "app/DlgTagBtnEdit.h"
#include "app/DlgTagEdit.h"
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
