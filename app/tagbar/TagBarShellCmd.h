// The two commands at the top of a folder menu: "F" searches for the folder's
// path, "O" opens the folder through the URL service (the file manager).
#pragma once

#include <QAction>

#include <string>

class CMainFrame;

class CTagBarShellCmd : public QAction {
    Q_OBJECT
public:
    // `command` is 'F' ("検索(&F)...", icon of 107) or 'O' ("フォルダを開く(&O)...", 108).
    CTagBarShellCmd(CMainFrame& frame, const std::string& folder, char command, QObject* parent);

    char Command() const { return m_command; }
    const std::string& Folder() const { return m_strFolder; }
    void OnExecute();

private:
    CMainFrame& m_frame;
    std::string m_strFolder;
    char m_command;
};
