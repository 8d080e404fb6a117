// The main view's result list: the rebuild of "tempTable" from the search, the
// 250 ms timer that rebuilds at most once per 600 ms, and the loads that hand rows
// to the page. List mode loads here; the scroll modes run in the page's loader
// (the bridge shim), which asks for rows with "__rows" and reports what it made
// with "__loaded". Rows are read under the database lock, which is released
// before any of them reaches the page.
#include "skinhost/mainview/MainView.h"

#include "library/db/CppSQLite3Exception.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "library/search/SearchQuery.h"
#include "library/search/ThumbnailPath.h"
#include "platform/CommandIds.h"
#include "platform/DatabaseLock.h"
#include "shared/FileStatus.h"
#include "shared/PathParts.h"
#include "shared/StreamOut.h"
#include "skinhost/bridge/BridgeSchemeHandler.h"
#include "skinhost/bridge/JsonText.h"
#include "skinhost/mainview/DatabaseError.h"
#include "skinhost/mainview/IViewFrame.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <utility>

namespace {

constexpr int kStatusPaneLoaded = 6;
// Rows one load of the scroll modes hands to the page at most.
constexpr int kRowsPerScrollLoad = 10;
// Rows a search that lists every movie writes before the first load of the
// scroll modes, below the row that load starts at: more than a screen holds.
constexpr int kRowsFirstScrolled = 100;

int IntParam(const CmdParams& params, const char* key)
{
    const auto it = params.find(key);
    return it == params.end() ? 0 : std::atoi(it->second.c_str());
}

std::vector<int> IdList(const CmdParams& params, const char* key)
{
    std::vector<int> ids;
    const auto it = params.find(key);
    if (it == params.end())
        return ids;
    const std::string& text = it->second;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find(',', pos);
        if (end == std::string::npos)
            end = text.size();
        if (end > pos)
            ids.push_back(std::atoi(text.substr(pos, end - pos).c_str()));
        pos = end + 1;
    }
    return ids;
}

std::uint32_t SteadyMilliseconds()
{
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

}  // namespace

std::uint32_t CMainView::Now() const
{
    return m_clock ? m_clock() : SteadyMilliseconds();
}

void CMainView::OnResearch()
{
    RequestResearch(true);
}

void CMainView::RequestResearch(bool reset)
{
    m_bResearch = true;
    m_strUpdateParam.clear();
    if (reset) {
        MoveWindow(0);
        m_focusId = 0;
        m_anchorId = 0;
    }
}

void CMainView::MoveWindow(int bottomRow)
{
    // A load still running counts its rows into the window it started from: it
    // gets no more rows, and its report changes neither the new window nor the
    // focus. The next rebuild loads from here.
    ++m_loadSerial;
    m_bottomRow = bottomRow;
    m_topRow = bottomRow - 1;
}

void CMainView::OnPositionCommand(unsigned commandId)
{
    if (commandId < ID_POSITION_FIRST || commandId > ID_POSITION_LAST)
        return;
    const int n = static_cast<int>(commandId - ID_POSITION_FIRST);
    m_bResearch = true;
    m_strUpdateParam.clear();
    m_focusId = 0;
    m_anchorId = 0;
    const int hits = m_doc.m_hitCount;
    const int bottom = hits >= 1 ? static_cast<int>(n * 10 / 100.0 * hits) - 1 : 0;
    MoveWindow(std::max(bottom, 0));
}

