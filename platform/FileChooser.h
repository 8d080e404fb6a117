// The one way the program asks the user for a file: the open-file dialog. Views
// and dialogs call FileChooser::Current(); tests install one that answers from a
// script, as they do for the prompt service.
#pragma once

#include <string>
#include <vector>

struct FileFilter {
    std::string label;     // "すべてのファイル"
    std::string pattern;   // "*"
};

class FileChooser {
public:
    virtual ~FileChooser() = default;

    // An existing file to open, chosen under the filters (the first one shown);
    // false when the user cancelled.
    virtual bool ChooseOpenFile(const std::vector<FileFilter>& filters, std::string& path) = 0;

    // The installed chooser, else the file dialog.
    static FileChooser& Current();
    // Makes `chooser` the current one (null: back to the dialog) and returns the
    // one installed before. The caller keeps ownership.
    static FileChooser* Install(FileChooser* chooser);
};
