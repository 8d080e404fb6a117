// The one way the program asks the user for a file or a folder: the open-file and
// folder dialogs. Views, dialogs and CQuazelApp::BrowseForFolder call
// FileChooser::Current(); tests install one that answers from a script, as they do
// for the prompt service.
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

    // An existing file to open, chosen under the filters (the first one shown).
    // `path` is where the dialog starts (a file or a folder; empty: the dialog's
    // own choice) and, after OK, the file chosen; false, `path` unchanged, when
    // the user cancelled.
    virtual bool ChooseOpenFile(const std::vector<FileFilter>& filters, std::string& path) = 0;
    // An existing folder, asked for under `title`. `folder` is where the dialog
    // starts (empty: the dialog's own choice) and, after OK, the folder chosen;
    // false, `folder` unchanged, when the user cancelled.
    virtual bool ChooseFolder(const std::string& title, std::string& folder) = 0;
    // A file to write, chosen under the filters; an existing one only after the
    // user agreed to replace it. `path` is the proposal (folder and name; empty:
    // the dialog's own choice) and, after OK, the file chosen, with "." and
    // `defaultSuffix` added when the name typed has no extension. False, `path`
    // unchanged, on Cancel, and always for a chooser that asks for no files to
    // write.
    virtual bool ChooseSaveFile(const std::vector<FileFilter>& filters, const std::string& defaultSuffix,
                                std::string& path);

    // The installed chooser, else the file dialog.
    static FileChooser& Current();
    // Makes `chooser` the current one (null: back to the dialog) and returns the
    // one installed before. The caller keeps ownership.
    static FileChooser* Install(FileChooser* chooser);
};
