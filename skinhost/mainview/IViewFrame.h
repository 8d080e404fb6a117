// What the main view asks of the main frame: running and posting menu commands
// (which the frame routes back to its active view), the built-in key commands,
// the find and sort boxes, the hit label, the status panes and the text menu.
// The frame implements it; tests pass a recording one.
#pragma once

#include "shared/StreamOut.h"

#include <string>

class IViewFrame {
public:
    virtual ~IViewFrame() = default;

    // WM_COMMAND sent to the frame: the command has run when this returns.
    virtual void SendCommand(unsigned commandId) = 0;
    // WM_COMMAND posted to the frame: it runs after the caller has returned.
    virtual void PostCommand(unsigned commandId) = 0;
    // Shows the text in the find box (CR LF and lone line breaks become " OR ")
    // and keeps it as the box's text; starts no search.
    virtual void SetFindText(const std::string& text) = 0;

    // The find box's text, ideographic blanks turned into blanks unless the text
    // is a braced condition; during an input-method composition the composed text.
    virtual std::string GetFindText() const { return {}; }
    // The sort box's current label ("" when none is chosen).
    virtual std::string GetSortText() const { return {}; }
    // Chooses the sort box's entry with exactly that label (ASCII letter case
    // ignored); false, with the box unchanged, when it has none.
    virtual bool SelectSortText(const std::string& label)
    {
        (void)label;
        return false;
    }
    // Puts the text into the find box; with `history` records it in the search
    // history, with `search` posts the search command 32781.
    virtual void RequestSearch(const std::string& text, bool search, bool history)
    {
        (void)text;
        (void)search;
        (void)history;
    }
    // The sort bar's hit label ("  hits / total  ").
    virtual void SetResultText(const std::string& text) { (void)text; }
    // One pane of the status bar (0-6).
    virtual void SetStatusPaneText(int pane, const std::string& text)
    {
        (void)pane;
        (void)text;
    }
    // The window command of a built-in key command's number; 0 for a number
    // the key-command table does not have.
    virtual unsigned CommandForKeyId(int id)
    {
        (void)id;
        return 0;
    }
    // Pops the text menu (its submenu `submenu`) up at the mouse cursor for the
    // text. A frame without one says so in the run log, once.
    virtual void ShowTextMenu(const std::string& text, int submenu)
    {
        (void)text;
        (void)submenu;
        if (!m_bTextMenuLogged) {
            m_bTextMenuLogged = true;
            g_streamOut.Warning("テキストメニューはこのウィンドウにありません");
        }
    }

    // The tray icon's busy animation; only a change of the state starts or stops it.
    virtual void SetTrayAnimating(bool on) { (void)on; }

    virtual void EnableDrops(bool enable) = 0;
    // Pops the movie menu ("メディア(&M)") up at the screen point; its commands
    // come back through the frame's routing.
    virtual void TrackMovieMenu(int x, int y)
    {
        (void)x;
        (void)y;
    }

private:
    bool m_bTextMenuLogged = false;
};
