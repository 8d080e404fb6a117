/*
 * Ties a folder path to a button and its menu. FillPopup() must run before the control is of use:
 * until then the path is empty, and so are the caption and the menu's folder. No subfolder is read
 * here; the menu does that when it opens.
 */
#include "app/tagbar/TagBarShellGroup.h"

#include "app/frame/MainFrame.h"
#include "app/tagbar/TagBarCaption.h"
#include "app/tagbar/TagBarShellMenu.h"
#include "shared/FileStatus.h"

#include <QFileIconProvider>
#include <QFileInfo>

#include <unistd.h>

bool IsShellFolderPath(const std::string& path)
{
    if (path.empty() || path.front() != '/')
        return false;
    // Listing a folder needs read permission, and reaching what is in it needs execute permission.
    return PathIsFolder(path) && ::access(path.c_str(), R_OK | X_OK) == 0;
}

CTagBarShellGroup::CTagBarShellGroup(CMainFrame& frame, const std::string& parameter, QWidget* container)
    : QAction(container), m_frame(frame), m_strParameter(parameter)
{
    m_menu = new CTagBarShellMenu(frame, container);
    setMenu(static_cast<QMenu*>(m_menu.data()));
}

CTagBarShellGroup::~CTagBarShellGroup()
{
    if (m_menu != nullptr)
        m_menu->deleteLater();
}

void CTagBarShellGroup::FillPopup(const std::optional<std::string>& folder)
{
    m_strFolder = folder ? *folder : m_strParameter;
    const QFileInfo info(QString::fromStdString(m_strFolder));
    const QString name = info.fileName();
    // A path that ends in a slash has no file name, so "/" is shown whole, while "/music/live"
    // becomes "live".
    SetTagBarCaption(*this, (name.isEmpty() ? info.filePath() : name).toStdString());
    setIcon(QFileIconProvider().icon(info));
    m_menu->SetFolder(m_strFolder);
}

CTagBarShellMenu* CTagBarShellGroup::Menu() const
{
    return m_menu;
}

void CTagBarShellGroup::SearchFolder()
{
    m_frame.RequestSearch(m_strFolder, true, true);
}
