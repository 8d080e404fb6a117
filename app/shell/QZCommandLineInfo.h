// The command line of quazel, parsed: the management file to open and the
// values handed to the instance that shows it (-f, -d, -t, -1 ... -9, -p).
// Start-up parses it; the hand-over records are made from it.
#pragma once

#include "platform/InstanceChannel.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CQZCommandLineInfo {
public:
    enum ShellCommand { FileNew, FileOpen };

    // One parameter, in order. `isSwitch`: it began with "-" (the sign is not
    // part of `param`). `isLast` has no effect; a switch at the end does nothing.
    void ParseParam(const std::string& param, bool isSwitch, bool isLast);
    // Every argument after the program's path. Only "-" starts a switch: paths
    // begin with "/".
    void ParseCommandLine(const std::vector<std::string>& args);

    ShellCommand m_nShellCommand = FileNew;
    std::string m_strFileName;
    std::string m_strSwitch;   // the switch that waits for its value
    std::string m_strFind;     // -f
    std::string m_strUrl;      // -d
    std::string m_strScript;   // -t
    std::array<std::string, 9> m_strArgs;   // -1 ... -9
    bool m_bNoActivate = false;             // -p
};

// The records a command line hands over, in sending order: the find text (30),
// the page URL (31), and with a script the nine arguments (20) and the script (21).
std::vector<HandOverRecord> MakeHandOverRecords(const CQZCommandLineInfo& info);
