// The menu of a folder shortcut or subfolder. Each time it opens it lists
// "検索(&F)...", "フォルダを開く(&O)..." and, after a separator, the folder's
// subfolders (hidden ones left out) in natural order, each a menu of its own.
// A folder that is gone or unreadable leaves it empty.
#pragma once

#include <QMenu>

#include <string>
#include <vector>

class CMainFrame;

class CTagBarShellMenu : public QMenu {
    Q_OBJECT
public:
    CTagBarShellMenu(CMainFrame& frame, QWidget* parent);

    void SetFolder(const std::string& folder) { m_strFolder = folder; }
    const std::string& Folder() const { return m_strFolder; }
    // Lists the folder anew (run when the menu is about to show).
    void Refill();

    // The names of the folder's visible subfolders, sorted as people count
    // ("a2" before "a10"); empty for a folder that cannot be read.
    static std::vector<std::string> ListSubfolders(const std::string& folder);

private:
    CMainFrame& m_frame;
    std::string m_strFolder;
};
