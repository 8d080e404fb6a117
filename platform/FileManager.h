// Shows a file in the desktop's file manager with the file selected: the
// freedesktop FileManager1 interface on the session bus, else the folder opened
// by the desktop's URL handler.
#pragma once

#include <string>

// True when the file manager took the request (or the folder's URL was opened).
bool ShowFileInFolder(const std::string& path);

// The file manager's service, interface and object; tests register a stand-in.
inline constexpr const char* kFileManagerService = "org.freedesktop.FileManager1";
