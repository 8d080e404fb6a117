// Stands between the main view and the real main frame: every call goes on to
// the frame unchanged, and each change of the hit label is recorded, and handed
// to `onLabel` at the moment the view makes it.
#pragma once

#include "app/findbar/ResultText.h"
#include "app/frame/MainFrame.h"
#include "skinhost/mainview/IViewFrame.h"

#include <functional>
#include <string>
#include <vector>

class FrameTap : public IViewFrame {
public:
    explicit FrameTap(CMainFrame& frame) : m_frame(frame) {}

    // The label texts the view set, each one that differed from the one before.
    std::vector<std::string> labels;
    std::function<void(const std::string&)> onLabel;

    void SendCommand(unsigned commandId) override { m_frame.SendCommand(commandId); }
    void PostCommand(unsigned commandId) override { m_frame.PostCommand(commandId); }
    void SetFindText(const std::string& text) override { m_frame.SetFindText(text); }
    std::string GetFindText() const override { return m_frame.GetFindText(); }
    std::string GetSortText() const override { return m_frame.GetSortText(); }
    bool SelectSortText(const std::string& label) override { return m_frame.SelectSortText(label); }
    void RequestSearch(const std::string& text, bool search, bool history) override
    {
        m_frame.RequestSearch(text, search, history);
    }
    void SetResultText(const std::string& text) override
    {
        const bool changed = m_frame.GetResultText()->GetText() != text;
        m_frame.SetResultText(text);
        if (!changed)
            return;
        labels.push_back(text);
        if (onLabel)
            onLabel(text);
    }
    void SetStatusPaneText(int pane, const std::string& text) override { m_frame.SetStatusPaneText(pane, text); }
    unsigned CommandForKeyId(int id) override { return m_frame.CommandForKeyId(id); }
    void ShowTextMenu(const std::string& text, int submenu) override { m_frame.ShowTextMenu(text, submenu); }
    void SetTrayAnimating(bool on) override { m_frame.SetTrayAnimating(on); }
    void EnableDrops(bool enable) override { m_frame.EnableDrops(enable); }
    void TrackMovieMenu(int x, int y) override { m_frame.TrackMovieMenu(x, y); }

private:
    CMainFrame& m_frame;
};
