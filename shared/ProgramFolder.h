// Where the program and its companions live: the folder of the running
// executable, or the folder named by QUAZEL_HOME (tests and read-only installs).
// Called by the program at start-up and by every console tool.
#pragma once

#include <string>

// With folderOnly, `out` becomes the program folder ending in "/"; otherwise the
// full file name of the running program. False, with `out` unchanged, when the
// executable's path cannot be read or QUAZEL_HOME names no absolute existing folder.
bool GetProgramFolder(bool folderOnly, std::string& out);

// Empty when QUAZEL_HOME is unset or usable; otherwise the message explaining why
// the program cannot start with it.
std::string CheckProgramFolderOverride();
