/*
 * Runs one of two actions on a folder path, picked by a single character. The path is a copy, so
 * the command keeps it even if the menu is bound to another folder.
 */
#include "app/tagbar/TagBarShellCmd.h"

#include "app/frame/MainFrame.h"

#include <QDesktopServices>
#include <QUrl>

CTagBarShellCmd::CTagBarShellCmd(CMainFrame& frame, const std::string& folder, char command, QObject* parent)
    : QAction(parent), m_frame(frame), m_strFolder(folder), m_command(command)
{
    const bool search = command == 'F';
    // Set directly and not through SetTagBarCaption(), which would double the "&" and lose the
    // shortcut key.
    setText(QString::fromUtf8(search ? "検索(&F)..." : "フォルダを開く(&O)..."));
    setIcon(frame.Icons().Get(search ? 107 : 108));
    connect(this, &QAction::triggered, this, &CTagBarShellCmd::OnExecute);
}

void CTagBarShellCmd::OnExecute()
{
    if (m_command == 'F')
        m_frame.RequestSearch(m_strFolder, true, true);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(m_strFolder)));
}
