// Sending files and folders to the user's trash instead of deleting them, as
// the delete commands, the library deletion and the shutdown do.
#pragma once

#include <string>

class QWidget;

// Moves the file or folder to the trash, silently and without progress, so the
// user can take it back. `owner` may be null; nothing is shown either way.
// True when the file or folder was moved.
bool ShellDeleteFile(const std::string& path, QWidget* owner = nullptr);