void CMainView::OnTimer(int timerId)
{
    if (timerId != IDT_VIEW_TICK)
        return;
    ShowBusy();
    if (!m_doc.m_bScriptAccess || QApplication::activeModalWidget() != nullptr)
        return;
    // A page being left (its library or skin is going) gets no rows of the next one.
    if (m_leavePending)
        return;
    // A page still loading keeps the access of the one before it until its own
    // start: it gets neither that page's rows nor a rebuild of its own yet.
    if (m_startedPage != m_pageSerial)
        return;
    if (m_bResearch) {
        const std::uint32_t now = Now();
        if (now - m_lastSearchTick < SEARCH_MIN_INTERVAL_MS)
            return;
        m_lastSearchTick = now;
        m_bResearch = false;
        Rebuild(true, {});
        return;
    }
    // The rest of a search's rows and their index, once its first load has
    // reached the page.
    if (!m_result.IsFinished() && m_loadsRunning == 0)
        CompleteResult();
    if (m_scrollMode != 0 && m_loadsRunning == 0)
        RunLoader(0, {});
}

void CMainView::Rebuild(bool clearPage, std::function<void()> then)
{
    m_bRebuilding = true;
    ShowBusy();
    Search();
    if (m_scrollMode == 0) {
        if (clearPage) {
            // The page drops its items, their event registrations with them; the
            // new page of rows goes with the clearing in one batch.
            SetEventSink(true);
            ExecScript(EventClearAll());
        }
        m_shownResult = m_resultSerial;
        LoadListRows();
        DropFocusOutsideResult();
        SetFocusItem(m_focusId, false, false, false, true);
        m_bRebuilding = false;
        ShowBusy();
        if (then)
            then();
        return;
    }
    const unsigned serial = m_loadSerial;
    // The page drops its items (and their event registrations) in the step that
    // makes the first new ones, so it is never seen emptied under the old count;
    // a load superseded before its rows leaves the old items and count in place.
    m_clearingLoad = clearPage ? serial : 0;
    RunLoader(1, [this, serial, then] {
        // Rebuilt again meanwhile, or the window moved for the next one: that
        // rebuild focuses, but what waited for this load (the rest of a skin
        // start) still runs.
        if (serial == m_loadSerial) {
            DropFocusOutsideResult();
            SetFocusItem(m_focusId, false, false, false, true);
            m_bRebuilding = false;
            ShowBusy();
        }
        if (then)
            then();
    }, clearPage);
}

void CMainView::DropFocusOutsideResult()
{
    if (m_focusId == 0)
        return;
    // Rows not written yet may still hold it.
    bool outside = m_doc.m_hitCount == 0;
    if (!outside && m_result.IsComplete()) {
        CQuazelApp& app = theApp();
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            outside = app.m_db.ExecQuery("SELECT 1 FROM tempTable WHERE movie_id = " + std::to_string(m_focusId))
                          .Eof();
        } catch (const CppSQLite3Exception& e) {
            PrintDatabaseError(e);
        }
    }
    if (outside)
        m_focusId = 0;
}

void CMainView::ShowBusy()
{
    if (m_pFrame != nullptr)
        m_pFrame->SetTrayAnimating(m_bRebuilding || m_doc.HasQueuedJobs());
}

bool CMainView::Search()
{
    SearchInputs inputs;
    if (m_pFrame != nullptr) {
        inputs.findText = m_pFrame->GetFindText();
        inputs.sortText = m_pFrame->GetSortText();
    }
    inputs.filters.assign(m_doc.m_filters.begin(), m_doc.m_filters.end());
    inputs.scriptWhere = m_doc.m_strScriptWhere;
    inputs.scriptOrder = m_doc.m_strScriptOrder;
    const std::string query = BuildResultQuery(inputs);
    // Loads of the old result that are still running get no more rows, and the
    // label keeps the old count until the new result's first rows are in the page.
    ++m_loadSerial;
    ++m_resultSerial;
    // The rows the first load reads: a page in list mode, a few screens in the others.
    const int bottom = std::max(m_bottomRow, 0);
    int firstRows = bottom + (m_scrollMode == 0 ? m_pageSize : kRowsFirstScrolled);
    if (m_scrollMode == 0 && m_pageSize < 0)
        firstRows = -1;
    CQuazelApp& app = theApp();
    DatabaseLockGuard lock(app.m_dbLock);
    try {
        m_doc.m_totalCount = m_doc.GetMovieCount();
        m_result.Fill(app.m_db, query, SelectsEveryRow(inputs), m_doc.m_totalCount, firstRows);
        m_doc.m_hitCount = m_result.HitCount();
        if (m_bMultiSelect) {
            const int largest = app.m_db.ExecQuery("SELECT MAX(movie_id) AS mx FROM movie;").GetIntField("mx");
            m_selection.Reset(largest + 1);
        }
    } catch (const CppSQLite3Exception& e) {
        PrintDatabaseError(e);
        g_streamOut.Error("検索できませんでした: %s", e.ErrorMessage().c_str());
        return false;
    }
    return true;
}

