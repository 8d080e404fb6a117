// The command interpreter behind execCmd: each request is looked up in the
// command table, its keys are read (a missing one ends it before any effect),
// and the command runs against the document, the frame and this view. The
// search, list and selection commands are here; the thumbnail, edit, program
// and file families have a file each. Events go through the gated ExecScript,
// so they travel with the answer when this view's page asked and by
// runJavaScript when another page did.
#include "skinhost/mainview/MainView.h"

#include "library/document/QuazelDoc.h"
#include "shared/StreamOut.h"
#include "shared/TextConvert.h"
#include "skinhost/bridge/ResultNotation.h"
#include "skinhost/bridge/ScriptCommandTable.h"
#include "skinhost/bridge/SharedProfileMark.h"
#include "skinhost/mainview/IViewFrame.h"

#include <QCursor>

#include <string_view>
#include <vector>

void CMainView::OnScriptCommand(const std::string& name, const CmdParams& params, ScriptReply& reply)
{
    const SharedProfileMark mark(m_doc.m_bSharedProfile, reply.Request().side);
    RunScriptCommand(name, params, reply, m_doc.m_thumbWidth, m_doc.m_thumbHeight, m_doc.m_thumbColumns,
                     m_doc.m_thumbRows);
}

void CMainView::RunScriptCommand(const std::string& name, const CmdParams& params, ScriptReply& reply,
                                 int thumbWidth, int thumbHeight, int thumbColumns, int thumbRows)
{
    const ScriptCommandRow* row = FindScriptCommand(name);
    if (row == nullptr)
        return;
    ScriptArgs args;
    if (!args.Read(*row, params))
        return;
    const SheetGeometry sheet{thumbWidth, thumbHeight, thumbColumns, thumbRows};
    std::string& result = reply.Result();

    switch (row->command) {
    case ScriptCommand::GetFocusThum:
        result = std::to_string(m_focusId);
        break;
    case ScriptCommand::GetSelectThums: {
        std::vector<std::string> ids;
        if (m_bMultiSelect) {
            for (const int id : m_selection.Ids())
                ids.push_back(std::to_string(id));
        } else if (m_focusId != 0) {
            ids.push_back(std::to_string(m_focusId));
        }
        result = MakeResultList(ids);
        break;
    }
    case ScriptCommand::GetInfo:
        result = QueryMovieInfo(args.Int("id"), sheet);
        break;
    case ScriptCommand::GetInfos:
        result = QueryMovieInfos(args.Text("where"), args.Text("order"), args.Int("from"), args.Int("count"),
                                 args.Flag("override"), sheet);
        break;
    case ScriptCommand::GetBookmarks:
        result = QueryBookmarks(args.Text("where"), args.Text("order"), args.Int("from"), args.Int("count"),
                                args.Int("override"));
        break;
    case ScriptCommand::GetRelation:
        result = QueryRelation(args.Text("text"), args.Text("order"), args.Int("limit"), sheet);
        break;
    case ScriptCommand::Find:
        if (m_pFrame != nullptr)
            m_pFrame->RequestSearch(args.Text("key"), true, true);
        break;
    case ScriptCommand::Sort:
        if (m_pFrame != nullptr)
            m_pFrame->SelectSortText(args.Text("pri"));
        RequestResearch(true);
        break;
    case ScriptCommand::AddWhere:
        m_doc.SetScriptWhere(std::string(TrimChars(args.Text("where"))));
        RequestResearch(true);
        break;
    case ScriptCommand::AddOrder: {
        std::string order(TrimChars(args.Text("order")));
        // "#" lets the skin's order replace the sort box's instead of following it.
        if (args.Flag("override") && !order.empty())
            order.insert(0, "#");
        m_doc.SetScriptOrder(order);
        RequestResearch(true);
        break;
    }
    case ScriptCommand::AddFilter:
        m_doc.AddFilter(args.Text("filter"));
        break;
    case ScriptCommand::RemoveFilter:
        m_doc.RemoveFilter(args.Text("filter"));
        break;
    case ScriptCommand::ClearFilter:
        m_doc.m_filters.clear();
        break;
    case ScriptCommand::Update:
        if (m_scrollMode == 0) {
            m_bottomRow = args.Int("from");
            m_pageSize = args.Int("count");
            RequestResearch(false);
            // After the request, which clears it: the next qz.onUpdate hands it back.
            m_strUpdateParam = args.Text("param");
        } else {
            RequestResearch(true);
        }
        break;
    case ScriptCommand::ScrollSetting:
        m_scrollMode = args.Int("type");
        m_pageSize = 0;
        if (!args.Text("id").empty())
            m_strScrollId = args.Text("id");
        RequestResearch(true);
        break;
    case ScriptCommand::ScrollTo: {
        const int movieId = args.Int("mv");
        ScrollToMovie(movieId != 0 ? movieId : m_focusId);
        break;
    }
    case ScriptCommand::FocusThum:
        SetFocusItem(args.Int("mv"), false, false, false, true);
        break;
    case ScriptCommand::SelectThum:
        if (m_bMultiSelect) {
            const int movieId = args.Int("mv");
            SetSelected(movieId, args.Flag("sel"));
            // The state the set holds: an id it cannot hold stays unselected.
            ExecScript(EventSetSelect(movieId, IsSelected(movieId)));
        }
        break;
    case ScriptCommand::ShowContextMenu: {
        // Selected page text has the page's own text menu.
        std::string selected;
        if (GetSelectedText(selected))
            break;
        if (const int movieId = args.Int("mv"); movieId != 0)
            SetFocusItem(movieId, false, false, false, true);
        // A side request has no mouse position of its own: the menu goes to the image.
        const bool atElement = m_doc.m_bSharedProfile;
        reply.Defer([this, atElement] { ShowMovieMenu(atElement); });
        break;
    }
    case ScriptCommand::GetFindInfo: {
        std::vector<std::string> filters;
        for (const std::string& filter : m_doc.m_filters)
            filters.push_back(QuoteResultText(filter));
        const std::string findText = m_pFrame != nullptr ? m_pFrame->GetFindText() : std::string();
        const std::string sortText = m_pFrame != nullptr ? m_pFrame->GetSortText() : std::string();
        result = "{'find':" + QuoteResultText(findText) + ",'sort':[" + QuoteResultText(sortText) + ","
            + QuoteResultText(m_doc.m_strScriptOrder) + "],'filter':" + MakeResultList(filters)
            + ",'where':" + QuoteResultText(m_doc.m_strScriptWhere) + ",'total':'"
            + std::to_string(m_doc.m_totalCount) + "','result':'" + std::to_string(m_doc.m_hitCount) + "'}";
        break;
    }
    case ScriptCommand::RegistCmd:
    case ScriptCommand::UserCmd:
        // Their keys are read; nothing else happens.
        break;
    default:
        if (!RunThumbCommand(row->command, args, reply) && !RunEditCommand(row->command, args, reply)
            && !RunProgramCommand(row->command, args, reply))
            RunFileCommand(row->command, args, reply);
        break;
    }
}

void CMainView::ShowMovieMenu(bool atElement)
{
    if (!atElement || m_focusId == 0) {
        PopupMovieMenu(QCursor::pos());
        return;
    }
    const std::weak_ptr<int> alive = m_alive;
    GetElementRect("img" + std::to_string(m_focusId), [this, alive](bool found, const Rect& rect) {
        if (alive.expired())
            return;
        PopupMovieMenu(found ? mapToGlobal(QPoint(rect.left + 40, rect.top + 40)) : QCursor::pos());
    });
}

