#include "app/frame/MainFrame.h"

#include "app/findbar/OrderCombo.h"
#include "app/frame/BlobText.h"
#include "app/frame/IconRegistry.h"
#include "app/frame/ToolBarLayout.h"
#include "library/db/CppSQLite3Exception.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "platform/DatabaseLock.h"
#include "platform/Messages.h"
#include "platform/PostMessage.h"
#include "shared/StreamOut.h"
#include "shared/TextConvert.h"

#include <QDockWidget>
#include <QStatusBar>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

struct PaneRow {
    int id;
    const char* title;
};
constexpr PaneRow kPanes[] = {{103, "実行情報"}, {114, "ダウンロード"}, {115, "エクステンション"}};
// The height of the bottom panes when no saved layout places them.
constexpr int kDefaultPaneHeight = 178;

// Reads one system row; false when it is missing.
bool ReadSystemValue(CppSQLite3DB& db, const std::string& attr, std::string& value)
{
    CppSQLite3Query query = db.ExecQuery("SELECT value FROM system WHERE attr='" + EscapeSqlQuotes(attr) + "'");
    if (query.Eof())
        return false;
    value = query.GetStringField("value");
    return true;
}

int ToInt(const std::string& text)
{
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

}  // namespace

void CMainFrame::CreateDockingPanes()
{
    QDockWidget* previous = nullptr;
    bool placedHere = false;
    for (const PaneRow& row : kPanes) {
        QDockWidget* pane = GetPane(row.id);
        if (pane == nullptr) {
            pane = new QDockWidget(QString::fromUtf8(row.title), this);
            pane->setObjectName(QString::number(row.id));
            pane->setWindowIcon(CIconRegistry::MakeIcon(221));
            // A layout loaded from the profile places the pane; otherwise it is
            // tabbed with the one before it at the bottom.
            if (!restoreDockWidget(pane)) {
                addDockWidget(Qt::BottomDockWidgetArea, pane);
                if (previous != nullptr)
                    tabifyDockWidget(previous, pane);
                else
                    placedHere = true;
            }
            // A pane about to be shown gets its view if it has none yet; the
            // extension pane hears of the current selection.
            const int id = row.id;
            connect(pane, &QDockWidget::visibilityChanged, this, [this, id](bool visible) {
                if (!visible)
                    return;
                AttachPaneView(id);
                if (id == 115 && m_pExtensionView != nullptr)
                    PostMessage(m_pExtensionView, WM_QZ_EXTENSION_NOTIFY, 1, 0);
            });
        }
        AttachPaneView(row.id);
        previous = pane;
    }
    // Without a saved layout (the first start) the run log is the tab in front,
    // at a height that shows a few lines of it.
    if (placedHere) {
        QDockWidget* runLog = GetPane(kPanes[0].id);
        resizeDocks({runLog}, {kDefaultPaneHeight}, Qt::Vertical);
        runLog->raise();
    }
}

void CMainFrame::AttachPaneView(int paneId)
{
    QDockWidget* pane = GetPane(paneId);
    QWidget** view = paneId == 103 ? &m_pLogView : paneId == 114 ? &m_pDownloadView : &m_pExtensionView;
    auto factory = m_paneFactories.find(paneId);
    if (pane == nullptr || *view != nullptr || factory == m_paneFactories.end() || !factory->second)
        return;
    *view = factory->second(*this);
    pane->setWidget(*view);
    if (*view != nullptr)
        WatchDrops(**view);
}

std::string CMainFrame::SkinName() const
{
    const CQuazelDoc* doc = GetActiveDocument();
    return doc != nullptr ? doc->m_strSkin : std::string();
}

