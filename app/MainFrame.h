// The main window, as far as the main view needs one yet: it routes the menu and
// key commands of the view (32771-32799, 409, 410) to its active view, holds the
// find box's text and hands the view the key map. The frame with its bars and
// panes grows from here.
#pragma once

#include "skinhost/IViewFrame.h"

#include <QMainWindow>

#include <string>

class CMainView;

class CMainFrame : public QMainWindow, public IViewFrame {
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    // The view commands go to; it is told about this frame and the key map.
    void SetActiveView(CMainView* view);
    CMainView* GetActiveView() const { return m_pActiveView; }

    void SendCommand(unsigned commandId) override;
    void PostCommand(unsigned commandId) override;
    void SetFindText(const std::string& text) override;
    std::string GetFindText() const override { return m_strFindText; }

protected:
    bool event(QEvent* event) override;

private:
    // Routes a command to the active view; false when nobody handles it.
    bool OnCmdMsg(unsigned commandId);

    CMainView* m_pActiveView = nullptr;
    std::string m_strFindText;
};
