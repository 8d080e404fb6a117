// The record queries of the script commands: one movie, a page of movies, a page
// of bookmarks and the movies related by name. The skin's `where` and `order`
// are SQL by design of the script interface; every statement is prepared, so
// nothing after its first statement ever runs.
#include "skinhost/mainview/MainView.h"

#include "library/db/CppSQLite3Exception.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "library/search/ScriptEscape.h"
#include "library/search/SearchQuery.h"
#include "platform/DatabaseLock.h"
#include "shared/PathParts.h"
#include "shared/StreamOut.h"
#include "skinhost/bridge/ResultNotation.h"
#include "skinhost/mainview/DatabaseError.h"
#include "skinhost/mainview/IViewFrame.h"
#include "skinhost/mainview/RelationQuery.h"

#include <cstdio>
#include <vector>

namespace {

SearchInputs CurrentSearchInputs(const CQuazelDoc& doc, const IViewFrame* frame)
{
    SearchInputs inputs;
    if (frame != nullptr) {
        inputs.findText = frame->GetFindText();
        inputs.sortText = frame->GetSortText();
    }
    inputs.filters.assign(doc.m_filters.begin(), doc.m_filters.end());
    inputs.scriptWhere = doc.m_strScriptWhere;
    inputs.scriptOrder = doc.m_strScriptOrder;
    return inputs;
}

std::string WithPage(std::string sql, int from, int count)
{
    // The duplicate search ends its statement; the page must stay part of it.
    while (!sql.empty() && (sql.back() == ';' || sql.back() == ' '))
        sql.pop_back();
    return sql + " LIMIT " + std::to_string(count) + " OFFSET " + std::to_string(from) + ";";
}

// "SELECT * FROM table" with the skin's condition and ordering, each when given.
std::string SkinStatement(const char* table, const std::string& where, const std::string& order)
{
    std::string sql = std::string("SELECT * FROM ") + table;
    if (!where.empty())
        sql += " WHERE " + where;
    if (!order.empty())
        sql += " ORDER BY " + order;
    return sql;
}

// The tag text as bookmark records list it: one double-quoted escaped item per
// line, ", " between them.
std::string BookmarkTags(const std::string& stored)
{
    std::string out;
    std::string tag;
    auto flush = [&] {
        if (!tag.empty()) {
            if (!out.empty())
                out += ", ";
            out += "\"" + EscapeJsString(tag) + "\"";
        }
        tag.clear();
    };
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (stored[i] == '\r' || stored[i] == '\n') {
            if (stored[i] == '\r' && i + 1 < stored.size() && stored[i + 1] == '\n')
                ++i;
            flush();
        } else {
            tag += stored[i];
        }
    }
    flush();
    return out;
}

std::string FormatBookmarkRecord(const CQuazelDoc& doc, const CppSQLite3Query& query, int offset)
{
    // A row that names no picture inside the bookmark folder shows none.
    const std::string picture = doc.MakeBookmarkPath(query.GetStringField("movie_path"));
    const PathParts parts = PathParts::FromPath(picture);
    // The folder ends in "/"; Linux paths have no drive letter, so the drive is empty.
    std::string dir = parts.folder;
    if (!picture.empty() && (dir.empty() || dir.back() != '/'))
        dir += '/';
    const std::string ext = parts.extension.empty() ? std::string() : "." + parts.extension;
    // The dates are escaped too: a quote in a stored date must not end the literal.
    return "{\t\t\t\t\t\t'id':'" + std::to_string(query.GetIntField("movie_id")) + "','offset':'"
        + std::to_string(offset) + "',\t\t\t\t\t\t'drive':'','dir':'" + EscapeJsString(dir) + "','title':'"
        + EscapeJsString(parts.name) + "','ext':'" + EscapeJsString(ext) + "','tags':["
        + BookmarkTags(query.GetStringField("tag")) + "],\t\t\t\t\t\t'viewCount':'"
        + std::to_string(query.GetIntField("view_count")) + "','fileDate':'"
        + EscapeJsString(query.GetStringField("file_date")) + "','accessDate':'"
        + EscapeJsString(query.GetStringField("last_date")) + "','registDate':'"
        + EscapeJsString(query.GetStringField("regist_date")) + "'\t\t\t\t\t}";
}

