// The file, page and log commands of the script interface: a small text-file
// store beside the skin page (the temporary folder for side requests), tests
// for files and folder listings, opening a file with a player, calls into the
// page, lines in the run log and the text menu.
#include "skinhost/mainview/MainView.h"

#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "library/jobs/ProgramRunners.h"
#include "library/play/PlayerCommand.h"
#include "shared/DirHandle.h"
#include "shared/FileUtil.h"
#include "shared/FileWrite.h"
#include "shared/StreamOut.h"
#include "shared/TextConvert.h"
#include "shared/UniqueFd.h"
#include "skinhost/bridge/ResultNotation.h"
#include "skinhost/mainview/IViewFrame.h"
#include "skinhost/mainview/ScriptFileName.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace {

// Opens a regular file only: a folder, FIFO or device named by a page counts
// as a file that cannot be opened, and opening it never waits.
UniqueFd OpenRegularFile(const std::string& path, int flags)
{
    UniqueFd fd(::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return UniqueFd();
    return fd;
}

// Appends the line and CR LF (after emptying the file with `truncate`); the
// path when all of it was written, else "".
std::string WriteLine(const std::string& path, const std::string& line, bool truncate)
{
    const UniqueFd fd = OpenRegularFile(path, O_WRONLY | O_CREAT | O_APPEND);
    if (!fd || (truncate && ::ftruncate(fd.get(), 0) != 0))
        return {};
    if (!WriteAll(fd.get(), line + "\r\n"))
        return {};
    return path;
}

// The file's lines (a line feed ends a line, a carriage return before it goes
// with it) as escaped texts; "[]" for an empty file or one that cannot be read.
std::string ReadLines(const std::string& path)
{
    const std::optional<std::string> bytes = ReadWholeFile(path);
    if (!bytes)
        return "[]";
    const std::string text = DecodeLegacyText(*bytes);
    std::vector<std::string> items;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos)
            end = text.size();
        else if (end > pos && text[end - 1] == '\r')
            --end;
        items.push_back(QuoteResultText(std::string_view(text).substr(pos, end - pos)));
        pos = next;
    }
    return MakeResultList(items);
}

