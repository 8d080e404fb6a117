// The association of management files (".qz") with the program on the desktop:
// a shared-mime-info type "application/x-quazel" (glob "*.qz", a kind of SQLite
// file) and a desktop entry "quazel.desktop" under the user's data folder
// ($XDG_DATA_HOME, else ~/.local/share), made the type's default with xdg-mime.
// The option dialog turns it on and off; the first library offers it.
#pragma once

#include <string>

// The desktop entry's file name and the type's name.
inline constexpr const char* kQuazelDesktopEntry = "quazel.desktop";
inline constexpr const char* kQuazelMimeType = "application/x-quazel";

// Writes the type and the entry, refreshes both databases and makes the entry
// the type's default. The entry starts `program` (an absolute path) with the file,
// under "env QUAZEL_HOME=<home>" when `programHome` is not empty. False when a file
// cannot be written or a tool is missing or fails; `output` then says what happened
// (the tool's own output included).
bool RegisterFileAssociation(const std::string& program, const std::string& programHome, std::string& output);

// Our entry exists and `xdg-mime query default` names exactly it.
bool IsFileAssociated();

// Removes both files, refreshes both databases and drops our entry from the
// user's default list ($XDG_CONFIG_HOME/mimeapps.list), leaving every other line.
// False (with `output`) when a file cannot be removed or rewritten or a tool fails.
bool UnregisterFileAssociation(std::string& output);

// The Exec= word for one argument: quoted as desktop entries require when it holds
// a reserved character, "%" doubled, then escaped as a desktop-entry string.
// Empty when the argument cannot be written (a control character).
std::string QuoteDesktopExecArgument(const std::string& argument);
