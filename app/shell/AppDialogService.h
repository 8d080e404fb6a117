// The program's dialog service: the widgets behind the dialogs the library asks for
// through DialogService::Current(). main()'s global objects install it for the
// program's life; a call it does not answer yet answers as DialogService does.
#pragma once

#include "library/document/DialogService.h"

class CAppDialogService : public DialogService {
public:
    CAppDialogService() = default;
    ~CAppDialogService() override;
    CAppDialogService(const CAppDialogService&) = delete;
    CAppDialogService& operator=(const CAppDialogService&) = delete;

    bool RunFileDelete(FileDeleteChoice& choice) override;
    bool RunMovieAdd(MovieAddChoice& choice) override;
    bool RunDeleteSelect(DeleteSelectChoice& choice) override;
    bool RunRemoveSelect(RemoveSelectChoice& choice) override;
    bool RunRename(RenameChoice& choice) override;
    bool RunCsvExport(CsvExportChoice& choice) override;
    std::unique_ptr<IProgressWindow> OpenProgress(const std::string& title, int range) override;
    bool RunPropertySheet(PropertySheetChoice& choice) override;
    int RunPlayer(PlayerChoice& choice) override;
    bool RunThumbAttach(ThumbAttachChoice& choice) override;
    bool RunTagEdit(TagEditChoice& choice) override;
    // The bar list shows the main frame's tag bar and group bars.
    bool RunTagButtonEdit(TagButtonChoice& choice) override;
    // "管理ファイルを削除": the three choices, in and out.
    bool RunLibraryDelete(LibraryDeleteChoice& choice) override;
    // "監視フォルダ編集", which writes the watch table itself on OK.
    bool RunWatchEdit() override;
    bool CanRunWatchEdit() const override { return true; }
};
