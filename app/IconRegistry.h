// The frame's one store of icons, keyed by command id, as the menus, bars,
// status panes and tray look them up. The frame fills it at creation from the
// table of icon resources; the pictures are our own, drawn here.
#pragma once

#include <QIcon>

#include <map>

class CIconRegistry {
public:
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

private:
    std::map<unsigned, QIcon> m_icons;
};
