// The main view's side of the document's update hints: tags, the skin page,
// taglets, PreLoad, renames, scores and removals reach the page as events. A page
// loaded after a hint 10 (hint 3, another library's page, or none) waits until
// the page being left has run qz.onSkinLeave() (at most two seconds), because a
// page that is unloading can send no requests.
#include "skinhost/mainview/MainView.h"


#include "library/db/CppSQLite3Exception.h"
#include "library/document/IShellHost.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "library/play/ThumbHit.h"
#include "platform/DatabaseLock.h"
#include "platform/Messages.h"
#include "platform/PostMessage.h"
#include "shared/StreamOut.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

namespace {

constexpr int kLeaveWaitMs = 2000;

struct SplitPath {
    std::string drive, folder, name, extension;
};

// Folder with its trailing "/", name, and extension with its ".", as the stored
// text has them; paths here have no drive part.
SplitPath SplitStoredPath(const std::string& path)
{
    SplitPath out;
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    out.folder = path.substr(0, nameStart);
    const std::string file = path.substr(nameStart);
    const std::size_t dot = file.rfind('.');
    if (dot == std::string::npos) {
        out.name = file;
    } else {
        out.name = file.substr(0, dot);
        out.extension = file.substr(dot);
    }
    return out;
}

}  // namespace

void CMainView::OnUpdate(int hint, const HintObject& object)
{
    const int* number = std::get_if<int>(&object);
    const std::string* text = std::get_if<std::string>(&object);
    switch (hint) {
    case 1:
    case 2:
        if (text == nullptr)
            return;
        for (const MovieInfo& info : std::vector<MovieInfo>(LoadMovieInfos(true))) {
            if (hint == 1) {
                // A movie that has the tag already hears nothing.
                if (!m_doc.HasTag(info.m_movieId, *text) && m_doc.AddTag(info.m_movieId, *text))
                    NotifyTagsChanged(info.m_movieId);
            } else {
                m_doc.RemoveTag(info.m_movieId, *text);
                NotifyTagsChanged(info.m_movieId);
            }
        }
        return;
    case 3:
        NavigateAfterLeave(m_doc.m_strSkinPage);
        return;
    case 4:
        if (const auto* taglet = std::get_if<std::pair<std::string, std::string>>(&object)) {
            if (m_doc.m_bScriptAccess) {
                ExecSideScript(taglet->second, &taglet->first);
            } else {
                m_strPendingTagletHtml = taglet->first;
                m_strPendingTagletScript = taglet->second;
            }
        }
        return;
    case 5:
        m_preLoad = theApp().GetPositiveProfileInt("Option", "PreLoad", 1);
        return;
    case 6:
        if (number != nullptr)
            NotifyRenamed(*number);
        return;
    case 7:
        if (number != nullptr) {
            const int programIndex = *number, movieId = m_focusId;
            const std::weak_ptr<int> alive = m_alive;
            ThumbHitTest(m_lastClickX, m_lastClickY, nullptr,
                         [this, alive, programIndex, movieId](bool, const ThumbHit& hit) {
                             if (!alive.expired())
                                 ExecMovie(movieId, programIndex, hit.m_index >= 0 ? hit.m_time : 0);
                         });
        }
        return;
    case 8:
        if (number != nullptr) {
            // Sent under the database lock: the event is only queued here.
            MovieInfo info;
            if (m_doc.GetMovieInfo(info, *number))
                RaiseChangeEvent(EventModifyScore(info.m_movieId, info.m_score));
        }
        return;
    case 9:
        if (number != nullptr)
            OnMovieRemoving(*number, false);
        return;
    case 10:
        ExecScript(EventSkinLeave());
        // Loads still in the page get no more rows, and their end counts
        // nothing: the library or skin they belong to is going.
        ++m_loadSerial;
        if (m_doc.m_bScriptAccess) {
            m_leavePending = true;
            m_leaveTimer.start(kLeaveWaitMs);
            Read("0", [this](const QVariant&) { FinishLeave(); });
        }
        return;
    default:
        return;
    }
}

void CMainView::NavigateAfterLeave(const std::string& page)
{
    if (m_leavePending) {
        m_navigatePending = true;
        m_strPendingPage = page;
        return;
    }
    Navigate(page);
}

void CMainView::FinishLeave()
{
    m_leaveTimer.stop();
    m_leavePending = false;
    if (m_navigatePending) {
        m_navigatePending = false;
        Navigate(std::exchange(m_strPendingPage, {}));
    }
}

void CMainView::RaiseChangeEvent(const std::string& script)
{
    ExecScript(script);
    CopyToExtensionPane(script);
}

void CMainView::CopyToExtensionPane(const std::string& script)
{
    // The pane gets its copy whether or not the main page ran the event.
    if (QObject* pane = ExtensionPane())
        PostMessage(pane, WM_QZ_EXTENSION_SCRIPT, 0, 0, std::make_unique<std::string>(script));
}

QObject* CMainView::ExtensionPane() const
{
    IShellHost* host = theApp().GetShellHost();
    return host != nullptr ? host->GetExtensionPaneView() : nullptr;
}

void CMainView::OnFileRegistered(int movieId)
{
    RaiseChangeEvent(EventRegistedFile(movieId));
}

void CMainView::OnBookmarkRegistered()
{
    // Bookmarks are the pane's: the main page hears nothing.
    if (QObject* pane = ExtensionPane())
        PostMessage(pane, WM_QZ_EXTENSION_NOTIFY, 0, 0);
}

void CMainView::NotifyTagsChanged(int movieId)
{
    MovieInfo info;
    if (!m_doc.GetMovieInfo(info, movieId))
        return;
    RaiseChangeEvent(EventModifyTags(movieId, info.m_strTag));
}

void CMainView::NotifyRenamed(int movieId)
{
    std::string path, reading;
    {
        CQuazelApp& app = theApp();
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            CppSQLite3Query q = app.m_db.ExecQuery("SELECT movie_path, kana FROM movie WHERE movie_id = "
                                                   + std::to_string(movieId));
            if (q.Eof())
                return;
            path = q.GetStringField("movie_path");
            reading = q.GetStringField("kana");
        } catch (const CppSQLite3Exception& e) {
            std::printf("%s\n", e.ErrorMessage().c_str());
            return;
        }
    }
    const SplitPath parts = SplitStoredPath(path);
    RaiseChangeEvent(EventModifyPath(movieId, parts.drive, parts.folder, parts.name, parts.extension, reading));
}
