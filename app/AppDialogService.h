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

    bool RunTagEdit(TagEditChoice& choice) override;
    // The bar list shows the main frame's tag bar and group bars.
    bool RunTagButtonEdit(TagButtonChoice& choice) override;
};
