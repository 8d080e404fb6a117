// The main view's focus and selection: the focus operation with its toggle, range
// and plain forms, select all, the list of movies the commands act on, and the
// jump of the list window to one movie. Events go through the gated ExecScript,
// so inside a request they travel with its answer; none is run while the
// database lock is held.
#include "skinhost/mainview/MainView.h"

#include "library/db/CppSQLite3Exception.h"
#include "library/document/IShellHost.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "platform/CommandIds.h"
#include "platform/DatabaseLock.h"
#include "platform/Messages.h"
#include "platform/PostMessage.h"
#include "skinhost/mainview/DatabaseError.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

bool CMainView::IsSelected(int movieId) const
{
    return m_bMultiSelect && m_selection.Contains(movieId);
}

void CMainView::SetSelected(int movieId, bool selected)
{
    if (m_bMultiSelect)
        m_selection.Set(movieId, selected);
}

void CMainView::SetFocusItem(int movieId, bool toggle, bool range, bool keep, bool select)
{
    if (!m_bMultiSelect)
        toggle = range = keep = false;
    const bool plain = !toggle && !range && !keep;
    if (m_bMultiSelect && toggle && !range) {
        // An id the set cannot hold stays unselected, and the page hears so.
        if (m_selection.InRange(movieId))
            m_selection.Set(movieId, !m_selection.Contains(movieId));
        ExecScript(EventSetSelect(movieId, m_selection.Contains(movieId)));
    }
    if (m_bMultiSelect && plain) {
        SelectAll(false);
        m_anchorId = movieId;
    }
    if (m_bMultiSelect && range) {
        std::vector<std::pair<int, bool>> events;
        // The range may reach rows that are not written yet.
        CompleteResult();
        // The rows of the loaded window are those the page shows.
        const int firstLoaded = m_result.RowidAt(m_topRow + 1), lastLoaded = m_result.RowidAt(m_bottomRow - 1);
        {
            CQuazelApp& app = theApp();
            DatabaseLockGuard lock(app.m_dbLock);
            try {
                std::vector<int> rows;
                CppSQLite3Query q = app.m_db.ExecQuery("SELECT rowid FROM tempTable WHERE movie_id IN ("
                                                       + std::to_string(m_anchorId) + ", "
                                                       + std::to_string(movieId) + ")");
                for (; !q.Eof(); q.NextRow())
                    rows.push_back(q.GetIntField("rowid"));
                q.Finalize();
                int start = 0, end = -1;   // empty
                if (m_anchorId == movieId && rows.size() == 1) {
                    start = end = rows[0];
                } else if (m_anchorId != movieId && rows.size() == 2) {
                    start = std::min(rows[0], rows[1]);
                    end = std::max(rows[0], rows[1]);
                }
                CppSQLite3Query all = app.m_db.ExecQuery("SELECT movie_id, rowid FROM tempTable");
                for (; !all.Eof(); all.NextRow()) {
                    const int id = all.GetIntField("movie_id");
                    const int row = all.GetIntField("rowid");
                    const bool loaded = row >= firstLoaded && row <= lastLoaded;
                    const bool inside = row >= start && row <= end;
                    if (inside && !m_selection.Contains(id)) {
                        if (m_selection.Set(id, true) && loaded)
                            events.emplace_back(id, true);
                    } else if (!inside && m_selection.Contains(id)) {
                        m_selection.Set(id, false);
                        if (loaded)
                            events.emplace_back(id, false);
                    }
                }
            } catch (const CppSQLite3Exception& e) {
                PrintDatabaseError(e);
            }
        }
        for (const auto& [id, on] : events)
            ExecScript(EventSetSelect(id, on));
    }
    ExecScript(EventSetFocus(movieId, true));
    const int previous = m_focusId;
    if (previous != 0 && previous != movieId) {
        ExecScript(EventSetFocus(previous, false));
        if (m_bMultiSelect && plain && select && m_selection.Contains(previous)) {
            m_selection.Set(previous, false);
            ExecScript(EventSetSelect(previous, false));
        }
    }
    if (m_bMultiSelect && plain && select && !m_selection.Contains(movieId)) {
        // As with the toggle: the page hears the state the set holds.
        m_selection.Set(movieId, true);
        ExecScript(EventSetSelect(movieId, m_selection.Contains(movieId)));
    }
    m_focusId = movieId;
    // The extension pane hears of it after a short wait.
    if (IShellHost* host = theApp().GetShellHost())
        PostMessage(host->GetExtensionPaneView(), WM_QZ_EXTENSION_NOTIFY, 0, 0);
}