// Runs one statement under the database lock and formats each row; a failure
// keeps the items read before it.
template <typename Format>
std::vector<std::string> ReadRows(const std::string& sql, Format format)
{
    std::vector<std::string> items;
    CQuazelApp& app = theApp();
    DatabaseLockGuard lock(app.m_dbLock);
    try {
        CppSQLite3Query query = app.m_db.ExecQuery(sql);
        for (int index = 0; !query.Eof(); ++index, query.NextRow())
            items.push_back(format(query, index));
    } catch (const CppSQLite3Exception& e) {
        ReportDatabaseError(e);
    }
    return items;
}

}  // namespace

std::string CMainView::QueryMovieInfo(int movieId, const SheetGeometry& sheet)
{
    if (movieId == 0)
        movieId = m_focusId;
    // Its place in the result may lie in the rows not written yet.
    CompleteResult();
    // The movie's columns only: tempTable's own movie_id would shadow a missing hit.
    const std::string sql = "SELECT mv.*, tt.rowid AS offset FROM movie AS mv LEFT OUTER JOIN tempTable AS tt "
                            "ON mv.movie_id = tt.movie_id WHERE mv.movie_id = "
        + std::to_string(movieId);
    const std::vector<std::string> items = ReadRows(sql, [&](const CppSQLite3Query& query, int) {
        // A movie outside the result has no row there, and the offset 0.
        const int rowid = query.GetIntField("offset");
        return m_doc.FormatMovieObject(query, rowid > 0 ? m_result.PositionOf(rowid) + 1 : 0, false, sheet.width,
                                       sheet.height, sheet.columns, sheet.rows);
    });
    return items.empty() ? std::string() : items.front();
}

std::string CMainView::QueryMovieInfos(const std::string& where, const std::string& order, int from, int count,
                                       bool replaceSearch, const SheetGeometry& sheet)
{
    const std::string base = replaceSearch
        ? SkinStatement("movie", where, order)
        : BuildSearchQuery(CurrentSearchInputs(m_doc, m_pFrame), {}, where, order);
    return MakeResultList(ReadRows(WithPage(base, from, count), [&](const CppSQLite3Query& query, int index) {
        return m_doc.FormatMovieObject(query, from + index, false, sheet.width, sheet.height, sheet.columns,
                                       sheet.rows);
    }));
}

std::string CMainView::QueryBookmarks(const std::string& where, const std::string& order, int from, int count,
                                      int mode)
{
    std::string base;
    if (mode == 1) {
        base = SkinStatement("bookmark", where, order);
    } else {
        base = BuildSearchQuery(CurrentSearchInputs(m_doc, m_pFrame), {}, where, order, "bookmark");
        const std::size_t at = base.rfind("ORDER BY ");
        if (mode == 2 && at != std::string::npos) {
            // Ordered by the skin's terms alone; without terms the ORDER BY goes
            // (left empty it would fail the statement).
            if (order.empty())
                base.erase(at > 0 && base[at - 1] == ' ' ? at - 1 : at);
            else
                base.replace(at + 9, std::string::npos, order);
        }
    }
    return MakeResultList(ReadRows(WithPage(base, from, count), [&](const CppSQLite3Query& query, int index) {
        return FormatBookmarkRecord(m_doc, query, from + index);
    }));
}

std::string CMainView::QueryRelation(const std::string& text, const std::string& order, int limit,
                                     const SheetGeometry& sheet)
{
    const std::string sql = BuildRelationQuery(SplitRelationWords(text), order, limit);
    if (sql.empty())
        return MakeResultList({});
    return MakeResultList(ReadRows(sql, [&](const CppSQLite3Query& query, int) {
        return m_doc.FormatMovieObject(query, query.GetIntField("final"), false, sheet.width, sheet.height,
                                       sheet.columns, sheet.rows);
    }));
}
