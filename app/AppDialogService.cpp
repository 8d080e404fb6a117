#include "app/AppDialogService.h"

#include "app/DlgCsvExport.h"
#include "app/DlgDeleteSelect.h"
#include "app/DlgFileDelete.h"
#include "app/DlgMovieAdd.h"
#include "app/DlgProgress.h"
#include "app/DlgRemoveSelect.h"
#include "app/DlgRename.h"

#include <QApplication>
#include <QDialog>

namespace {

// The window the dialogs are centred on and modal to: the active one, if any.
QWidget* DialogParent()
{
    return QApplication::activeWindow();
}

}  // namespace

CAppDialogService::~CAppDialogService() = default;

bool CAppDialogService::RunFileDelete(FileDeleteChoice& choice)
{
    CDlgFileDelete dialog(DialogParent());
    dialog.m_texts = choice.texts;
    dialog.m_movieIds = choice.movieIds;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    choice.movieIds = dialog.m_movieIds;
    choice.deleteThumbs = dialog.m_deleteThumbs != 0;
    return true;
}

bool CAppDialogService::RunMovieAdd(MovieAddChoice& choice)
{
    CDlgMovieAdd dialog(DialogParent());
    dialog.m_scanAtOpen = choice.scanAtStart ? 1 : 0;
    dialog.m_watch = choice.watch ? 1 : 0;
    dialog.m_subfolders = choice.subfolders ? 1 : 0;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    choice.scanAtStart = dialog.m_scanAtOpen != 0;
    choice.watch = dialog.m_watch != 0;
    choice.subfolders = dialog.m_subfolders != 0;
    return true;
}

bool CAppDialogService::RunDeleteSelect(DeleteSelectChoice& choice)
{
    CDlgDeleteSelect dialog(DialogParent());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    choice.deleteMode = dialog.m_deleteMode;
    choice.deleteThumbs = dialog.m_deleteThumbs != 0;
    return true;
}

bool CAppDialogService::RunRemoveSelect(RemoveSelectChoice& choice)
{
    CDlgRemoveSelect dialog(DialogParent());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    choice.deleteThumbs = dialog.m_deleteThumbs != 0;
    return true;
}

bool CAppDialogService::RunRename(RenameChoice& choice)
{
    CDlgRename dialog(DialogParent());
    dialog.m_strOldName = choice.oldName;
    dialog.m_strNewName = choice.newName;
    dialog.m_strExtension = choice.extension;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    choice.newName = dialog.m_strNewName;
    choice.extension = dialog.m_strExtension;
    return true;
}

bool CAppDialogService::RunCsvExport(CsvExportChoice& choice)
{
    CDlgCsvExport dialog(DialogParent());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    for (std::size_t i = 0; i < kCsvColumnCount; ++i)
        choice.columns[i] = dialog.m_columns[i] != 0;
    return true;
}

std::unique_ptr<IProgressWindow> CAppDialogService::OpenProgress(const std::string& title, int range)
{
    auto window = std::make_unique<CDlgProgress>();
    window->SetTitle(title);
    window->SetRange(range);
    window->ShowAndWait();
    return window;
}