void CMainView::CompleteResult()
{
    if (m_result.IsFinished())
        return;
    CQuazelApp& app = theApp();
    {
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            if (!m_result.Complete(app.m_db))
                return;
            m_doc.m_hitCount = m_result.HitCount();
            m_doc.m_totalCount = m_doc.GetMovieCount();
        } catch (const CppSQLite3Exception& e) {
            PrintDatabaseError(e);
            g_streamOut.Error("検索できませんでした: %s", e.ErrorMessage().c_str());
            return;
        }
    }
    ShowResultCount();
}

void CMainView::LoadRows(bool forward)
{
    if (m_scrollMode == 0) {
        if (forward)
            LoadListRows();
        return;
    }
    RunLoader(forward ? 1 : -1, {});
}

void CMainView::ReadRow(const CppSQLite3Query& q, int offset, std::string& object, bool& sheetWanted,
                        std::string& sourcePath)
{
    const bool canQueue = m_doc.m_bAutoThum && m_doc.m_thumbRows >= 1 && m_doc.m_thumbColumns >= 1;
    sheetWanted = false;
    if (canQueue) {
        // The sheet is named by the file title as it is on disk, as the check and
        // the rendering job name it; movie_name is lower case.
        std::string path = theApp().DecodeVolumePath(q.GetStringField("movie_path"));
        sheetWanted = !PathExists(MakeThumbnailPath(m_doc, PathParts::FromPath(path).name, q.GetStringField("hash")));
        if (sheetWanted)
            sourcePath = std::move(path);
    }
    object = m_doc.FormatMovieObject(q, offset, true);
}

void CMainView::QueueSheets(std::vector<std::pair<int, std::string>>& sheets)
{
    for (const auto& [id, path] : sheets)
        m_doc.QueueThumbnail(path, id, false, 0, 0, 0, 0);
    sheets.clear();
}

void CMainView::LoadListRows()
{
    if (m_pageSize == 0)
        return;
    if (m_pageSize < 0 || m_bottomRow + m_pageSize > m_result.WrittenRows())
        CompleteResult();
    std::string list;
    std::vector<int> ids;
    std::vector<std::pair<int, std::string>> sheets;
    bool focusSeen = false;
    {
        CQuazelApp& app = theApp();
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            bool more = true;
            while (more) {
                const int limit = m_pageSize < 0 ? -1 : m_pageSize - static_cast<int>(ids.size());
                CppSQLite3Query q = app.m_db.ExecQuery(m_result.PageQuery(m_bottomRow, limit));
                if (q.Eof())
                    break;
                for (; !q.Eof(); q.NextRow()) {
                    const int id = q.GetIntField("movie_id");
                    focusSeen = focusSeen || id == m_focusId;
                    std::string object, path;
                    bool sheet = false;
                    ReadRow(q, m_bottomRow + 1, object, sheet, path);
                    if (sheet)
                        sheets.emplace_back(id, path);
                    list += object;
                    list += ',';
                    ids.push_back(id);
                    ++m_bottomRow;
                    if (m_pageSize >= 0 && static_cast<int>(ids.size()) >= m_pageSize) {
                        more = false;
                        break;
                    }
                }
                if (m_pageSize < 0)
                    break;   // no limit: the one statement gave every row
            }
        } catch (const CppSQLite3Exception& e) {
            PrintDatabaseError(e);
        }
    }
    if (!list.empty()) {
        list.pop_back();
        ExecProgramScript(EventUpdate(list, m_strUpdateParam));
        std::string().swap(list);
    }
    QueueSheets(sheets);
    if (focusSeen)
        SetFocusItem(m_focusId, false, false, true, true);
    for (const int id : ids)
        AdviseElement("img" + std::to_string(id));
    ShowResultCount();
}

