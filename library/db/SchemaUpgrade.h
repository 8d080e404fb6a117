// The version check of a management file being opened: the document calls it
// right after the database was opened and before anything is written to the file.
#pragma once

#include <string>

// True when the file is at the current version or carries no version yet (a new
// file: no `system` table or no version row). Any other version is refused with
// its message before a byte is written: the database is closed and the main
// window is asked, by a posted WM_CLOSE, to end the program.
bool CheckSchemaVersion(const std::string& path);
