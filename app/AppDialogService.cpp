/*
 * Opens the program's modal dialogs on behalf of callers that know only the choice structs. Each
 * Run method fills a dialog from its choice where it takes one, blocks in exec() and copies the
 * results back. The editing and deletion dialogs write back only after acceptance, so cancelling
 * leaves the caller's struct as it was; the property sheet and the player follow rules of their
 * own. The helpers at the top find the main frame, which serves as dialog parent and as the source
 * of the tag bar list.
 */
#include "app/AppDialogService.h"

#include "app/DlgDBDelete.h"
#include "app/DlgPlayer.h"
#include "app/DlgTagBtnEdit.h"
#include "app/DlgTagEdit.h"
#include "app/DlgThumAttach.h"
#include "app/DlgWatchEdit.h"
#include "app/MainFrame.h"
#include "app/PagePropertyBase.h"
#include "app/PagePropertyComment.h"
#include "app/PagePropertyMedia.h"
#include "app/PagePropertySystem.h"
#include "app/SheetProperty.h"
#include "library/document/IShellHost.h"
#include "library/document/QuazelApp.h"
#include "platform/QtPreviewEngine.h"

#include <QApplication>

namespace {

// Gives null when there is no application object, when it has no shell host, or when the host's
// main frame is not a CMainFrame, so callers must test the result.
CMainFrame* MainFrame()
{
    if (!HasApp() || theApp().GetShellHost() == nullptr)
        return nullptr;
    return qobject_cast<CMainFrame*>(theApp().GetShellHost()->GetMainFrame());
}

QWidget* DialogParent()
{
    // Without a main frame the active window becomes the parent; that may be null too, and the
    // dialog is then a top-level window without an owner.
    if (CMainFrame* frame = MainFrame())
        return frame;
    return QApplication::activeWindow();
}

QRect ToQRect(const ScreenRect& rect)
{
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
    // Without a frame the list still offers one entry, the tag bar under id 6000, which is the
    // object name CMainFrame gives that bar.
    const std::vector<std::pair<std::string, int>> bars =
        frame != nullptr ? frame->GetTagBars() : std::vector<std::pair<std::string, int>>{{"タグバー", 6000}};
    CDlgTagBtnEdit dialog(choice.editBarId, bars, choice.title, choice.contents, DialogParent());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    choice.title = dialog.Title();
    choice.contents = dialog.Contents();
    // The group is a result only: unlike the title and contents, it is not handed to the dialog
    // beforehand.
    choice.group = dialog.ChosenGroup();
    return true;
}

bool CAppDialogService::RunLibraryDelete(LibraryDeleteChoice& choice)
{
    CDlgDBDelete dialog(DialogParent());
    // The dialog keeps its three options as integers, so they are turned into 0 or 1 here and read
    // back below as "not 0".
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
    // Copied even when the sheet is cancelled, so a caller has to look at fieldsChanged as well as
    // at the return value.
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
    // Only these two exit codes carry a captured frame. Any other code becomes kCancel, and the
    // frame, position and frame number in the choice stay untouched.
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
    dialog.m_seconds = choice.seconds;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    choice.image = dialog.m_image;
    // The time goes both ways: it starts at the caller's value and comes back as the dialog left
    // it.
    choice.seconds = dialog.m_seconds;
    return true;
}
