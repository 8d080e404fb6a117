/*
 * Settles the start-up command and file from its arguments alone, so the same input gives the same
 * decision.
 */
#include "app/shell/StartDecision.h"

StartDecision DecideStartFile(const CQZCommandLineInfo& info, int autoOpen, const std::string& lastDoc,
                              const std::vector<std::string>& recent)
{
    StartDecision decision;
    decision.command = info.m_nShellCommand;
    decision.file = info.m_nShellCommand == CQZCommandLineInfo::FileOpen ? info.m_strFileName : std::string();
    // A file name that comes with a command other than FileOpen also ends here, with decision.file
    // left empty.
    if (!info.m_strFileName.empty() || autoOpen == 0)
        return decision;
    std::string file = lastDoc;
    if (file.empty()) {
        if (recent.empty() || recent.front().empty()) {
            decision.firstRun = true;
            return decision;
        }
        file = recent.front();
    }
    decision.command = CQZCommandLineInfo::FileOpen;
    decision.file = file;
    return decision;
}