void CMainFrame::SaveLayout()
{
    if (!HasApp())
        return;
    CQuazelApp& app = theApp();
    const std::string skin = EscapeSqlQuotes(SkinName());
    const CQuazelDoc* doc = GetActiveDocument();
    DatabaseLockGuard lock(app.m_dbLock);
    try {
        CppSQLite3DB& db = app.m_db;
        auto put = [&db, &skin](const char* key, const std::string& value) {
            db.ExecDML(std::string("INSERT OR REPLACE INTO system VALUES('") + key + ":" + skin + "', '" + value + "')");
        };
        if (!isMinimized()) {
            if (isMaximized()) {
                put("wndZoom", "1");
            } else {
                // The frame's rectangle: what LoadLayout puts back.
                const QRect r = frameGeometry();
                put("wndX", std::to_string(r.x()));
                put("wndY", std::to_string(r.y()));
                put("wndW", std::to_string(r.width()));
                put("wndH", std::to_string(r.height()));
                put("wndZoom", "0");
            }
        }
        put("statusbar", statusBar()->isHidden() ? "0" : "1");
        db.ExecDML("INSERT OR REPLACE INTO system VALUES('sort', '" + std::to_string(m_pOrderCombo->currentIndex()) +
                   "')");
        db.ExecDML("INSERT OR REPLACE INTO system VALUES('skin', '" + skin + "')");
        db.ExecDML("INSERT OR REPLACE INTO system VALUES('style', '" +
                   EscapeSqlQuotes(doc != nullptr ? doc->m_strStyle : std::string()) + "')");
        const std::string record = SaveToolBarLayout(*this);
        if (!record.empty()) {
            // The encoding holds no quote, but the value is quoted all the same.
            db.ExecDML("INSERT OR REPLACE INTO sysbin VALUES('cmdbar:" + skin + "', '" +
                       EscapeSqlQuotes(EncodeBlobText(record)) + "')");
        }
    } catch (const CppSQLite3Exception& e) {
        std::printf("%s\n", e.ErrorMessage().c_str());
        std::fflush(stdout);
    }
}

void CMainFrame::LoadLayout()
{
    if (!HasApp())
        return;
    CQuazelApp& app = theApp();
    const std::string skin = SkinName();
    QRect rect = frameGeometry();
    bool zoom = false;
    {
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            CppSQLite3DB& db = app.m_db;
            std::string value;
            const int sort = ReadSystemValue(db, "sort", value) ? ToInt(value) : 0;
            m_pOrderCombo->setCurrentIndex(sort >= 0 && sort < m_pOrderCombo->count() ? sort : 0);
            if (ReadSystemValue(db, "statusbar:" + skin, value))
                statusBar()->setVisible(ToInt(value) != 0);
            // The five exact keys of this skin; a pattern would also match a skin
            // whose name ends in ":<skin>".
            int x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
            if (ReadSystemValue(db, "wndX:" + skin, value))
                x = ToInt(value);
            if (ReadSystemValue(db, "wndY:" + skin, value))
                y = ToInt(value);
            if (ReadSystemValue(db, "wndW:" + skin, value))
                w = ToInt(value);
            if (ReadSystemValue(db, "wndH:" + skin, value))
                h = ToInt(value);
            if (ReadSystemValue(db, "wndZoom:" + skin, value))
                zoom = ToInt(value) != 0;
            rect = QRect(x, y, w, h);
        } catch (const CppSQLite3Exception& e) {
            std::printf("%s\n", e.ErrorMessage().c_str());
            std::fflush(stdout);
            return;
        }
    }
    // The normal state first, so that the rectangle is the one a restore returns to.
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    const QRect frame = frameGeometry();
    const QRect inner = geometry();
    move(rect.topLeft());
    resize(std::max(1, rect.width() - (frame.width() - inner.width())),
           std::max(1, rect.height() - (frame.height() - inner.height())));
    if (zoom)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void CMainFrame::ReloadCommandBars()
{
    if (!HasApp())
        return;
    ReloadTagBar();
    CQuazelApp& app = theApp();
    std::string encoded;
    bool found = false;
    {
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            for (const std::string& key : {"cmdbar:" + SkinName(), std::string("cmdbar")}) {
                CppSQLite3Query query =
                    app.m_db.ExecQuery("SELECT value FROM sysbin WHERE attr='" + EscapeSqlQuotes(key) + "'");
                if (!query.Eof()) {
                    encoded = query.GetStringField("value");
                    found = true;
                    break;
                }
            }
        } catch (const CppSQLite3Exception& e) {
            std::printf("%s\n", e.ErrorMessage().c_str());
            std::fflush(stdout);
            return;
        }
    }
    std::string record;
    std::string error;
    if (!found)
        return;
    if (!DecodeBlobText(encoded, record, error)) {
        g_streamOut.Warning("%s", error.c_str());
        return;
    }
    // Bytes of the old toolkit's state are not ours: the bars stay as they are.
    RestoreToolBarLayout(*this, record);
}
