// Which management file start-up opens, before anything is shown: the file of
// the command line, else the last one or the first recent file, else none (a
// first run). InitInstance asks it; tests give it every case.
#pragma once

#include "app/shell/QZCommandLineInfo.h"

#include <string>
#include <vector>

struct StartDecision {
    CQZCommandLineInfo::ShellCommand command = CQZCommandLineInfo::FileNew;
    std::string file;        // the file to open; empty for "new"
    bool firstRun = false;   // create a library without the choice dialog
    // Whether the open loop begins with the choice dialog.
    bool ShowsChoice() const { return command == CQZCommandLineInfo::FileNew && !firstRun; }
};

// `autoOpen` is [Option] AutoOpen, `lastDoc` [System] LastDoc, `recent` the
// recent-file list, newest first.
StartDecision DecideStartFile(const CQZCommandLineInfo& info, int autoOpen, const std::string& lastDoc,
                              const std::vector<std::string>& recent);
