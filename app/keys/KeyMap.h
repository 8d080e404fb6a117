// The key map: which key runs which built-in command or script, read from and
// written to a key-map file. The program has one, g_keyMap, loaded when a
// library opens; the main view's key filter asks it through Find, the frame's
// menus through GetKeyTextForCommand, the key customisation edits a copy.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct KEY_BINDING {
    std::uint32_t key = 0;   // virtual-key code + 0x10000 Shift, 0x20000 Ctrl, 0x40000 Alt
    unsigned command = 0;    // a built-in command, or 0 for a script binding
    std::string title;
    std::string script;
};

class CKeyMap {
public:
    // Replaces the map by the file's bindings. A file that does not exist is
    // created with the defaults; one that exists but cannot be read (a folder,
    // no permission) is left alone and the defaults are used in memory. Always true.
    bool Load(const std::string& path);
    // Writes the map to `path` (empty: the map's own path), with the default star
    // scripts appended when asked. A failure is shown ("セーブできませんでした")
    // and gives false; the old file then stays as it was.
    bool Save(const std::string& path, bool withDefaultScripts);
    // Appends the default binding of every command that has a default key.
    void ResetToDefaults();
    void Clear() { m_bindings.clear(); }

    // The first binding of the key: true with its command (not 0) or its script.
    bool Find(std::uint32_t key, std::string& script, unsigned& commandId) const;
    bool Find(std::uint32_t key, std::string& script, unsigned& commandId, std::string& title) const;
    // Replaces the first binding of the key, or appends one.
    void Set(std::uint32_t key, unsigned command, const std::string& title, const std::string& script);
    void Remove(std::uint32_t key);
    // Removes every binding of the key: a file may bind one key twice, and
    // unbinding it must not bring the second binding into force.
    void RemoveAll(std::uint32_t key);
    // The key of the first binding of the command; 0 when none.
    std::uint32_t FindKeyForCommand(unsigned command) const;
    // Its display text ("Ctrl+N"); "" when none.
    std::string GetKeyTextForCommand(unsigned command) const;

    const std::vector<KEY_BINDING>& Bindings() const { return m_bindings; }
    const std::string& GetPath() const { return m_strPath; }

private:
    // Reads the bindings of a file's text (after its comment lines are gone).
    void Parse(const std::string& text);

    std::vector<KEY_BINDING> m_bindings;
    std::string m_strPath;
};

// The program's key map; main() makes it before the first library opens.
extern std::unique_ptr<CKeyMap> g_keyMap;