void CMainView::ShowResultCount()
{
    // The count speaks of the rows the page holds: while the first rows of a
    // new result (or of a new page) are on their way, the old count stays.
    if (m_pFrame == nullptr || m_shownResult != m_resultSerial)
        return;
    m_shownHits = m_doc.m_hitCount;
    m_shownTotal = m_doc.m_totalCount;
    ShowCount(m_doc.m_hitCount, m_doc.m_totalCount);
    m_pFrame->SetStatusPaneText(kStatusPaneLoaded,
                                FormatLoadedShare(m_scrollMode, m_topRow, m_bottomRow, m_doc.m_hitCount));
}

void CMainView::ShowCount(int hits, int total)
{
    if (m_pFrame != nullptr)
        m_pFrame->SetResultText("  " + std::to_string(hits) + " / " + std::to_string(total) + "  ");
}

std::string CMainView::FormatLoadedShare(int scrollMode, int topRow, int bottomRow, int hits)
{
    if (hits <= 0)
        return {};
    char text[32];
    if (scrollMode == 2) {
        const float total = static_cast<float>(hits);
        std::snprintf(text, sizeof text, "%d-%d%%", static_cast<int>(std::max(topRow, 0) / total * 100),
                      static_cast<int>(bottomRow / total * 100));
    } else {
        std::snprintf(text, sizeof text, "%d%%", static_cast<int>(static_cast<double>(bottomRow) / hits * 100));
    }
    return text;
}

void CMainView::RunLoader(int direction, std::function<void()> done, bool clearPage)
{
    ++m_loadsRunning;
    const unsigned serial = m_loadSerial;
    // The clearing event goes only where script access would let it run.
    const bool clear = clearPage && m_doc.m_bScriptAccess;
    const std::string options = "{\"g\":" + std::to_string(serial) + ",\"mode\":" + std::to_string(m_scrollMode)
                                + ",\"pre\":" + std::to_string(m_preLoad) + ",\"id\":" + JsonQuote(m_strScrollId)
                                + ",\"dir\":" + std::to_string(direction)
                                + ",\"below\":" + (m_bottomRow < m_doc.m_hitCount ? "true" : "false")
                                + ",\"above\":" + (m_topRow >= 0 ? "true" : "false")
                                + ",\"clear\":" + (clear ? JsonQuote(EventClearAll()) : "null") + "}";
    const unsigned pageSerial = m_pageSerial;
    Read(HostCall("load", options), [this, pageSerial, serial, done](const QVariant&) {
        if (pageSerial != m_pageSerial)
            return;
        if (m_loadsRunning > 0)
            --m_loadsRunning;
        // A superseded load's end says nothing of the rows the page holds.
        if (serial == m_loadSerial)
            ShowResultCount();
        if (done)
            done();
    });
}

