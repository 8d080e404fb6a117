// A folder shortcut on the tag bar, and each subfolder in its menus: a button
// whose menu lists the folder's search and open commands and its subfolders,
// read each time the menu opens. A right click searches for the folder's path,
// and so does a left click on a subfolder inside a menu.
#pragma once

#include <QAction>
#include <QPointer>

#include <optional>
#include <string>

class CMainFrame;
class CTagBarShellMenu;

// Whether `path` is an absolute path naming a folder this process can read
// (a relative path never is). Touches the file system: never call it under
// the database lock.
bool IsShellFolderPath(const std::string& path);

class CTagBarShellGroup : public QAction {
    Q_OBJECT
public:
    // `parameter` is the folder path of a shortcut, empty for a subfolder (its
    // path comes with FillPopup). The menu belongs to `container`.
    CTagBarShellGroup(CMainFrame& frame, const std::string& parameter, QWidget* container);
    ~CTagBarShellGroup() override;

    // Binds the control to its folder: the parameter's path without `folder`,
    // else `folder`. The caption becomes the folder's name and the icon the
    // desktop's folder icon; the menu is filled when it opens.
    void FillPopup(const std::optional<std::string>& folder = std::nullopt);

    const std::string& FolderPath() const { return m_strFolder; }
    CTagBarShellMenu* Menu() const;
    // The folder search: the path into the find box and the history, then a search.
    void SearchFolder();

private:
    CMainFrame& m_frame;
    std::string m_strParameter;
    std::string m_strFolder;
    QPointer<CTagBarShellMenu> m_menu;
};
