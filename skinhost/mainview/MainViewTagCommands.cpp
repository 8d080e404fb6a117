// The movie commands that edit a record: the property sheet, the tag editor,
// the tag add, remove, copy and paste commands and the file rename. Each change
// reaches the page (and the extension pane) as an event.
#include "skinhost/mainview/MainView.h"

#include "library/db/CppSQLite3Exception.h"
#include "library/document/DialogService.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "platform/Clipboard.h"
#include "platform/DatabaseLock.h"
#include "shared/TextConvert.h"
#include "skinhost/mainview/DatabaseError.h"

#include <algorithm>

namespace {

// The tag text without its framing line breaks.
std::string Unframed(const std::string& tags)
{
    // OnEditTags stores the tags between two line breaks, so the editors are given the text
    // without the outer ones; breaks between tags stay.
    return std::string(TrimChars(tags, "\r\n"));
}

}  // namespace

// The commands below ask nothing when they have no movie to act on.

void CMainView::OnProperties()
{
    if (m_focusId == 0 || !m_doc.GetMovieInfo(m_movieInfo, m_focusId))
        return;
    PropertySheetChoice choice;
    choice.movieId = m_focusId;
    DialogService::Current().RunPropertySheet(choice);
    // The id is read back from the sheet's choice rather than from m_focusId, which may have moved
    // while the sheet was open.
    if (choice.fieldsChanged)
        RaiseChangeEvent(EventModifyField(choice.movieId));
}

void CMainView::OnEditTags()
{
    // The id is copied once, so the update and the notice concern the movie the editor was opened
    // for even if the focus changes meanwhile.
    const int movieId = m_focusId;
    if (!m_doc.GetMovieInfo(m_movieInfo, movieId))
        return;
    TagEditChoice choice;
    choice.tags = Unframed(m_movieInfo.m_strTag);
    if (DialogService::Current().RunTagEdit(choice)) {
        std::string text = Unframed(choice.tags);
        text.erase(std::remove(text.begin(), text.end(), '\t'), text.end());
        // The first and last tag get a line break on their outer side too: "a" is stored as
        // "\r\na\r\n". An emptied editor stores an empty string, not two bare breaks.
        if (!text.empty())
            text = "\r\n" + text + "\r\n";
        CQuazelApp& app = theApp();
        // The lock ends with this block, so the page is notified without it.
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            app.m_db.ExecDML("UPDATE movie SET tag = '" + EscapeSqlQuotes(text)
                             + "' WHERE movie_id = " + std::to_string(movieId));
        } catch (const CppSQLite3Exception& e) {
            // The error is not passed on, so the notice below still goes out and the page shows
            // what the database really holds.
            ReportDatabaseError(e);
        }
    }
    // The page hears the stored tags after a Cancel too.
    NotifyTagsChanged(movieId);
}

void CMainView::OnAddTags()
{
    // The list is taken before the dialog opens; a selection changed while it is open does not
    // alter which movies get the tags.
    const std::vector<MovieInfo> movies = LoadMovieInfos(true);
    TagEditChoice choice;
    choice.caption = "選択全ファイルにタグを追加";
    if (movies.empty() || !DialogService::Current().RunTagEdit(choice))
        return;
    for (const MovieInfo& info : movies) {
        // Only movies for which AddTag reports success raise an event.
        if (m_doc.AddTag(info.m_movieId, choice.tags))
            NotifyTagsChanged(info.m_movieId);
    }
}

void CMainView::OnRemoveTags()
{
    const std::vector<MovieInfo> movies = LoadMovieInfos(true);
    m_doc.GetMovieInfo(m_movieInfo, m_focusId);
    TagEditChoice choice;
    choice.caption = "選択全ファイルからタグを削除";
    // The focused movie's tags are just the starting text. What the user confirms is removed from
    // every movie in the list.
    choice.tags = Unframed(m_movieInfo.m_strTag);
    if (movies.empty() || !DialogService::Current().RunTagEdit(choice))
        return;
    for (const MovieInfo& info : movies) {
        m_doc.RemoveTag(info.m_movieId, choice.tags);
        NotifyTagsChanged(info.m_movieId);
    }
}

void CMainView::OnCopyTags()
{
    if (!m_doc.GetMovieInfo(m_movieInfo, m_focusId))
        return;
    // Spaces and tabs at the ends go as well, unlike in the editors.
    CopyTextToClipboard(std::string(TrimChars(m_movieInfo.m_strTag, " \t\r\n")));
}

void CMainView::OnPasteTags()
{
    std::string text;
    if (!GetClipboardText(text) || text.empty())
        return;
    // Pasting adds the clipboard text to the listed movies without asking first.
    const std::vector<MovieInfo> movies = LoadMovieInfos(true);
    for (const MovieInfo& info : movies) {
        m_doc.AddTag(info.m_movieId, text);
        NotifyTagsChanged(info.m_movieId);
    }
}

void CMainView::OnRename()
{
    const int movieId = m_focusId;
    if (!m_doc.GetMovieInfo(m_movieInfo, movieId))
        return;
    RenameChoice choice;
    choice.oldName = m_movieInfo.m_path.GetFileName();
    choice.newName = m_movieInfo.m_path.name;
    choice.extension = m_movieInfo.m_path.extension;
    if (!DialogService::Current().RunRename(choice))
        return;
    // Confirming the dialog with name and extension unchanged touches neither the file nor the
    // record.
    if (choice.newName == m_movieInfo.m_path.name && choice.extension == m_movieInfo.m_path.extension)
        return;
    if (m_doc.RenameMovie(movieId, choice.newName, choice.extension, true))
        NotifyRenamed(movieId);
}
