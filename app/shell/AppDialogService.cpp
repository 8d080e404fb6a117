/*
 * Runs the program's dialogs for callers that deal only in plain choice structs. The usual path is
 * to build the dialog under DialogParent(), copy the inputs into it, block in exec(), and copy the
 * results back only on OK, so that a cancelled dialog leaves the struct as it was. Inputs have to
 * be set before exec(), which returns only once the dialog is finished. The progress window, the
 * property sheet and the player depart from this path.
 */
#include "app/shell/AppDialogService.h"

#include "app/frame/MainFrame.h"
#include "app/librarydialogs/DlgCsvExport.h"
#include "app/librarydialogs/DlgDBDelete.h"
#include "app/librarydialogs/DlgDeleteSelect.h"
#include "app/librarydialogs/DlgFileDelete.h"
#include "app/librarydialogs/DlgMovieAdd.h"
#include "app/librarydialogs/DlgProgress.h"
#include "app/librarydialogs/DlgRemoveSelect.h"
#include "app/librarydialogs/DlgRename.h"
#include "app/librarydialogs/DlgWatchEdit.h"
#include "app/player/DlgPlayer.h"
#include "app/player/DlgThumAttach.h"
#include "app/property/PagePropertyBase.h"
#include "app/property/PagePropertyComment.h"
#include "app/property/PagePropertyMedia.h"
#include "app/property/PagePropertySystem.h"
#include "app/property/SheetProperty.h"
#include "app/tagbar/DlgTagBtnEdit.h"
#include "app/tagbar/DlgTagEdit.h"
#include "library/document/IShellHost.h"
#include "library/document/QuazelApp.h"
#include "platform/QtPreviewEngine.h"

#include <QApplication>
#include <QDialog>

namespace {

CMainFrame* MainFrame()
{
    // HasApp() is asked before theApp(), and the shell host is tested before use. qobject_cast
    // gives null when the window is not a CMainFrame, so callers have a single null case to
    // handle.
    if (!HasApp() || theApp().GetShellHost() == nullptr)
        return nullptr;
    return qobject_cast<CMainFrame*>(theApp().GetShellHost()->GetMainFrame());
}

QWidget* DialogParent()
{
    if (CMainFrame* frame = MainFrame())
        return frame;
    // This may be null as well, when no window of the application is active; the dialog then opens
    // without a parent.
    return QApplication::activeWindow();
}

QRect ToQRect(const ScreenRect& rect)
{
    // QRect takes a width and height here, not a right and bottom edge: left 10 with width 100
    // covers columns 10 to 109.
    return QRect(rect.left, rect.top, rect.width, rect.height);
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
    // Without a main frame the dialog still gets one tag bar to offer.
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

bool CAppDialogService::RunFileDelete(FileDeleteChoice& choice)
{
    CDlgFileDelete dialog(DialogParent());
    dialog.m_texts = choice.texts;
    dialog.m_movieIds = choice.movieIds;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The ids are taken back from the dialog, so after OK the caller must go by choice.movieIds
    // and not by a copy made earlier.
    choice.movieIds = dialog.m_movieIds;
    choice.deleteThumbs = dialog.m_deleteThumbs != 0;
    return true;
}

bool CAppDialogService::RunMovieAdd(MovieAddChoice& choice)
{
    CDlgMovieAdd dialog(DialogParent());
    // The dialog keeps these states as integers: they go in as 1 or 0 and come back as true for
    // any non-zero value.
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
    // No field is handed in, so what the caller put in `choice` does not affect how the dialog
    // opens.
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
    // Both arrays are indexed up to kCsvColumnCount, so they need at least that many elements and
    // the same column order.
    for (std::size_t i = 0; i < kCsvColumnCount; ++i)
        choice.columns[i] = dialog.m_columns[i] != 0;
    return true;
}

// Unlike the modal calls, this hands the caller a window to own. Title and range are set first, so
// that they are in place when it appears.
std::unique_ptr<IProgressWindow> CAppDialogService::OpenProgress(const std::string& title, int range)
{
    auto window = std::make_unique<CDlgProgress>();
    window->SetTitle(title);
    window->SetRange(range);
    window->ShowAndWait();
    return window;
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

bool CAppDialogService::RunPropertySheet(PropertySheetChoice& choice)
{
    CSheetProperty sheet("プロパティ", DialogParent());
    sheet.m_movieId = choice.movieId;
    sheet.AddPage(new CPagePropertyBase);
    sheet.AddPage(new CPagePropertyMedia);
    sheet.AddPage(new CPagePropertyComment);
    sheet.AddPage(new CPagePropertySystem);
    const bool confirmed = sheet.exec() == QDialog::Accepted;
    // Copied on either outcome, so a caller can learn of changed fields even when the sheet was
    // not confirmed.
    choice.fieldsChanged = sheet.m_fieldsChanged;
    return confirmed;
}

int CAppDialogService::RunPlayer(PlayerChoice& choice)
{
    CDlgPlayer player(std::make_unique<QtPreviewEngine>(), DialogParent());
    player.m_videoRect = ToQRect(choice.cell);
    player.m_filePath = choice.path;
    player.m_startSecond = choice.startSecond;
    const int code = player.exec();
    // Only these two codes carry a frame and position, and they are returned as they are. Any
    // other result becomes kCancel and leaves `choice` unchanged.
    if (code == CDlgPlayer::kUseFrame || code == CDlgPlayer::kBookmark) {
        choice.frame = player.m_frame;
        choice.positionMs = player.m_positionMs;
        choice.frameNumber = player.m_frameNumber;
        return code;
    }
    return PlayerChoice::kCancel;
}

bool CAppDialogService::RunThumbAttach(ThumbAttachChoice& choice)
{
    CDlgThumAttach dialog(DialogParent());
    dialog.m_cellRect = ToQRect(choice.cell);
    dialog.m_pCellImage = choice.cellImage;
    // Goes both ways: the dialog starts with this time, and its final time is copied back after
    // OK.
    dialog.m_seconds = choice.seconds;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    choice.image = dialog.m_image;
    choice.seconds = dialog.m_seconds;
    return true;
}
