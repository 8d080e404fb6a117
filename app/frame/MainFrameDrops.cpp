// What the main window does with dropped files (app/frame/DnDTarget.h takes the
// drag events; a dropped text goes to OnTextDropped, the download lookup):
// files are registered or their folders watched, a script file over a tag bar
// becomes a tag button.
#include "app/frame/MainFrame.h"

#include "app/frame/DnDTarget.h"
#include "library/document/QuazelDoc.h"
#include "platform/PromptService.h"
#include "shared/FileUtil.h"
#include "shared/StreamOut.h"
#include "shared/TextConvert.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>

#include <filesystem>
#include <system_error>

namespace {

// Paths of this display width or more are refused, as the old program refused
// its 255 bytes.
constexpr std::size_t kMaxPathWidth = 255;
constexpr int kFirstTagBar = 6000;
constexpr int kLastTagBar = 6999;

}  // namespace

void CMainFrame::EnableDrops(bool enable)
{
    m_dropsEnabled = enable;
}

bool CMainFrame::AcceptsDrop(const QDropEvent& event) const
{
    return m_dropsEnabled && event.source() == nullptr;
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    m_pDropTarget->HandleDragEvent(*this, *event);
}

void CMainFrame::dragMoveEvent(QDragMoveEvent* event)
{
    m_pDropTarget->HandleDragEvent(*this, *event);
}

void CMainFrame::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_pDropTarget->HandleDragEvent(*this, *event);
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    m_pDropTarget->HandleDragEvent(*this, *event);
}

void CMainFrame::WatchDrops(QWidget& widget)
{
    m_pDropTarget->Watch(widget);
}

int CMainFrame::TagBarAt(const QPoint& globalPos) const
{
    QWidget* widget = QApplication::widgetAt(globalPos);
    if (widget == nullptr || widget->window() != this)
        widget = childAt(mapFromGlobal(globalPos));
    for (; widget != nullptr; widget = widget->parentWidget()) {
        bool numeric = false;
        const int id = widget->objectName().toInt(&numeric);
        if (numeric && id >= kFirstTagBar && id <= kLastTagBar)
            return id;
    }
    return 0;
}

void CMainFrame::OnDropFiles(const std::vector<QString>& paths, const QPoint& globalPos)
{
    raise();
    activateWindow();
    for (const QString& dropped : paths) {
        // A name that was not UTF-8 on disk cannot be named again.
        if (dropped.contains(QChar::ReplacementCharacter)) {
            g_streamOut.Warning("ファイル名を読めないため登録しません: %s", dropped.toStdString().c_str());
            continue;
        }
        const std::string path = dropped.toStdString();
        const std::filesystem::path parts(path);
        if (parts.extension() == ".js") {
            if (const int bar = TagBarAt(globalPos); bar != 0) {
                // A script file on a tag bar becomes a button that runs it.
                if (std::optional<std::string> text = ReadWholeFile(path)) {
                    if (text->compare(0, 5, "qz://") != 0)
                        text->insert(0, "qz://");
                    AddTagBarItem(bar - kFirstTagBar, parts.stem().string(), *text);
                }
                continue;
            }
        }
        if (DisplayWidth(path) >= kMaxPathWidth) {
            ShowErrorMessage("パスが255文字以上のファイルは登録できません\n%s", path.c_str());
            continue;
        }
        CQuazelDoc* doc = GetActiveDocument();
        if (doc == nullptr)
            continue;
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec))
            doc->AddWatchFolder(path, false);
        else
            doc->QueueRegistration(path, true);
    }
}