void CMainView::OnLoaderRequest(const std::string& name, const CmdParams& params, ScriptReply& reply)
{
    if (!m_doc.m_bScriptAccess || m_scrollMode == 0)
        return;
    // A load of an older result, or one the page started on its own, gets
    // nothing. One that brought the first rows of the result the page holds,
    // superseded since by a new search or a moved window, has still made those
    // rows: the count that goes with them is the one they were read with.
    const int serial = IntParam(params, "g");
    if (serial != static_cast<int>(m_loadSerial)) {
        if (name == "__loaded" && serial != 0 && serial == static_cast<int>(m_shownLoad))
            ShowCount(m_shownHits, m_shownTotal);
        return;
    }
    const int direction = IntParam(params, "d") < 0 ? -1 : 1;
    if (name == "__rows") {
        // The rebuild's load: the page drops its items, and their registrations,
        // before it makes these rows, and holds the new result from now on.
        if (m_clearingLoad != 0 && m_clearingLoad == m_loadSerial) {
            m_clearingLoad = 0;
            ForgetAdvisedElements();
        }
        // Far rows the page dropped leave the window at its other end.
        const int dropped = std::max(IntParam(params, "c"), 0);
        if (direction > 0)
            m_topRow += dropped;
        else
            m_bottomRow -= dropped;
        const auto it = params.find("x");
        if (it != params.end()) {
            const QJsonArray ids = QJsonDocument::fromJson(QByteArray::fromStdString(it->second)).array();
            for (const QJsonValue& id : ids)
                UnadviseElement(id.toString().toStdString());
        }
        std::string answer = "[";
        m_offeredSheets.clear();
        int first = 0, count = 0;
        if (direction > 0) {
            first = m_bottomRow;
            count = kRowsPerScrollLoad;
        } else if (m_topRow >= 0) {
            first = std::max(0, m_topRow - kRowsPerScrollLoad + 1);
            count = m_topRow - first + 1;
        }
        if (count > 0 && first + count > m_result.WrittenRows())
            CompleteResult();
        {
            CQuazelApp& app = theApp();
            DatabaseLockGuard lock(app.m_dbLock);
            try {
                std::vector<std::string> rows;
                if (count > 0) {
                    CppSQLite3Query q = app.m_db.ExecQuery(m_result.PageQuery(first, count));
                    for (int position = first; !q.Eof(); q.NextRow(), ++position) {
                        const int id = q.GetIntField("movie_id");
                        std::string object, path;
                        bool sheet = false;
                        ReadRow(q, position + 1, object, sheet, path);
                        if (sheet)
                            m_offeredSheets.emplace_back(id, path);
                        rows.push_back("[" + std::to_string(id) + ","
                                       + JsonQuote(EventCreateThum(object, direction)) + "]");
                    }
                }
                // Upward the nearest row comes first.
                if (direction < 0)
                    std::reverse(rows.begin(), rows.end());
                for (const std::string& row : rows)
                    answer += row + ",";
            } catch (const CppSQLite3Exception& e) {
                PrintDatabaseError(e);
            }
        }
        if (answer.size() > 1)
            answer.pop_back();
        reply.Result() = answer + "]";
        // The page makes these rows next: the result they belong to is the one
        // the label counts once they are in.
        if (m_shownResult != m_resultSerial) {
            m_shownResult = m_resultSerial;
            m_shownLoad = m_loadSerial;
        }
        m_shownHits = m_doc.m_hitCount;
        m_shownTotal = m_doc.m_totalCount;
        return;
    }
    if (name == "__loaded") {
        const std::vector<int> counted = IdList(params, "ids");
        const int previousFocus = m_focusId;
        if (direction > 0)
            m_bottomRow += static_cast<int>(counted.size());
        else
            m_topRow -= static_cast<int>(counted.size());
        const int firstMade = IntParam(params, "m");
        if (m_focusId == 0 && firstMade != 0)
            m_focusId = firstMade;
        QueueSheets(m_offeredSheets);
        if (previousFocus != 0 && std::find(counted.begin(), counted.end(), previousFocus) != counted.end())
            SetFocusItem(m_focusId, false, false, true, true);
        for (const int id : counted)
            AdviseElement("img" + std::to_string(id));
        ShowResultCount();
        reply.Result() = std::string("{\"below\":") + (m_bottomRow < m_doc.m_hitCount ? "true" : "false")
                         + ",\"above\":" + (m_topRow >= 0 ? "true" : "false") + "}";
    }
}