void CMainView::SelectAll(bool select)
{
    if (!m_bMultiSelect)
        return;
    std::vector<int> events;
    CQuazelApp& app = theApp();
    {
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            CppSQLite3Query q = app.m_db.ExecQuery("SELECT movie_id FROM tempTable WHERE (rowid BETWEEN "
                                                   + std::to_string(m_result.RowidAt(m_topRow + 1)) + " AND "
                                                   + std::to_string(m_result.RowidAt(m_bottomRow - 1)) + ")");
            for (; !q.Eof(); q.NextRow()) {
                const int id = q.GetIntField("movie_id");
                if (m_selection.Contains(id) != select)
                    events.push_back(id);
            }
        } catch (const CppSQLite3Exception& e) {
            PrintDatabaseError(e);
        }
    }
    m_selection.Clear();
    if (select) {
        CompleteResult();
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            CppSQLite3Query q = app.m_db.ExecQuery("SELECT movie_id FROM tempTable");
            for (; !q.Eof(); q.NextRow())
                m_selection.Set(q.GetIntField("movie_id"), true);
        } catch (const CppSQLite3Exception& e) {
            PrintDatabaseError(e);
        }
    }
    for (const int id : events)
        ExecScript(EventSetSelect(id, select && m_selection.Contains(id)));
}

void CMainView::OnSelectAll()
{
    SelectAll(true);
}

const std::vector<MovieInfo>& CMainView::LoadMovieInfos(bool idsOnly)
{
    m_movieInfos.clear();
    if (m_bMultiSelect) {
        for (const int id : m_selection.Ids()) {
            MovieInfo info;
            // Id 0 is selected with no focus: it is no movie to act on.
            if (id <= 0)
                continue;
            if (idsOnly) {
                info.m_movieId = id;
                m_movieInfos.push_back(std::move(info));
            } else if (m_doc.GetMovieInfo(info, id)) {
                m_movieInfos.push_back(std::move(info));
            }
        }
    } else if (m_focusId != 0) {
        // A focused movie that has left the library is no movie to act on.
        MovieInfo info;
        if (m_doc.GetMovieInfo(info, m_focusId))
            m_movieInfos.push_back(std::move(info));
    }
    return m_movieInfos;
}

void CMainView::ScrollToMovie(int movieId)
{
    CompleteResult();
    int position = 0;
    {
        CQuazelApp& app = theApp();
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            CppSQLite3Query q
                = app.m_db.ExecQuery("SELECT rowid FROM tempTable WHERE movie_id = " + std::to_string(movieId));
            if (q.Eof())
                return;
            position = m_result.PositionOf(q.GetIntField("rowid"));
        } catch (const CppSQLite3Exception& e) {
            PrintDatabaseError(e);
            return;
        }
    }
    m_bResearch = true;
    m_strUpdateParam.clear();
    m_focusId = m_anchorId = movieId;
    MoveWindow(std::max(position, 0));
}

bool CMainView::OnUpdateCommand(unsigned commandId, bool& enabled)
{
    if (commandId == ID_SELECT_ALL) {
        enabled = m_bMultiSelect;
        return true;
    }
    // The other commands are always offered: without a focused movie the movie
    // commands do nothing.
    static constexpr unsigned kAlwaysEnabled[] = {ID_FIND_SKINS, ID_FIND_EXTENSIONS, ID_FIND_TAGLETS, ID_FILE_PRINT,
        ID_PREV_ITEM, ID_NEXT_ITEM, ID_INVERT_SELECTION, ID_PLAY, ID_PLAY_FROM_THUMBNAIL, ID_OPEN_FOLDER,
        ID_REMOVE_FROM_LIBRARY, ID_COPY_FILES, ID_MOVE_FILES, ID_DELETE_FILES, ID_RANDOM_THUMBNAILS,
        ID_EVEN_THUMBNAILS, ID_MANUAL_THUMBNAIL, ID_THUMBNAIL_FROM_IMAGE, ID_PROPERTIES, ID_EDIT_TAGS, ID_ADD_TAGS,
        ID_REMOVE_TAGS, ID_COPY_TAGS, ID_PASTE_TAGS, ID_RENAME, ID_SCORE_UP, ID_SCORE_DOWN};
    if (std::find(std::begin(kAlwaysEnabled), std::end(kAlwaysEnabled), commandId) != std::end(kAlwaysEnabled)) {
        enabled = true;
        return true;
    }
    return false;
}
