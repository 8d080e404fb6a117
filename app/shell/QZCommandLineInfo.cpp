/*
 * Parses arguments one at a time, with m_strSwitch carrying a waiting switch from one call to the
 * next, then turns the filled fields into hand-over records.
 */
#include "app/shell/QZCommandLineInfo.h"

void CQZCommandLineInfo::ParseParam(const std::string& param, bool isSwitch, bool)
{
    if (isSwitch) {
        // -p takes no value and leaves a waiting switch alone: "-f -p cat" still stores "cat" as
        // the find text.
        if (param == "p")
            m_bNoActivate = true;
        else
            m_strSwitch = param;
        return;
    }
    if (m_strSwitch == "f") {
        m_strFind = param;
    } else if (m_strSwitch == "t") {
        m_strScript = param;
    } else if (m_strSwitch == "d") {
        m_strUrl = param;
    } else if (m_strSwitch.size() == 1 && m_strSwitch[0] >= '1' && m_strSwitch[0] <= '9') {
        m_strArgs[static_cast<std::size_t>(m_strSwitch[0] - '1')] = param;
    } else {
        // No switch waits, or one we do not know: it stays waiting, and every
        // later value is a file name too; the last one wins.
        m_strFileName = param;
        m_nShellCommand = FileOpen;
        return;
    }
    // A switch serves one value: in "-f cat a.qz" the second value becomes the file name.
    m_strSwitch.clear();
}

void CQZCommandLineInfo::ParseCommandLine(const std::vector<std::string>& args)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool isSwitch = !arg.empty() && arg[0] == '-';
        ParseParam(isSwitch ? arg.substr(1) : arg, isSwitch, i + 1 == args.size());
    }
}

std::vector<HandOverRecord> MakeHandOverRecords(const CQZCommandLineInfo& info)
{
    std::vector<HandOverRecord> records;
    if (!info.m_strFind.empty())
        records.push_back({30, info.m_strFind});
    if (!info.m_strUrl.empty())
        records.push_back({31, info.m_strUrl});
    if (!info.m_strScript.empty()) {
        // All nine go, empty ones too, before the script; the index sits above bit 15, so -3 (i =
        // 2) has type 131092.
        for (std::uint32_t i = 0; i < 9; ++i)
            records.push_back({20u | (i << 16), info.m_strArgs[i]});
        records.push_back({21, info.m_strScript});
    }
    return records;
}
