// Keyboard navigation through the page's items and the removal of one item.
// Both run in the page's shim, which knows the order of the items: it finds
// the neighbour and asks the program to focus it through a private request,
// so that the focus events travel in that request's reply. A removal also
// takes the movie out of the result, so that the counts and the window follow.
#include "skinhost/mainview/MainView.h"

#include "library/db/CppSQLite3Exception.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "platform/DatabaseLock.h"
#include "skinhost/bridge/JsonText.h"
#include "skinhost/mainview/DatabaseError.h"

#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

constexpr std::int64_t kKeyRepeatMarginMs = 15;

int IntValue(const CmdParams& params, const char* key)
{
    const auto it = params.find(key);
    return it == params.end() ? 0 : std::atoi(it->second.c_str());
}

}  // namespace

bool CMainView::AcceptKeyMove(std::uint32_t now, std::uint32_t lastTick, std::int32_t lastCost)
{
    const std::int64_t since = static_cast<std::uint32_t>(now - lastTick);
    return since - lastCost >= kKeyRepeatMarginMs;
}

void CMainView::OnNextItem()
{
    MoveFocus(true);
}

void CMainView::OnPrevItem()
{
    MoveFocus(false);
}

void CMainView::MoveFocus(bool next)
{
    CPerfTimer timer;
    timer.Start();
    const std::uint32_t now = Now();
    // A move the page has not finished yet counts as a throttled one.
    if (m_pendingMove || !AcceptKeyMove(now, m_lastKeyTick, m_lastKeyCost))
        return;
    m_lastKeyTick = now;
    if (!m_doc.m_bScriptAccess || !IsBridgePageLoaded())
        return;
    const Qt::KeyboardModifiers mods = m_modifiers ? m_modifiers() : QGuiApplication::queryKeyboardModifiers();
    PendingMove move;
    move.serial = ++m_moveSerial;
    move.shift = mods.testFlag(Qt::ShiftModifier);
    move.ctrl = mods.testFlag(Qt::ControlModifier);
    move.timer = timer;
    m_pendingMove = move;
    const unsigned serial = move.serial;
    const std::string arguments = "{\"focus\":" + std::to_string(m_focusId) + ",\"dir\":" + (next ? "1" : "-1")
                                  + ",\"scroll\":" + JsonQuote(m_strScrollId) + ",\"m\":" + std::to_string(serial)
                                  + "}";
    const std::weak_ptr<int> alive = m_alive;
    Read(HostCall("nav", arguments), [this, alive, serial](const QVariant& moved) {
        if (alive.expired() || !m_pendingMove || m_pendingMove->serial != serial)
            return;
        // Only a move that found its neighbour has a cost.
        if (moved.toBool())
            m_lastKeyCost = static_cast<std::int32_t>(m_pendingMove->timer.GetElapsed() / 1000);
        m_pendingMove.reset();
    });
}

void CMainView::OnInvertSelection()
{
    if (m_bMultiSelect)
        SetFocusItem(m_focusId, true, false, false, false);
}

void CMainView::OnNavRequest(const std::string& name, const CmdParams& params, ScriptReply& reply)
{
    if (!m_doc.m_bScriptAccess)
        return;
    const int movieId = IntValue(params, "id");
    if (name == "__nav") {
        if (!m_pendingMove || m_pendingMove->serial != static_cast<unsigned>(IntValue(params, "m")))
            return;
        const bool ctrl = m_pendingMove->ctrl;
        SetFocusItem(movieId, false, m_pendingMove->shift, ctrl, !ctrl);
        reply.Result() = "1";
    } else if (name == "__pick") {
        // The neighbour of a removed item: focused when the item had the focus,
        // or when the view's own command removed it.
        if (IntValue(params, "a") == 0 && IntValue(params, "gone") != m_focusId)
            return;
        SetFocusItem(movieId, false, false, false, true);
        reply.Result() = "1";
    }
}

void CMainView::RemoveMovieAndItem(int movieId, bool deleteSheets)
{
    if (movieId <= 0)
        return;
    // The view's own removal hands the focus on even when the movie did not
    // have it; the document's notice to the views (hint 9) then finds it done.
    OnMovieRemoving(movieId, true);
    const int outer = std::exchange(m_removingId, movieId);
    m_doc.RemoveMovie(movieId, deleteSheets);
    m_removingId = outer;
}

void CMainView::OnMovieRemoving(int movieId, bool byCommand)
{
    if (movieId <= 0 || movieId == m_removingId)
        return;
    int position = -1;
    {
        CQuazelApp& app = theApp();
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            const bool known = !app.m_db.ExecQuery("SELECT 1 FROM movie WHERE movie_id = "
                                                   + std::to_string(movieId)).Eof();
            if (known)
                m_doc.m_totalCount = std::max(m_doc.m_totalCount - 1, 0);
            position = m_result.RemoveHit(app.m_db, movieId);
            m_doc.m_hitCount = m_result.HitCount();
        } catch (const CppSQLite3Exception& e) {
            ReportDatabaseError(e);
        }
    }
    // The rows after it moved up one place, in the page's window too.
    if (position >= 0) {
        if (position < m_bottomRow)
            --m_bottomRow;
        if (position <= m_topRow)
            --m_topRow;
    }
    SetSelected(movieId, false);
    // The label and the status pane repaint at once each time they change: a
    // command that removes many movies shows the new count once, when it is done.
    if (!m_countPending) {
        m_countPending = true;
        QTimer::singleShot(0, this, [this] {
            m_countPending = false;
            ShowResultCount();
        });
    }
    const std::string event = EventRemoveFile(movieId);
    CopyToExtensionPane(event);
    const std::string image = "img" + std::to_string(movieId);
    // Every registration of the image goes: a removed item reports nothing.
    while (std::find(AdvisedElements().begin(), AdvisedElements().end(), image) != AdvisedElements().end())
        UnadviseElement(image);
    // One step in the page: the shim takes the item's neighbour before the
    // skin hears of the removal (its handler may take the item away), then
    // lets the neighbour have the focus and takes the item out.
    RunPageScript(HostCall("removeItem", std::to_string(movieId) + "," + (byCommand ? "true" : "false") + ","
                                             + (m_doc.m_bScriptAccess ? JsonQuote(event) : "null")),
                  true);
}
