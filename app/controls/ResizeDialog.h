// The base of every dialog the user can resize: it keeps its size and place in
// "Quazel.ini" under its own section, key "WindowPlacement", read when it is first
// shown and written when it closes by OK, Cancel or the window's close button.
// The settings, key, watch-folder, tag-bar and file-delete dialogs derive from it.
#pragma once

#include <QDialog>

#include <string>

class CResizeDialog : public QDialog {
    Q_OBJECT
public:
    // `section` names the dialog in the settings file ("OptionDialog", ...).
    explicit CResizeDialog(std::string section, QWidget* parent = nullptr);

    const std::string& PlacementSection() const { return m_section; }

    // The first show places the dialog where it was last closed, when that record
    // decodes and lies on a screen; otherwise the dialog keeps its own size and place.
    void setVisible(bool visible) override;
    // Every way of closing ends here: the placement is written, then the dialog closes.
    void done(int result) override;

private:
    void LoadPlacement();
    void SavePlacement();

    std::string m_section;
    bool m_placementLoaded = false;
};
