// The frame's one store of icons, keyed by command id, as the menus, bars,
// status panes and tray look them up. The frame fills it at creation from the
// table of commands: each takes the icon of its freedesktop name from the
// desktop's icon theme; our own pictures, drawn here, stand in where the theme
// has none and for the few looks no theme icon fits (the program, the tags,
// the tray animation).
#pragma once

#include <QIcon>

#include <map>

class CIconRegistry {
public:
    // The free theme the program installs with it looks up what the desktop's
    // theme lacks (a bare X server has no theme at all). Called once at start,
    // before any icon is made.
    static void UseFallbackTheme();

    // Registers every command of the frame's icon table.
    void RegisterFrameIcons();
    void Register(unsigned commandId, const QIcon& icon) { m_icons[commandId] = icon; }
    // Forgets the command's icon, so that it is made again on its next use.
    void Remove(unsigned commandId) { m_icons.erase(commandId); }
    // A null icon when none is registered.
    QIcon Get(unsigned commandId) const;
    bool Has(unsigned commandId) const { return m_icons.count(commandId) != 0; }

    // The picture of an icon resource (128 the program, 133 and 147 the two looks
    // of a tag button, 194-198 the tray animation, 200-203 the queue panes, ...).
    static QIcon MakeIcon(int resource);
    // The theme's icon `themeName`, or the picture of the resource where the
    // theme has none.
    static QIcon ThemedIcon(const char* themeName, int resource);
    // The picture of a status pane's resource (200-203), from the theme first.
    static QIcon PaneIcon(int resource);

private:
    std::map<unsigned, QIcon> m_icons;
};
