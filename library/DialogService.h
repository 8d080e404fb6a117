// The dialogs core code opens for the user, reached through one replaceable
// service as the prompts are: the shell installs the one with the widgets,
// tests install scripted ones. CQuazelDoc::RemoveMissingFiles opens the first.
#pragma once

#include <string>
#include <vector>

// The batch-removal dialog's inputs and outputs.
struct FileDeleteChoice {
    // In: one text per missing file and, at the same position, its movie id.
    std::vector<std::string> texts;
    std::vector<int> movieIds;
    // In: the thumbnail choice the dialog starts with; out: the user's.
    bool deleteThumbs = false;
    // Out after OK: the id of every entry the user unticked is 0.
};

class DialogService {
public:
    virtual ~DialogService() = default;

    // Runs the batch-removal dialog modally; true on OK. The service in place
    // until the widget exists answers Cancel and says so in the run log.
    virtual bool RunFileDelete(FileDeleteChoice& choice);

    // The service every caller uses: the installed one, else the default.
    static DialogService& Current();
    // Makes `service` the current one (null: back to the default) and returns
    // the one installed before. The caller keeps ownership.
    static DialogService* Install(DialogService* service);
};
