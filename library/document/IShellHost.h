// What the library asks of the application shell: the main window and its layout,
// the other instances, the new-library name dialog, the key map and the file
// association. The shell implements it; CQuazelApp holds the one in use, if any.
#pragma once

#include <cstdint>
#include <string>

class CQuazelDoc;
class QObject;

class IShellHost {
public:
    virtual ~IShellHost() = default;

    // Whether the main window exists yet (it is made by the first open). Any
    // thread: the worker asks before it posts a notice.
    virtual bool HasMainWindow() const = 0;
    // The receivers of the worker's notices and the extension pane's view, asked
    // on the user-interface thread only: when a notice is delivered, and (the
    // pane) when a view queues a thumbnail job; null while there is none.
    virtual QObject* GetMainFrame() { return nullptr; }
    virtual QObject* GetActiveView() { return nullptr; }
    virtual QObject* GetExtensionPaneView() { return nullptr; }
    // Whether a main window of any instance, this one included, shows the file of
    // that name ("title.ext", letter case ignored); with `activate` it is
    // restored and brought to the front.
    virtual bool FindInstanceWindow(const std::string& fileName, bool activate) = 0;
    // Posts a message to the main window; it runs after the caller has returned.
    virtual void PostToMainWindow(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) = 0;

    // The frame's window and bar state, stored in and read from the open library.
    virtual void SaveLayout() = 0;
    virtual void LoadLayout() = 0;
    virtual void ReloadCommandBars() = 0;
    virtual void ApplyStyle(const std::string& styleName) = 0;

    // The new-management-file dialog: `name` holds the proposal on entry and the
    // name the user typed after OK; false on Cancel.
    virtual bool AskLibraryName(std::string& name) = 0;

    // The application's open of a management file, for a page that asks for
    // another library: the document's open, then what the window does after it
    // (the new library's page, or the choice of another library when the open
    // left the library that was open and failed). True when it opened. Without
    // a window of its own, the document's open alone.
    virtual bool OpenDocumentFile(CQuazelDoc& doc, const std::string& path);

    // Makes the key-map file the program's key map (creating it from the defaults
    // when missing), and asks it for the first key of a command (0 when none).
    virtual void LoadKeyMap(const std::string& path) = 0;
    virtual std::uint16_t FindKeyForCommand(unsigned commandId) = 0;

    // A hand-over record for this program's own main window (the kind in the low
    // 16 bits, the text up to its first NUL).
    virtual void OnCopyData(std::uint32_t type, const std::string& data)
    {
        (void)type;
        (void)data;
    }

    // Makes this program the one that opens ".qz" files.
    virtual void RegisterFileAssociation() = 0;

    // Puts a text into the frame's find box, as if the user had typed it; the
    // search itself is asked for separately (command 32781).
    virtual void SetFindText(const std::string& /*text*/) {}

    // Adds a button to tag-bar group `group` (0: the tag bar); false without a window.
    virtual bool AddTagBarItem(int /*group*/, const std::string& /*title*/, const std::string& /*contents*/)
    {
        return false;
    }
};