char AsciiLowerChar(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The file search's wildcards: "*" any run of characters, "?" one character
// (a whole UTF-8 sequence); ASCII letters match either case. Each "*" goes back
// only to its own start, so a match takes at most pattern x name steps.
bool MatchesWildcard(std::string_view pattern, std::string_view name)
{
    auto charLength = [&](std::size_t at) {
        std::size_t next = at;
        NextUtf8Char(name, next);
        return next - at;
    };
    std::size_t p = 0, n = 0;
    std::size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n += charLength(n);
        } else if (p < pattern.size() && AsciiLowerChar(pattern[p]) == AsciiLowerChar(name[n])) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            // The last "*" takes one more character and the rest is tried again.
            starN += charLength(starN);
            p = starP + 1;
            n = starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// The entries of `dir` + "/" + `filter` (split at its last "/" like the
// platform's file search), without "." and "..", sorted bytewise.
std::string ListFiles(const std::string& dir, const std::string& filter)
{
    const std::string combined = (dir.empty() ? std::string() : dir) + "/" + filter;
    const std::size_t slash = combined.rfind('/');
    const std::string folder = slash == 0 ? "/" : combined.substr(0, slash);
    const std::string pattern = combined.substr(slash + 1);
    std::vector<std::pair<std::string, bool>> entries;
    if (folder.find('\0') == std::string::npos && !pattern.empty()) {
        const DirHandle stream(::opendir(folder.c_str()));
        if (stream) {
            while (const dirent* entry = ::readdir(stream.get())) {
                const std::string name = entry->d_name;
                if (name == "." || name == ".." || !MatchesWildcard(pattern, name))
                    continue;
                struct stat st {};
                const bool isDir = ::stat((folder + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
                entries.emplace_back(name, isDir);
            }
        }
    }
    std::sort(entries.begin(), entries.end());
    std::vector<std::string> records;
    for (const auto& [name, isDir] : entries)
        records.push_back(MakeResultRecord({{"name", name}, {"isDir", isDir ? "1" : "0"}}));
    return MakeResultList(records);
}

}  // namespace

std::string CMainView::ScriptFilePath(const std::string& name) const
{
    if (m_doc.m_bSharedProfile)
        return ResolveScriptFileName(name, theApp().GetTempFolder());
    const std::size_t slash = m_doc.m_strSkinPage.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return {};
    return ResolveScriptFileName(name, std::string_view(m_doc.m_strSkinPage).substr(0, slash));
}

bool CMainView::RunFileCommand(ScriptCommand command, const ScriptArgs& args, ScriptReply& reply)
{
    std::string& result = reply.Result();
    switch (command) {
    case ScriptCommand::WriteFile: {
        const std::string path = ScriptFilePath(args.Text("name"));
        if (!path.empty())
            result = WriteLine(path, args.Text("line"), args.Flag("truncate"));
        return true;
    }
    case ScriptCommand::ReadFile: {
        const std::string path = ScriptFilePath(args.Text("name"));
        result = path.empty() ? "[]" : ReadLines(path);
        return true;
    }
    case ScriptCommand::DeleteFile: {
        const std::string path = ScriptFilePath(args.Text("name"));
        struct stat st {};
        if (!path.empty() && ::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            DeleteFileRetry(path);
        return true;
    }
    case ScriptCommand::CheckFile: {
        const std::string& path = args.Text("path");
        struct stat st {};
        result = !path.empty() && path.find('\0') == std::string::npos && ::stat(path.c_str(), &st) == 0 ? "1"
                                                                                                           : "0";
        return true;
    }
    case ScriptCommand::GetFileList:
        result = ListFiles(args.Text("dir"), args.Text("filter"));
        return true;
    case ScriptCommand::ExecFile: {
        const std::string path = ScriptFilePath(args.Text("name"));
        if (path.empty() || !OpenRegularFile(path, O_RDONLY))
            return true;
        const int player = args.Int("player");
        CQuazelApp& app = theApp();
        const std::string program = player == 0 && !m_doc.m_strPlayerProgram.empty()
                                        ? m_doc.m_strPlayerProgram
                                        : app.GetProfileString("Option", "Program" + std::to_string(player), "");
        // The setting's words, then the file as one more argument: no shell, no cut.
        std::vector<std::string> words = SplitCommandWords(program);
        if (words.empty())
            return true;
        const std::string located = LocatePlayer(words.front());
        if (located.empty()) {
            g_streamOut.Warning("再生プログラムが見つからないか実行できません: %s", words.front().c_str());
            return true;
        }
        words.erase(words.begin());
        words.push_back(app.GetRealCasePath(path));
        if (!StartDetachedProgram(located, words))
            g_streamOut.Warning("再生プログラムを起動できません: %s", located.c_str());
        return true;
    }
    case ScriptCommand::ImageBox:
        ExecScript(EventImageBox(args.Text("src")));
        return true;
    case ScriptCommand::InfoBar:
        ExecScript(EventInfoBar(args.Text("text"), args.Int("hide")));
        return true;
    case ScriptCommand::ExecScript:
        ExecScript(args.Text("script"));
        return true;
    case ScriptCommand::Trace: {
        // The text is an argument, never the format.
        const std::string& text = args.Text("text");
        switch (args.Int("type")) {
        case 0: g_streamOut.Output("%s", text.c_str()); break;
        case 1: g_streamOut.Warning("%s", text.c_str()); break;
        case 2: g_streamOut.Error("%s", text.c_str()); break;
        default: break;
        }
        return true;
    }
    case ScriptCommand::ShowTextMenu: {
        // A menu would block the page while it waits for its answer.
        const std::weak_ptr<int> alive = m_alive;
        const std::string text = args.Text("text");
        reply.Defer([this, alive, text] {
            if (!alive.expired() && m_pFrame != nullptr)
                m_pFrame->ShowTextMenu(text, 0);
        });
        return true;
    }
    default:
        return false;
    }
}
