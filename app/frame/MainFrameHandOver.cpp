/*
 * Handles typed records that reach the window through a CInstanceServer listening on a socket
 * path. The handler given to the server answers the title query and the raise request itself and
 * passes other types to OnCopyData, replying with an empty string. OnCopyData picks the action
 * from the low 16 bits of the type. Argument and script records are dropped when there is no
 * application object.
 */
#include "app/frame/MainFrame.h"

#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "platform/InstanceChannel.h"
#include "platform/InstanceServer.h"
#include "platform/Messages.h"
#include "platform/PostMessage.h"
#include "shared/FileStatus.h"
#include "shared/FileUtil.h"
#include "shared/PathParts.h"
#include "shared/StreamOut.h"

#include <cstdlib>
#include <optional>

#include <sys/stat.h>

namespace {

// Leading blanks and a sign, then digits; anything else gives 0. Wraps to 32 bits.
std::uint32_t ParseSignedDecimal(const std::string& text)
{
    return static_cast<std::uint32_t>(std::strtoll(text.c_str(), nullptr, 10));
}

}  // namespace

bool CMainFrame::OpenInstanceChannel(const std::string& socketPath, std::string& error)
{
    auto server = std::make_unique<CInstanceServer>([this](std::uint32_t type, const std::string& data) {
        switch (type) {
        case kRecordWhichFile: {
            const CQuazelDoc* doc = GetActiveDocument();
            return doc != nullptr ? doc->GetTitle() : std::string();
        }
        case kRecordComeToFront:
            ComeToFront();
            return std::string();
        default:
            OnCopyData(type, data);
            return std::string();
        }
    });
    server->SetWarn([](const std::string& text) { g_streamOut.Warning("%s", text.c_str()); });
    if (!server->Listen(socketPath, error))
        return false;
    // Stored only once Listen has succeeded; on failure the new server is destroyed on return and
    // the member stays as it was.
    m_pInstanceServer = std::move(server);
    return true;
}

void CMainFrame::ComeToFront()
{
    // showNormal() would also undo a maximized state, so it is called only for a minimized or
    // hidden window.
    if (isMinimized() || isHidden())
        showNormal();
    raise();
    activateWindow();
}

bool CMainFrame::OnCopyData(std::uint32_t type, const std::string& data)
{
    const std::string text = RecordText(data);
    switch (type & 0xFFFF) {
    case 1:
        g_streamOut.Error("%s", text.c_str());
        break;
    case 10:
        PostMessage(this, WM_QZ_PROGRESS, 0, 0);
        break;
    case 11: {
        const std::uint32_t n = ParseSignedDecimal(text);
        // One number carries two 16-bit values: 13107210 is 200 * 65536 + 10, so 10 and then 200
        // are posted.
        PostMessage(this, WM_QZ_PROGRESS, n & 0xFFFF, static_cast<std::intptr_t>((n >> 16) & 0xFFFF));
        break;
    }
    case 20:
        // The upper 16 bits of the type tell SetArgument which argument is meant: 196628 is 3 *
        // 65536 + 20, which passes 3.
        if (HasApp())
            theApp().SetArgument(type >> 16, text);
        break;
    case 21: {
        if (!HasApp())
            break;
        PathParts parts = PathParts::FromPath(text);
        // A file that exists is the user's own script; anything else may only
        // name a taglet, and keeps nothing but its name.
        if (text.empty() || text[0] != '/' || !PathExists(text))
            AssignFolderPath(parts, theApp().m_strAppDir + "taglet");
        if (parts.extension.empty())
            parts.extension = "js";
        // Only a regular file is read: a FIFO or device would block the window.
        const std::optional<std::string> script = ReadWholeFile(parts.GetFullPath());
        if (!script)
            break;
        if (CQuazelDoc* doc = GetActiveDocument())
            doc->UpdateAllViews(4, std::make_pair(parts.name, *script));
        break;
    }
    case 30:
        RequestSearch(text, true, true);
        break;
    case 31:
        OnTextDropped(text);
        break;
    default:
        break;
    }
    return true;
}
