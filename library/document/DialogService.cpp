/*
 * Supplies the fallback dialog service and the switch that replaces it. Current() hands out the
 * installed object or, when none is set, the default kept here, whose Run methods log a warning
 * and report Cancel without touching the choice they were given. Install() swaps one shared
 * pointer, so a caller that installs a service for a while must put the returned one back before
 * destroying its own.
 */
#include "library/document/DialogService.h"

#include "shared/StreamOut.h"

namespace {

DialogService g_defaultDialogs;
// Not owned: the object must stay alive until Install() replaces it.
DialogService* g_installedDialogs = nullptr;

}  // namespace

bool DialogService::RunFileDelete(FileDeleteChoice& choice)
{
    g_streamOut.Warning("一括登録削除のダイアログはまだありません（%zu 件、キャンセル扱い）", choice.texts.size());
    return false;
}

bool DialogService::RunMovieAdd(MovieAddChoice& choice)
{
    g_streamOut.Warning("ファイル登録のダイアログはまだありません（%s、キャンセル扱い）", choice.folder.c_str());
    return false;
}

bool DialogService::RunLibraryDelete(LibraryDeleteChoice& /*choice*/)
{
    g_streamOut.Warning("%s", "管理ファイル削除のダイアログはまだありません（キャンセル扱い）");
    return false;
}

bool DialogService::RunWatchEdit()
{
    g_streamOut.Warning("%s", "監視フォルダ編集のダイアログはまだありません（キャンセル扱い）");
    return false;
}

bool DialogService::RunDeleteSelect(DeleteSelectChoice& /*choice*/)
{
    g_streamOut.Warning("%s", "ファイル削除のダイアログはまだありません（キャンセル扱い）");
    return false;
}

bool DialogService::RunRemoveSelect(RemoveSelectChoice& /*choice*/)
{
    g_streamOut.Warning("%s", "登録から削除のダイアログはまだありません（キャンセル扱い）");
    return false;
}

bool DialogService::RunRename(RenameChoice& /*choice*/)
{
    g_streamOut.Warning("%s", "名前変更のダイアログはまだありません（キャンセル扱い）");
    return false;
}

bool DialogService::RunCsvExport(CsvExportChoice& /*choice*/)
{
    g_streamOut.Warning("%s", "CSV書き出しのダイアログはまだありません（キャンセル扱い）");
    return false;
}

std::unique_ptr<IProgressWindow> DialogService::OpenProgress(const std::string& /*title*/, int /*range*/)
{
    // Unlike the Run methods this logs nothing; callers must check for null before reporting
    // progress.
    return nullptr;
}

bool DialogService::RunPropertySheet(PropertySheetChoice& choice)
{
    g_streamOut.Warning("プロパティのダイアログはまだありません（%d、キャンセル扱い）", choice.movieId);
    return false;
}

int DialogService::RunPlayer(PlayerChoice& choice)
{
    g_streamOut.Warning("プレビューのダイアログはまだありません（%s、キャンセル扱い）", choice.path.c_str());
    // Cancel is the end code 2 here; a plain false would give 0, which is none of the defined
    // codes.
    return PlayerChoice::kCancel;
}

bool DialogService::RunThumbAttach(ThumbAttachChoice& /*choice*/)
{
    g_streamOut.Warning("%s", "画像からサムネイル作成のダイアログはまだありません（キャンセル扱い）");
    return false;
}

bool DialogService::RunTagEdit(TagEditChoice& /*choice*/)
{
    g_streamOut.Warning("%s", "タグ編集のダイアログはまだありません（キャンセル扱い）");
    return false;
}

bool DialogService::RunTagButtonEdit(TagButtonChoice& choice)
{
    g_streamOut.Warning("タグボタン編集のダイアログはまだありません（%s、キャンセル扱い）", choice.title.c_str());
    return false;
}

DialogService& DialogService::Current()
{
    return g_installedDialogs != nullptr ? *g_installedDialogs : g_defaultDialogs;
}

DialogService* DialogService::Install(DialogService* service)
{
    // Null here means the default was in use, and passing it back to Install() restores that.
    DialogService* previous = g_installedDialogs;
    g_installedDialogs = service;
    return previous;
}
